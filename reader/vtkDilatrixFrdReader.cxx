#include "vtkDilatrixFrdReader.h"

#include "DilatrixFrdContents.h"
#include "DilatrixFrdError.h"

#include <vtkCellData.h>
#include <vtkDataArraySelection.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationDoubleKey.h>
#include <vtkInformationIntegerKey.h>
#include <vtkInformationVector.h>
#include <vtkIntArray.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <sys/stat.h>

vtkStandardNewMacro(vtkDilatrixFrdReader);
vtkInformationKeyMacro(vtkDilatrixFrdReader, MODE, Integer);
vtkInformationKeyMacro(vtkDilatrixFrdReader, FREQUENCY, Double);
vtkInformationKeyMacro(vtkDilatrixFrdReader, EIGENVALUE, Double);

/// What was read last, and from which file.
struct vtkDilatrixFrdReader::Cache
{
  std::string Path;
  long long Size = -1;
  long long ModifiedNanoseconds = -1;
  bool HeadersOnly = true;
  dilatrix::FrdContents Contents;
  /// The distinct times of the non-modal blocks, ascending.
  std::vector<double> Times;
  /// The output name of each block, in the order of Contents.Blocks.
  std::vector<std::string> Names;
};

namespace
{
/// The output names: the field name for a static or transient block,
/// "NAME [mode]" for a mode. A mode whose name a frequency step used
/// already (a second frequency step) gets its analysis step's number added.
std::vector<std::string> OutputNames(const dilatrix::FrdContents& contents)
{
  std::vector<std::string> names;
  std::set<std::string> modal;
  for (const dilatrix::FrdResultBlock& block : contents.Blocks)
  {
    if (!block.Modal)
    {
      names.push_back(block.Name);
      continue;
    }
    std::string name = block.Name + " [" + std::to_string(block.Mode) + "]";
    if (!modal.insert(name).second)
    {
      name += " step " + std::to_string(block.AnalysisStep > 0 ? block.AnalysisStep : block.Step);
      modal.insert(name);
    }
    names.push_back(name);
  }
  return names;
}

/// An array of the same type, name and components as `array`, without
/// tuples: what the empty pieces carry.
vtkSmartPointer<vtkDataArray> EmptyLike(vtkDataArray* array, const std::string& name)
{
  vtkSmartPointer<vtkDataArray> empty;
  empty.TakeReference(array->NewInstance());
  empty->SetNumberOfComponents(array->GetNumberOfComponents());
  for (int c = 0; c < array->GetNumberOfComponents(); ++c)
  {
    if (const char* component = array->GetComponentName(c))
    {
      empty->SetComponentName(c, component);
    }
  }
  empty->SetName(name.c_str());
  return empty;
}
}

//------------------------------------------------------------------------------
vtkDilatrixFrdReader::vtkDilatrixFrdReader()
  : FileName(nullptr)
  , PointDataArraySelection(vtkDataArraySelection::New())
  , Read(new Cache)
{
  this->SetNumberOfInputPorts(0);
}

//------------------------------------------------------------------------------
vtkDilatrixFrdReader::~vtkDilatrixFrdReader()
{
  this->SetFileName(nullptr);
  this->PointDataArraySelection->Delete();
}

//------------------------------------------------------------------------------
int vtkDilatrixFrdReader::GetNumberOfPointArrays()
{
  return this->PointDataArraySelection->GetNumberOfArrays();
}

//------------------------------------------------------------------------------
const char* vtkDilatrixFrdReader::GetPointArrayName(int index)
{
  return this->PointDataArraySelection->GetArrayName(index);
}

//------------------------------------------------------------------------------
int vtkDilatrixFrdReader::GetPointArrayStatus(const char* name)
{
  return this->PointDataArraySelection->ArrayIsEnabled(name);
}

//------------------------------------------------------------------------------
void vtkDilatrixFrdReader::SetPointArrayStatus(const char* name, int status)
{
  if (status)
  {
    this->PointDataArraySelection->EnableArray(name);
  }
  else
  {
    this->PointDataArraySelection->DisableArray(name);
  }
}

//------------------------------------------------------------------------------
vtkMTimeType vtkDilatrixFrdReader::GetMTime()
{
  return std::max(this->Superclass::GetMTime(), this->PointDataArraySelection->GetMTime());
}

//------------------------------------------------------------------------------
bool vtkDilatrixFrdReader::Chosen(const std::string& name)
{
  vtkDataArraySelection* chosen = this->PointDataArraySelection;
  return !chosen->ArrayExists(name.c_str()) || chosen->ArrayIsEnabled(name.c_str());
}

//------------------------------------------------------------------------------
void vtkDilatrixFrdReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << (this->FileName ? this->FileName : "(none)") << "\n";
}

//------------------------------------------------------------------------------
int vtkDilatrixFrdReader::CanReadFile(const char* fileName)
{
  if (!fileName)
  {
    return 0;
  }
  if (dilatrix::LooksLikeFrdFile(fileName))
  {
    return 1;
  }
  // ParaView's reader factory offers this reader the files named .frd and
  // takes a 0 for "no reader found": a damaged or foreign .frd is taken
  // too, so that its read says what is wrong with it.
  const std::string name = fileName;
  const std::string extension = ".frd";
  struct stat status;
  const bool named = name.size() > extension.size() &&
    name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
  return named && ::stat(fileName, &status) == 0 ? 1 : 0;
}

//------------------------------------------------------------------------------
bool vtkDilatrixFrdReader::Refresh(bool values)
{
  Cache& read = *this->Read;
  if (!this->FileName || !*this->FileName)
  {
    vtkErrorMacro("No file name was set.");
    return false;
  }
  struct stat status;
  if (::stat(this->FileName, &status) != 0)
  {
    vtkErrorMacro("Cannot read " << this->FileName << ": no such file.");
    read = Cache();
    return false;
  }
  const long long modified =
    static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
  const bool same = read.Path == this->FileName && read.Size == status.st_size &&
    read.ModifiedNanoseconds == modified;
  if (!same && !this->Parse(status.st_size, modified, true, {}))
  {
    return false;
  }
  if (!values)
  {
    return true;
  }
  // The values of the chosen blocks; those of the others go.
  std::vector<bool> wanted(read.Names.size());
  bool missing = read.HeadersOnly;
  for (std::size_t b = 0; b < wanted.size(); ++b)
  {
    wanted[b] = this->Chosen(read.Names[b]);
    missing = missing || (wanted[b] && !read.Contents.Blocks[b].Values);
  }
  if (!missing)
  {
    for (std::size_t b = 0; b < wanted.size(); ++b)
    {
      if (!wanted[b])
      {
        read.Contents.Blocks[b].Values = nullptr;
      }
    }
    return true;
  }
  return this->Parse(status.st_size, modified, false, std::move(wanted));
}

//------------------------------------------------------------------------------
bool vtkDilatrixFrdReader::Parse(
  long long size, long long modified, bool headersOnly, std::vector<bool> wanted)
{
  Cache& read = *this->Read;
  // What was read before goes first: the file may be as large as memory.
  read = Cache();
  try
  {
    read.Contents = dilatrix::ReadFrdFile(this->FileName, headersOnly, std::move(wanted));
  }
  catch (const dilatrix::FrdError& error)
  {
    vtkErrorMacro("Cannot read " << this->FileName << ": " << error.what());
    read = Cache();
    return false;
  }
  catch (const std::bad_alloc&)
  {
    vtkErrorMacro("Cannot read " << this->FileName << ": out of memory.");
    read = Cache();
    return false;
  }
  catch (const std::exception& error)
  {
    // Nothing may escape into the pipeline: the host would end.
    vtkErrorMacro("Cannot read " << this->FileName << ": " << error.what());
    read = Cache();
    return false;
  }
  read.Path = this->FileName;
  read.Size = size;
  read.ModifiedNanoseconds = modified;
  read.HeadersOnly = headersOnly;
  std::set<double> times;
  for (const dilatrix::FrdResultBlock& block : read.Contents.Blocks)
  {
    if (!block.Modal)
    {
      times.insert(block.Value);
    }
  }
  read.Times.assign(times.begin(), times.end());
  read.Names = OutputNames(read.Contents);
  return true;
}

//------------------------------------------------------------------------------
int vtkDilatrixFrdReader::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_STEPS());
  outInfo->Remove(vtkStreamingDemandDrivenPipeline::TIME_RANGE());
  if (!this->Refresh(false))
  {
    return 0;
  }
  // The file's result arrays, each chosen as it was, new ones chosen. The
  // selection keeps its modification time when they stay the same, so this
  // does not make the pipeline ask for the information again.
  std::vector<const char*> names;
  std::set<std::string> distinct;
  for (const std::string& name : this->Read->Names)
  {
    if (distinct.insert(name).second)
    {
      names.push_back(name.c_str());
    }
  }
  this->PointDataArraySelection->SetArraysWithDefault(names.data(), static_cast<int>(names.size()), 1);
  // Every piece is asked for: the empty ones then carry the arrays too.
  outInfo->Set(CAN_HANDLE_PIECE_REQUEST(), 1);
  const std::vector<double>& times = this->Read->Times;
  if (!times.empty())
  {
    outInfo->Set(vtkStreamingDemandDrivenPipeline::TIME_STEPS(), times.data(),
      static_cast<int>(times.size()));
    const double range[2] = { times.front(), times.back() };
    outInfo->Set(vtkStreamingDemandDrivenPipeline::TIME_RANGE(), range, 2);
  }
  return 1;
}

//------------------------------------------------------------------------------
int vtkDilatrixFrdReader::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkUnstructuredGrid* output = vtkUnstructuredGrid::GetData(outInfo);
  const int piece = outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER())
    ? outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_PIECE_NUMBER())
    : 0;
  const bool whole = piece == 0;
  if (!this->Refresh(whole))
  {
    return 0;
  }
  const Cache& read = *this->Read;
  const dilatrix::FrdContents& contents = read.Contents;

  // The time of the static or transient blocks shown: the last time step
  // at or before the one asked for, else the first.
  double time = read.Times.empty() ? 0.0 : read.Times.front();
  if (!read.Times.empty() && outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP()))
  {
    const double asked = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP());
    auto after = std::upper_bound(read.Times.begin(), read.Times.end(), asked);
    time = after == read.Times.begin() ? read.Times.front() : *(after - 1);
    output->GetInformation()->Set(vtkDataObject::DATA_TIME_STEP(), time);
  }

  vtkPointData* pointData = output->GetPointData();
  if (whole)
  {
    output->SetPoints(contents.Points);
    output->SetCells(contents.CellTypes, contents.Cells);
    pointData->AddArray(contents.NodeNumbers);
    output->GetCellData()->AddArray(contents.ElementNumbers);
  }
  else
  {
    output->SetPoints(vtkSmartPointer<vtkPoints>::New());
    output->SetCells(VTK_EMPTY_CELL, vtkSmartPointer<vtkCellArray>::New());
    pointData->AddArray(EmptyLike(contents.NodeNumbers, contents.NodeNumbers->GetName()));
    if (contents.ElementNumbers)
    {
      output->GetCellData()->AddArray(
        EmptyLike(contents.ElementNumbers, contents.ElementNumbers->GetName()));
    }
  }

  // The point data's vectors: the first displacements (DISP) read, which
  // are the lowest mode's as the solver writes modes in order, else the
  // first three-component array read. Filters that take a vector field
  // (Warp By Vector, Glyph, Dilatrix) start on the vectors; without them
  // they start on the first of ParaView's list of the arrays, which is
  // sorted by name and so puts DISP [10] before DISP [1].
  const char* vectors = nullptr;
  bool displacement = false;
  // Mode number -> (frequency, eigenvalue), for the field data.
  std::map<int, std::pair<double, double>> modes;
  for (std::size_t b = 0; b < contents.Blocks.size(); ++b)
  {
    const dilatrix::FrdResultBlock& block = contents.Blocks[b];
    if (!block.Modal && block.Value != time)
    {
      continue;
    }
    if (block.Modal)
    {
      // The field data lists every mode of the file, read or not.
      modes.emplace(block.Mode, std::make_pair(block.Value, block.Eigenvalue));
    }
    const std::string& name = read.Names[b];
    if (!this->Chosen(name) || (whole && !block.Values))
    {
      continue;
    }
    vtkSmartPointer<vtkDataArray> array;
    if (whole)
    {
      array = block.Values;
      array->SetName(name.c_str());
    }
    else if (block.Values)
    {
      array = EmptyLike(block.Values, name);
    }
    else
    {
      array = vtkSmartPointer<vtkFloatArray>::New();
      array->SetNumberOfComponents(static_cast<int>(block.ComponentNames.size()));
      for (std::size_t c = 0; c < block.ComponentNames.size(); ++c)
      {
        array->SetComponentName(static_cast<vtkIdType>(c), block.ComponentNames[c].c_str());
      }
      array->SetName(name.c_str());
    }
    if (block.Modal)
    {
      vtkInformation* keys = array->GetInformation();
      keys->Set(MODE(), block.Mode);
      keys->Set(FREQUENCY(), block.Value);
      if (!std::isnan(block.Eigenvalue))
      {
        keys->Set(EIGENVALUE(), block.Eigenvalue);
      }
    }
    pointData->AddArray(array);
    if (array->GetNumberOfComponents() == 3 && !displacement)
    {
      displacement = block.Name == "DISP";
      if (displacement || !vectors)
      {
        vectors = name.c_str(); // a displacement replaces another vector
      }
    }
  }
  if (vectors)
  {
    pointData->SetActiveVectors(vectors);
  }
  if (!modes.empty())
  {
    auto numbers = vtkSmartPointer<vtkIntArray>::New();
    numbers->SetName("Mode");
    auto frequencies = vtkSmartPointer<vtkDoubleArray>::New();
    frequencies->SetName("Frequency");
    auto eigenvalues = vtkSmartPointer<vtkDoubleArray>::New();
    eigenvalues->SetName("Eigenvalue");
    for (const auto& mode : modes)
    {
      numbers->InsertNextValue(mode.first);
      frequencies->InsertNextValue(mode.second.first);
      eigenvalues->InsertNextValue(mode.second.second);
    }
    output->GetFieldData()->AddArray(numbers);
    output->GetFieldData()->AddArray(frequencies);
    output->GetFieldData()->AddArray(eigenvalues);
  }
  return 1;
}
