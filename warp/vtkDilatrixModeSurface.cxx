// The steps of vtkDilatrixModeSurface run on VTK's own filters, each set up
// as ParaView's proxy for it sets it up, so that the surface is the one
// the host's own Extract Surface, Ghost Cells Generator and Remove Ghost
// Information would give.

#include "vtkDilatrixModeSurface.h"

#include "DilatrixEvenSample.h"

#include <vtkArrayDispatch.h>
#include <vtkBoundingBox.h>
#include <vtkCellData.h>
#include <vtkCellTypes.h>
#include <vtkCommunicator.h>
#include <vtkCompositeDataIterator.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArrayRange.h>
#include <vtkDataObjectTreeIterator.h>
#include <vtkDataSet.h>
#include <vtkDataSetAttributes.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkGeometryFilter.h>
#include <vtkGhostCellsGenerator.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMultiProcessController.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPointSet.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRemoveGhosts.h>
#include <vtkSmartPointer.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>
#include <vtkUnstructuredGridGeometryFilter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

vtkStandardNewMacro(vtkDilatrixModeSurface);

namespace
{

/// Below this many points the spacing is searched on all of them; above
/// it, on every stride-th, the stride making about this many.
constexpr vtkIdType SpacingSearchPoints = 100000;

/// The processes the data are spread over, and the reductions the steps
/// take over them; on one process each reduction is the value itself.
class Processes
{
public:
  Processes()
    : Controller(vtkMultiProcessController::GetGlobalController())
  {
  }

  bool Several() const { return this->Controller && this->Controller->GetNumberOfProcesses() > 1; }

  vtkIdType Sum(vtkIdType value) const { return this->Reduce(value, vtkCommunicator::SUM_OP); }
  vtkIdType Largest(vtkIdType value) const { return this->Reduce(value, vtkCommunicator::MAX_OP); }

  double Largest(double value) const
  {
    if (!this->Several())
    {
      return value;
    }
    double found = value;
    this->Controller->AllReduce(&value, &found, 1, vtkCommunicator::MAX_OP);
    return found;
  }

  /// The union of the boxes of every process (the invalid box of a process
  /// without points leaves the others' as they are).
  void Union(double bounds[6]) const
  {
    if (!this->Several())
    {
      return;
    }
    double lower[3] = { bounds[0], bounds[2], bounds[4] };
    double upper[3] = { bounds[1], bounds[3], bounds[5] };
    double lowest[3], highest[3];
    this->Controller->AllReduce(lower, lowest, 3, vtkCommunicator::MIN_OP);
    this->Controller->AllReduce(upper, highest, 3, vtkCommunicator::MAX_OP);
    for (int axis = 0; axis < 3; ++axis)
    {
      bounds[2 * axis] = lowest[axis];
      bounds[2 * axis + 1] = highest[axis];
    }
  }

private:
  vtkIdType Reduce(vtkIdType value, int operation) const
  {
    if (!this->Several())
    {
      return value;
    }
    vtkIdType found = value;
    this->Controller->AllReduce(&value, &found, 1, operation);
    return found;
  }

  vtkMultiProcessController* Controller;
};

/// The data sets of a data object, in the order of its iterator: the
/// non-empty leaves of a composite one, else itself.
std::vector<vtkDataSet*> DataSetsOf(vtkDataObject* data)
{
  std::vector<vtkDataSet*> found;
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(data))
  {
    vtkSmartPointer<vtkCompositeDataIterator> blocks;
    blocks.TakeReference(composite->NewIterator());
    for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
    {
      if (auto* block = vtkDataSet::SafeDownCast(blocks->GetCurrentDataObject()))
      {
        found.push_back(block);
      }
    }
  }
  else if (auto* single = vtkDataSet::SafeDownCast(data))
  {
    found.push_back(single);
  }
  return found;
}

bool Carries(vtkDataObject* block, const std::string& array)
{
  auto* data = vtkDataSet::SafeDownCast(block);
  return data && data->GetPointData()->GetArray(array.c_str());
}

/// `source` with each data set replaced by change(data set), a composite
/// one block by block with its structure kept; a change to null leaves a
/// single data set empty.
vtkSmartPointer<vtkDataObject> ReplaceBlocks(vtkDataObject* source, vtkDataObject* shape,
  const std::function<vtkSmartPointer<vtkDataObject>(vtkDataObject*)>& change)
{
  vtkSmartPointer<vtkDataObject> output;
  output.TakeReference(shape->NewInstance());
  auto* composite = vtkCompositeDataSet::SafeDownCast(output);
  if (!composite)
  {
    if (vtkSmartPointer<vtkDataObject> changed = change(source))
    {
      output->ShallowCopy(changed);
    }
    return output;
  }
  output->ShallowCopy(source);
  vtkSmartPointer<vtkCompositeDataIterator> blocks;
  blocks.TakeReference(composite->NewIterator());
  for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
  {
    composite->SetDataSet(blocks, change(blocks->GetCurrentDataObject()));
  }
  return output;
}

/// Removes every point array but `array` and every cell array, VTK's own
/// (names starting with "vtk") and unnamed ones kept: nothing draws them,
/// and the host takes the ranges of every array of a moving surface on
/// every frame.
void KeepOnlyDrawnArrays(vtkDataSet* data, const std::string& array)
{
  const auto strip = [](vtkDataSetAttributes* attributes, const char* kept)
  {
    std::vector<std::string> names;
    for (int i = 0; i < attributes->GetNumberOfArrays(); ++i)
    {
      if (const char* name = attributes->GetArrayName(i))
      {
        names.emplace_back(name);
      }
    }
    for (const std::string& name : names)
    {
      if ((!kept || name != kept) && name.compare(0, 3, "vtk") != 0)
      {
        attributes->RemoveArray(name.c_str());
      }
    }
  };
  strip(data->GetPointData(), array.c_str());
  strip(data->GetCellData(), nullptr);
}

/// Gives `data` its own instance of its point array `array`, sharing the
/// values without the ranges cached with them: VTK copies an array's
/// cached ranges into every array a filter makes from it, and a surface
/// would carry the range of the whole solid.
void GiveOwnRanges(vtkDataSet* data, const std::string& array)
{
  vtkDataArray* found = data->GetPointData()->GetArray(array.c_str());
  if (!found)
  {
    return;
  }
  vtkSmartPointer<vtkDataArray> own;
  own.TakeReference(found->NewInstance());
  own->ShallowCopy(found);
  // Replaces the array of that name where it stands, as the active vectors too.
  data->GetPointData()->AddArray(own);
}

/// Whether any unstructured grid of `data` holds a nonlinear cell.
bool HoldsNonlinearCells(vtkDataObject* data)
{
  for (vtkDataSet* block : DataSetsOf(data))
  {
    auto* grid = vtkUnstructuredGrid::SafeDownCast(block);
    vtkUnsignedCharArray* types = grid ? grid->GetDistinctCellTypesArray() : nullptr;
    for (vtkIdType i = 0; types && i < types->GetNumberOfTuples(); ++i)
    {
      if (!vtkCellTypes::IsLinear(types->GetValue(i)))
      {
        return true;
      }
    }
  }
  return false;
}

bool HoldsGhostCells(vtkDataObject* data)
{
  for (vtkDataSet* block : DataSetsOf(data))
  {
    if (block->GetCellData()->GetAbstractArray(vtkDataSetAttributes::GhostArrayName()))
    {
      return true;
    }
  }
  return false;
}

vtkSmartPointer<vtkDataObject> OutputOf(vtkAlgorithm* filter, vtkDataObject* input)
{
  filter->SetInputDataObject(0, input);
  filter->Update();
  return filter->GetOutputDataObject(0);
}

/// The drawn part: the data sets carrying `array`, each a copy with only
/// the arrays drawn; the others null.
vtkSmartPointer<vtkDataObject> DrawnPart(vtkDataObject* input, const std::string& array)
{
  return ReplaceBlocks(input, input,
    [&array](vtkDataObject* block) -> vtkSmartPointer<vtkDataObject>
    {
      if (!Carries(block, array))
      {
        return nullptr;
      }
      vtkSmartPointer<vtkDataObject> copy;
      copy.TakeReference(block->NewInstance());
      copy->ShallowCopy(block);
      KeepOnlyDrawnArrays(vtkDataSet::SafeDownCast(copy), array);
      return copy;
    });
}

/// The faces of each unstructured grid as an unstructured grid, quadratic
/// faces kept quadratic; ghost cells take part, so that a face between a
/// cell and a ghost cell is inside.
vtkSmartPointer<vtkDataObject> Boundary(vtkDataObject* model)
{
  return ReplaceBlocks(model, model,
    [](vtkDataObject* block) -> vtkSmartPointer<vtkDataObject>
    {
      if (!vtkUnstructuredGrid::SafeDownCast(block))
      {
        return block;
      }
      vtkNew<vtkUnstructuredGridGeometryFilter> faces;
      faces->SetDuplicateGhostCellClipping(0);
      return OutputOf(faces, block);
    });
}

/// vtkGeometryFilter as ParaView's Extract Surface proxy sets it up.
vtkSmartPointer<vtkDataObject> ExtractedSurface(vtkDataObject* model)
{
  vtkNew<vtkGeometryFilter> surface;
  surface->SetFastMode(false);
  surface->SetNonlinearSubdivisionLevel(1);
  surface->SetPieceInvariant(1);
  surface->SetRemoveGhostInterfaces(true);
  return OutputOf(surface, model);
}

/// Appends the values of a 3-component array, or of points, as doubles.
struct AppendAsDoubles
{
  template <typename Array>
  void operator()(Array* array, std::vector<double>& values) const
  {
    for (const auto value : vtk::DataArrayValueRange<3>(array))
    {
      values.push_back(static_cast<double>(value));
    }
  }
};

void Append(vtkDataArray* array, std::vector<double>& values)
{
  using FloatingPoint = vtkArrayDispatch::DispatchByValueType<vtkArrayDispatch::Reals>;
  if (!FloatingPoint::Execute(array, AppendAsDoubles{}, values))
  {
    AppendAsDoubles{}(array, values);
  }
}

/// ParaView's bounds of a data object: the union of its data sets' own.
void BoundsOf(vtkDataObject* data, double bounds[6])
{
  vtkBoundingBox box;
  for (vtkDataSet* block : DataSetsOf(data))
  {
    box.AddBounds(block->GetBounds());
  }
  box.GetBounds(bounds);
}

}

vtkDilatrixModeSurface::vtkDilatrixModeSurface()
  : NumberOfArrowPoints(300)
  , IgnorePipelineTime(0)
  , ForcedTime(0.0)
{
  this->SetNumberOfOutputPorts(2);
  this->SetInputArrayToProcess(
    0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataSetAttributes::VECTORS);
}

vtkDilatrixModeSurface::~vtkDilatrixModeSurface() = default;

void vtkDilatrixModeSurface::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "NumberOfArrowPoints: " << this->NumberOfArrowPoints << "\n";
  os << indent << "IgnorePipelineTime: " << this->IgnorePipelineTime << "\n";
  os << indent << "ForcedTime: " << this->ForcedTime << "\n";
}

int vtkDilatrixModeSurface::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkCompositeDataSet");
  return 1;
}

int vtkDilatrixModeSurface::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkDataObject");
  return 1;
}

int vtkDilatrixModeSurface::RequestDataObject(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0], 0);
  if (!input)
  {
    return 0;
  }
  const bool composite = input->IsA("vtkCompositeDataSet");
  // The surface of a single data set is polygonal data, or an unstructured
  // grid of faces where its cells are nonlinear. The filters after this
  // one make their outputs of the type this one's has now, before any of
  // them runs: it is taken from the input's cells as they stand (an input
  // that has been updated once, as in ParaView a filter's input is when
  // the filter is made), over every process.
  const char* surfaceType = "vtkPolyData";
  if (!composite && input->IsA("vtkUnstructuredGrid") &&
    Processes().Largest(vtkIdType(HoldsNonlinearCells(input))))
  {
    surfaceType = "vtkUnstructuredGrid";
  }
  for (int port = 0; port < 2; ++port)
  {
    vtkInformation* info = outputVector->GetInformationObject(port);
    vtkDataObject* output = vtkDataObject::GetData(info);
    const char* wanted = port == 1 || composite ? input->GetClassName() : surfaceType;
    if (!output || std::strcmp(output->GetClassName(), wanted) != 0)
    {
      vtkSmartPointer<vtkDataObject> fresh;
      if (port == 1 || composite)
      {
        fresh.TakeReference(input->NewInstance());
      }
      else if (std::strcmp(wanted, "vtkPolyData") == 0)
      {
        fresh.TakeReference(vtkPolyData::New());
      }
      else
      {
        fresh.TakeReference(vtkUnstructuredGrid::New());
      }
      info->Set(vtkDataObject::DATA_OBJECT(), fresh);
    }
  }
  return 1;
}

int vtkDilatrixModeSurface::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  if (this->IgnorePipelineTime)
  {
    for (int port = 0; port < 2; ++port)
    {
      vtkInformation* info = outputVector->GetInformationObject(port);
      info->Remove(vtkStreamingDemandDrivenPipeline::TIME_STEPS());
      info->Remove(vtkStreamingDemandDrivenPipeline::TIME_RANGE());
    }
  }
  return 1;
}

int vtkDilatrixModeSurface::RequestUpdateExtent(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector*)
{
  if (this->IgnorePipelineTime)
  {
    inputVector[0]->GetInformationObject(0)->Set(
      vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP(), this->ForcedTime);
  }
  return 1;
}

int vtkDilatrixModeSurface::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0], 0);
  vtkInformation* arrayInfo = this->GetInputArrayInformation(0);
  const char* chosen = arrayInfo ? arrayInfo->Get(vtkDataObject::FIELD_NAME()) : nullptr;
  if (!input || !chosen)
  {
    vtkErrorMacro("No input, or no point array chosen.");
    return 0;
  }
  const std::string array = chosen;
  const Processes processes;

  // The surface. Every process takes each decision, from what all hold.
  vtkSmartPointer<vtkDataObject> model = DrawnPart(input, array);
  if (processes.Several() && !processes.Largest(vtkIdType(HoldsGhostCells(input))))
  {
    vtkNew<vtkGhostCellsGenerator> ghosts;
    ghosts->SetBuildIfRequired(false);
    ghosts->SetNumberOfGhostLayers(1);
    model = OutputOf(ghosts, model);
  }
  vtkSmartPointer<vtkDataObject> surface =
    processes.Largest(vtkIdType(HoldsNonlinearCells(input))) ? Boundary(model) : ExtractedSurface(model);
  if (processes.Several())
  {
    vtkNew<vtkRemoveGhosts> removed;
    surface = OutputOf(removed, surface);
  }

  // Its own copy of every data set carrying the array, the mark added to it.
  vtkInformation* surfaceInfo = outputVector->GetInformationObject(0);
  vtkDataObject* marked = vtkDataObject::GetData(surfaceInfo);
  if (!marked || std::strcmp(marked->GetClassName(), surface->GetClassName()) != 0)
  {
    // The input's cells turned out other than they stood when the output
    // was made (an input not updated yet): the output takes the right type
    // now, which the filters after this one, made of the old type, meet
    // when they are made again.
    vtkSmartPointer<vtkDataObject> fresh;
    fresh.TakeReference(surface->NewInstance());
    surfaceInfo->Set(vtkDataObject::DATA_OBJECT(), fresh);
    marked = fresh;
  }
  marked->ShallowCopy(surface);
  std::vector<vtkDataSet*> pieces;
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(marked))
  {
    vtkSmartPointer<vtkCompositeDataIterator> blocks;
    blocks.TakeReference(composite->NewIterator());
    for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
    {
      vtkDataObject* block = blocks->GetCurrentDataObject();
      if (Carries(block, array))
      {
        vtkSmartPointer<vtkDataObject> copy;
        copy.TakeReference(block->NewInstance());
        copy->ShallowCopy(block);
        composite->SetDataSet(blocks, copy);
        pieces.push_back(vtkDataSet::SafeDownCast(copy));
      }
    }
  }
  else if (Carries(marked, array))
  {
    pieces.push_back(vtkDataSet::SafeDownCast(marked));
  }

  // The grid of the arrows' points spans the whole surface's bounds, over
  // every process, and its spacing is searched on about
  // SpacingSearchPoints of its points.
  double bounds[6];
  BoundsOf(surface, bounds);
  processes.Union(bounds);
  double diagonal = 0.0;
  for (int axis = 0; axis < 3; ++axis)
  {
    const double side = bounds[2 * axis + 1] - bounds[2 * axis];
    diagonal += side * side;
  }
  diagonal = std::sqrt(diagonal);
  vtkIdType points = 0;
  for (vtkDataSet* block : DataSetsOf(surface))
  {
    points += block->GetNumberOfPoints();
  }
  const vtkIdType stride = std::max<vtkIdType>(1, processes.Sum(points) / SpacingSearchPoints);

  std::vector<double> coordinates, shapes;
  for (vtkDataSet* piece : pieces)
  {
    KeepOnlyDrawnArrays(piece, array);
    GiveOwnRanges(piece, array);
    auto* pointSet = vtkPointSet::SafeDownCast(piece);
    if (piece->GetNumberOfPoints() == 0 || !pointSet || !pointSet->GetPoints())
    {
      continue;
    }
    vtkDataArray* shape = piece->GetPointData()->GetArray(array.c_str());
    if (shape->GetNumberOfComponents() != 3)
    {
      vtkErrorMacro("The point array " << array << " has " << shape->GetNumberOfComponents()
                                       << " components, not 3.");
      return 0;
    }
    Append(pointSet->GetPoints()->GetData(), coordinates);
    Append(shape, shapes);
  }
  const double lower[3] = { bounds[0], bounds[2], bounds[4] };
  const std::vector<vtkIdType> arrowPoints = dilatrix::EvenPoints(coordinates,
    this->NumberOfArrowPoints, lower, diagonal, stride,
    [&processes](vtkIdType count) { return processes.Sum(count); });

  // The largest magnitude, as VTK computes it for the host's legends:
  // each piece's array is its own, so it is computed from its values.
  double largest = 0.0;
  for (vtkDataSet* piece : pieces)
  {
    if (piece->GetNumberOfPoints())
    {
      const double found = piece->GetPointData()->GetArray(array.c_str())->GetFiniteRange(-1)[1];
      largest = std::isnan(found) ? found : std::max(largest, found);
    }
  }
  largest = processes.Largest(largest);
  vtkNew<vtkFieldData> fields;
  fields->ShallowCopy(marked->GetFieldData());
  vtkNew<vtkDoubleArray> stored;
  stored->SetName(LargestMagnitudeArrayName());
  stored->InsertNextValue(largest);
  fields->AddArray(stored);
  marked->SetFieldData(fields);

  std::vector<double> flags(coordinates.size() / 3, -1.0);
  for (const vtkIdType point : arrowPoints)
  {
    const double* value = &shapes[3 * static_cast<std::size_t>(point)];
    flags[point] = std::sqrt((value[0] * value[0] + value[1] * value[1]) + value[2] * value[2]);
  }
  std::size_t start = 0;
  for (vtkDataSet* piece : pieces)
  {
    const vtkIdType count = piece->GetNumberOfPoints();
    vtkNew<vtkDoubleArray> mark;
    mark->SetName(ArrowPointsArrayName());
    mark->SetNumberOfValues(count);
    // A piece without point coordinates (not a point set) has no marks to take.
    const bool listed = vtkPointSet::SafeDownCast(piece) && start + count <= flags.size();
    for (vtkIdType i = 0; i < count; ++i)
    {
      mark->SetValue(i, listed ? flags[start + i] : -1.0);
    }
    piece->GetPointData()->AddArray(mark);
    start += listed ? static_cast<std::size_t>(count) : 0;
  }

  // The still parts: the blocks that do not carry the array.
  vtkDataObject* still = vtkDataObject::GetData(outputVector, 1);
  if (auto* composite = vtkCompositeDataSet::SafeDownCast(still))
  {
    composite->ShallowCopy(input);
    vtkSmartPointer<vtkCompositeDataIterator> blocks;
    blocks.TakeReference(composite->NewIterator());
    for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
    {
      if (Carries(blocks->GetCurrentDataObject(), array))
      {
        composite->SetDataSet(blocks, nullptr);
      }
    }
  }
  else
  {
    still->Initialize();
  }

  if (this->IgnorePipelineTime)
  {
    for (int port = 0; port < 2; ++port)
    {
      vtkDataObject::GetData(outputVector, port)->GetInformation()->Remove(
        vtkDataObject::DATA_TIME_STEP());
    }
  }
  return 1;
}
