// vtkDilatrixModeSurface against what the animation tool's Python steps
// (surface_of, marked_for_arrows, still_parts_of) made of the same inputs,
// as make_surface_references.py wrote them: every point, cell and array
// value must be the same bit for bit, the arrow-point marks and the
// largest magnitude included. And the filter's time: held at ForcedTime,
// its outputs without time.

#include "vtkDilatrixModeSurface.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkCompositeDataIterator.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArray.h>
#include <vtkDataObjectTreeIterator.h>
#include <vtkDataSet.h>
#include <vtkDataSetAttributes.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkGenericDataObjectReader.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>
#include <vtkVersionMacros.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

const std::string Folder = DILATRIX_SURFACE_DATA;
const char* const Mode = "DISP";

vtkSmartPointer<vtkDataObject> Read(const std::string& name)
{
  vtkNew<vtkGenericDataObjectReader> reader;
  reader->SetFileName((Folder + "/" + name).c_str());
  reader->ReadAllScalarsOn();
  reader->ReadAllVectorsOn();
  reader->ReadAllNormalsOn();
  reader->ReadAllTensorsOn();
  reader->ReadAllColorScalarsOn();
  reader->ReadAllTCoordsOn();
  reader->ReadAllFieldsOn();
  reader->Update();
  return reader->GetOutputDataObject(0);
}

/// The cases and the number of arrow points each asks for, as the script wrote them.
std::map<std::string, int> Targets()
{
  std::map<std::string, int> targets;
  std::ifstream listed(Folder + "/surface_references.txt");
  std::string name;
  int target;
  while (listed >> name >> target)
  {
    targets[name] = target;
  }
  return targets;
}

/// The bits of every value of `array`, as doubles (float and double
/// values, and the integers here, convert exactly).
std::vector<unsigned long long> Bits(vtkDataArray* array)
{
  std::vector<unsigned long long> bits;
  for (vtkIdType i = 0; i < array->GetNumberOfValues(); ++i)
  {
    const double value = array->GetComponent(
      i / array->GetNumberOfComponents(), static_cast<int>(i % array->GetNumberOfComponents()));
    unsigned long long word;
    std::memcpy(&word, &value, sizeof word);
    bits.push_back(word);
  }
  return bits;
}

void ExpectSameArray(vtkDataArray* ours, vtkDataArray* theirs, const std::string& where)
{
  ASSERT_EQ(ours == nullptr, theirs == nullptr) << where;
  if (!ours)
  {
    return;
  }
  EXPECT_STREQ(ours->GetDataTypeAsString(), theirs->GetDataTypeAsString()) << where;
  ASSERT_EQ(ours->GetNumberOfComponents(), theirs->GetNumberOfComponents()) << where;
  ASSERT_EQ(ours->GetNumberOfTuples(), theirs->GetNumberOfTuples()) << where;
  EXPECT_EQ(Bits(ours), Bits(theirs)) << where;
}

/// The same arrays under the same names, in the same order.
void ExpectSameFields(vtkFieldData* ours, vtkFieldData* theirs, const std::string& where)
{
  ASSERT_EQ(ours->GetNumberOfArrays(), theirs->GetNumberOfArrays()) << where;
  for (int i = 0; i < ours->GetNumberOfArrays(); ++i)
  {
    const std::string name = theirs->GetArrayName(i);
    EXPECT_EQ(std::string(ours->GetArrayName(i)), name) << where;
    ExpectSameArray(ours->GetArray(i), theirs->GetArray(i), where + " array " + name);
  }
}

void ExpectSameCells(vtkCellArray* ours, vtkCellArray* theirs, const std::string& where)
{
  ExpectSameArray(ours->GetOffsetsArray(), theirs->GetOffsetsArray(), where + " offsets");
  ExpectSameArray(ours->GetConnectivityArray(), theirs->GetConnectivityArray(), where + " connectivity");
}

#if VTK_VERSION_NUMBER >= VTK_VERSION_CHECK(9, 3, 0)
/// The polygons of `cells`, each from its smallest point id round the way
/// that gives the smaller sequence, in sorted order: what two lists of the
/// same faces have in common whatever face they start with and wherever
/// each face starts.
std::vector<std::vector<vtkIdType>> FacesOf(vtkCellArray* cells)
{
  std::vector<std::vector<vtkIdType>> faces;
  vtkIdType count;
  const vtkIdType* ids;
  for (cells->InitTraversal(); cells->GetNextCell(count, ids);)
  {
    std::vector<vtkIdType> face(ids, ids + count);
    if (!face.empty())
    {
      std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
      std::vector<vtkIdType> other(face.rbegin(), face.rend());
      std::rotate(other.begin(), std::min_element(other.begin(), other.end()), other.end());
      face = std::min(face, other);
    }
    faces.push_back(face);
  }
  std::sort(faces.begin(), faces.end());
  return faces;
}
#endif

/// The references were made with ParaView 5.11's VTK 9.2, whose geometry
/// filter lists a surface's polygons as VTK 9.3 and later do not (other
/// faces first, from other points): there the same polygons are asked for,
/// and the host tests hold the filter to the steps run with that VTK
/// itself, exactly.
void ExpectSamePolygons(vtkCellArray* ours, vtkCellArray* theirs, const std::string& where)
{
#if VTK_VERSION_NUMBER >= VTK_VERSION_CHECK(9, 3, 0)
  EXPECT_EQ(FacesOf(ours), FacesOf(theirs)) << where;
#else
  ExpectSameCells(ours, theirs, where);
#endif
}

void ExpectSameDataSet(vtkDataSet* ours, vtkDataSet* theirs, const std::string& where)
{
  ASSERT_EQ(ours == nullptr, theirs == nullptr) << where;
  if (!ours)
  {
    return;
  }
  ASSERT_STREQ(ours->GetClassName(), theirs->GetClassName()) << where;
  ASSERT_EQ(ours->GetNumberOfPoints(), theirs->GetNumberOfPoints()) << where;
  ASSERT_EQ(ours->GetNumberOfCells(), theirs->GetNumberOfCells()) << where;
  if (auto* polygons = vtkPolyData::SafeDownCast(theirs))
  {
    auto* mine = vtkPolyData::SafeDownCast(ours);
    ExpectSameArray(mine->GetPoints()->GetData(), polygons->GetPoints()->GetData(), where + " points");
    ExpectSameCells(mine->GetVerts(), polygons->GetVerts(), where + " vertices");
    ExpectSameCells(mine->GetLines(), polygons->GetLines(), where + " lines");
    ExpectSamePolygons(mine->GetPolys(), polygons->GetPolys(), where + " polygons");
    ExpectSameCells(mine->GetStrips(), polygons->GetStrips(), where + " strips");
  }
  else if (auto* grid = vtkUnstructuredGrid::SafeDownCast(theirs))
  {
    auto* mine = vtkUnstructuredGrid::SafeDownCast(ours);
    ExpectSameArray(mine->GetPoints()->GetData(), grid->GetPoints()->GetData(), where + " points");
    ExpectSameArray(mine->GetCellTypesArray(), grid->GetCellTypesArray(), where + " cell types");
    ExpectSameCells(mine->GetCells(), grid->GetCells(), where + " cells");
  }
  ExpectSameFields(ours->GetPointData(), theirs->GetPointData(), where + " point data");
  ExpectSameFields(ours->GetCellData(), theirs->GetCellData(), where + " cell data");
  ExpectSameFields(ours->GetFieldData(), theirs->GetFieldData(), where + " field data");
}

/// Same type, same blocks in the same places (null ones too), each the same.
void ExpectSameData(vtkDataObject* ours, vtkDataObject* theirs, const std::string& where)
{
  ASSERT_TRUE(ours && theirs) << where;
  ASSERT_STREQ(ours->GetClassName(), theirs->GetClassName()) << where;
  ExpectSameFields(ours->GetFieldData(), theirs->GetFieldData(), where + " root field data");
  auto* theirComposite = vtkCompositeDataSet::SafeDownCast(theirs);
  if (!theirComposite)
  {
    ExpectSameDataSet(vtkDataSet::SafeDownCast(ours), vtkDataSet::SafeDownCast(theirs), where);
    return;
  }
  const auto visitAll = [](vtkCompositeDataSet* data)
  {
    vtkSmartPointer<vtkCompositeDataIterator> blocks;
    blocks.TakeReference(data->NewIterator());
    blocks->SkipEmptyNodesOff();
    std::vector<std::pair<unsigned, vtkDataSet*>> found;
    for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
    {
      found.emplace_back(
        blocks->GetCurrentFlatIndex(), vtkDataSet::SafeDownCast(blocks->GetCurrentDataObject()));
    }
    return found;
  };
  const auto mine = visitAll(vtkCompositeDataSet::SafeDownCast(ours));
  const auto reference = visitAll(theirComposite);
  ASSERT_EQ(mine.size(), reference.size()) << where;
  for (std::size_t i = 0; i < mine.size(); ++i)
  {
    EXPECT_EQ(mine[i].first, reference[i].first) << where;
    ExpectSameDataSet(mine[i].second, reference[i].second,
      where + " block " + std::to_string(reference[i].first));
  }
}

/// Whether any data set of `data` holds a point array named `name`.
bool AnyHolds(vtkDataObject* data, const char* name)
{
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> blocks;
    blocks.TakeReference(composite->NewIterator());
    for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
    {
      if (AnyHolds(blocks->GetCurrentDataObject(), name))
      {
        return true;
      }
    }
    return false;
  }
  auto* single = vtkDataSet::SafeDownCast(data);
  return single && single->GetPointData()->GetAbstractArray(name);
}

void Choose(vtkDilatrixModeSurface* filter, vtkDataObject* input, int target)
{
  filter->SetInputDataObject(0, input);
  filter->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, Mode);
  filter->SetNumberOfArrowPoints(target);
}

/// The filter's two outputs on case `name` against the Python steps'.
void ExpectAsReferences(vtkDilatrixModeSurface* filter, const std::string& name, int target)
{
  vtkSmartPointer<vtkDataObject> input = Read("surface_" + name + "_input.vtk");
  Choose(filter, input, target);
  filter->Update();
  ExpectSameData(filter->GetOutputDataObject(0), Read("surface_" + name + "_marked.vtk"), name);
  vtkDataObject* still = filter->GetOutputDataObject(1);
  if (input->IsA("vtkCompositeDataSet"))
  {
    ExpectSameData(still, Read("surface_" + name + "_still.vtk"), name + " still parts");
  }
  else
  {
    EXPECT_STREQ(still->GetClassName(), input->GetClassName()) << name;
    EXPECT_EQ(vtkDataSet::SafeDownCast(still)->GetNumberOfPoints(), 0) << name;
  }
  // The marks are the surface's own: the input's blocks are left as they were.
  EXPECT_FALSE(AnyHolds(input, vtkDilatrixModeSurface::ArrowPointsArrayName())) << name;
}

class SurfaceAgreement : public ::testing::TestWithParam<std::string>
{
};

TEST_P(SurfaceAgreement, MatchesThePythonSteps)
{
  const auto targets = Targets();
  ASSERT_EQ(targets.count(GetParam()), 1u) << "surface_references.txt lists no " << GetParam();
  vtkNew<vtkDilatrixModeSurface> filter;
  ExpectAsReferences(filter, GetParam(), targets.at(GetParam()));
}

const std::vector<std::string> Cases = { "hexahedra", "tetrahedra", "quadratic_tetrahedra",
  "multiblock", "multiblock_quadratic", "polydata", "coincident_points" };

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceAgreement, ::testing::ValuesIn(Cases),
  [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// One filter given each input in turn: its output changes type with the
// cells (polygons, quadratic faces, composite) and still agrees.
TEST(SurfaceAgreementInTurn, OneFilterFollowsEachInput)
{
  const auto targets = Targets();
  vtkNew<vtkDilatrixModeSurface> filter;
  for (int round = 0; round < 2; ++round)
  {
    for (const std::string& name : Cases)
    {
      ExpectAsReferences(filter, name, targets.at(name));
    }
  }
}

/// A source of one triangle with the mode shape, at time steps 0, 1 and
/// 2, the mode's x the time step asked; it counts its runs.
class TimedTriangle : public vtkPolyDataAlgorithm
{
public:
  static TimedTriangle* New();
  vtkTypeMacro(TimedTriangle, vtkPolyDataAlgorithm);
  int Runs = 0;
  double Asked = -1;

protected:
  TimedTriangle() { this->SetNumberOfInputPorts(0); }

  int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector* out) override
  {
    const double steps[] = { 0.0, 1.0, 2.0 };
    const double range[] = { 0.0, 2.0 };
    out->GetInformationObject(0)->Set(vtkStreamingDemandDrivenPipeline::TIME_STEPS(), steps, 3);
    out->GetInformationObject(0)->Set(vtkStreamingDemandDrivenPipeline::TIME_RANGE(), range, 2);
    return 1;
  }

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector* out) override
  {
    vtkInformation* info = out->GetInformationObject(0);
    this->Asked = info->Has(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP())
      ? info->Get(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP())
      : -1;
    ++this->Runs;
    auto* triangle = vtkPolyData::GetData(info);
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    triangle->SetPoints(points);
    vtkNew<vtkCellArray> polygons;
    const vtkIdType corners[] = { 0, 1, 2 };
    polygons->InsertNextCell(3, corners);
    triangle->SetPolys(polygons);
    vtkNew<vtkFloatArray> mode;
    mode->SetName(Mode);
    mode->SetNumberOfComponents(3);
    for (int i = 0; i < 3; ++i)
    {
      mode->InsertNextTuple3(this->Asked, i, 0);
    }
    triangle->GetPointData()->AddArray(mode);
    return 1;
  }
};
vtkStandardNewMacro(TimedTriangle);

struct TimeCase
{
  const char* Name;
  bool Ignore;
  /// The time the source is asked for when the filter is asked for 0, then 2.
  double FirstAsked, SecondAsked;
  /// The runs of the filter after both updates.
  int FilterRuns;
};

class SurfaceTime : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(SurfaceTime, HoldsTheForcedTimeWithoutTime)
{
  const TimeCase& timing = GetParam();
  vtkNew<TimedTriangle> source;
  vtkNew<vtkDilatrixModeSurface> filter;
  filter->SetInputConnection(source->GetOutputPort());
  filter->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, Mode);
  filter->SetIgnorePipelineTime(timing.Ignore);
  filter->SetForcedTime(1.0);
  int filterRuns = 0;
  vtkNew<vtkCallbackCommand> counter;
  counter->SetClientData(&filterRuns);
  counter->SetCallback([](vtkObject*, unsigned long, void* runs, void*) { ++*static_cast<int*>(runs); });
  filter->AddObserver(vtkCommand::EndEvent, counter);

  filter->UpdateTimeStep(0.0);
  EXPECT_EQ(source->Asked, timing.FirstAsked);
  filter->UpdateTimeStep(2.0);
  EXPECT_EQ(source->Asked, timing.SecondAsked);
  EXPECT_EQ(filterRuns, timing.FilterRuns);
  // The mode of the step read reaches the surface.
  auto* surface = vtkPolyData::SafeDownCast(filter->GetOutputDataObject(0));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetPointData()->GetArray(Mode)->GetComponent(0, 0), timing.SecondAsked);

  for (int port = 0; port < 2; ++port)
  {
    vtkInformation* info = filter->GetOutputInformation(port);
    vtkInformation* data = filter->GetOutputDataObject(port)->GetInformation();
    EXPECT_EQ(info->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()), !timing.Ignore) << port;
    EXPECT_EQ(info->Has(vtkStreamingDemandDrivenPipeline::TIME_RANGE()), !timing.Ignore) << port;
    EXPECT_EQ(data->Has(vtkDataObject::DATA_TIME_STEP()), !timing.Ignore) << port;
  }
}

INSTANTIATE_TEST_SUITE_P(Times, SurfaceTime,
  ::testing::Values(TimeCase{ "Held", true, 1.0, 1.0, 1 }, TimeCase{ "Following", false, 0.0, 2.0, 2 }),
  [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.Name); });

}
