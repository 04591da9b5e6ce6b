#include "vtkDilatrixWarpVector.h"

#include "DilatrixHugePageMemory.h"
#include "DilatrixPointWarp.h"
#include "DilatrixValueRanges.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataObject.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPointSet.h>
#include <vtkPoints.h>

#include <cstddef>

vtkStandardNewMacro(vtkDilatrixWarpVector);

namespace
{

/// glibc's largest threshold for serving an allocation by a fresh mapping
/// on 64-bit machines (DEFAULT_MMAP_THRESHOLD_MAX).
constexpr std::size_t FreshMemoryBytes = std::size_t(32) << 20;

/// The value type of the output points, as vtkWarpVector chooses it from
/// its OutputPointsPrecision and the input points' type.
int OutputPointsType(int precision, vtkPoints* inputPoints)
{
  switch (precision)
  {
    case vtkAlgorithm::SINGLE_PRECISION:
      return VTK_FLOAT;
    case vtkAlgorithm::DOUBLE_PRECISION:
      return VTK_DOUBLE;
    default:
      return inputPoints->GetDataType();
  }
}

} // namespace

//------------------------------------------------------------------------------
vtkDilatrixWarpVector::vtkDilatrixWarpVector() = default;

//------------------------------------------------------------------------------
vtkDilatrixWarpVector::~vtkDilatrixWarpVector() = default;

//------------------------------------------------------------------------------
void vtkDilatrixWarpVector::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkDilatrixWarpVector::RequestData(
  vtkInformation* request, vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  // Image data and rectilinear grids are no vtkPointSet: vtkWarpVector
  // turns them into structured grids first.
  vtkPointSet* input = vtkPointSet::GetData(inputVector[0]);
  vtkPointSet* output = vtkPointSet::GetData(outputVector);
  vtkPoints* inputPoints = input ? input->GetPoints() : nullptr;
  if (!output || !inputPoints || inputPoints->GetNumberOfPoints() == 0)
  {
    return this->Superclass::RequestData(request, inputVector, outputVector);
  }
  const vtkIdType numberOfPoints = inputPoints->GetNumberOfPoints();

  // Vectors of the cells, or too short for the points, are vtkWarpVector's
  // affair, and so is whatever it does without vectors.
  int association = vtkDataObject::FIELD_ASSOCIATION_NONE;
  vtkDataArray* vectors = this->GetInputArrayToProcess(0, inputVector, association);
  const int outputType = OutputPointsType(this->OutputPointsPrecision, inputPoints);
  if (!vectors || association != vtkDataObject::FIELD_ASSOCIATION_POINTS ||
    (outputType != VTK_FLOAT && outputType != VTK_DOUBLE))
  {
    return this->Superclass::RequestData(request, inputVector, outputVector);
  }

  // Points of 32 MiB or more come from fresh memory in every frame (glibc
  // maps blocks that large anew, whatever it reuses below), faulted in one
  // 4 KiB page at a time at a cost above the warp's own; the filter's
  // huge-page allocation has them faulted in 2 MiB at a time. Smaller ones
  // reuse the memory the previous frame freed, already faulted in.
  vtkNew<vtkPoints> outputPoints;
  outputPoints->SetDataType(outputType);
  const std::size_t bytes =
    static_cast<std::size_t>(numberOfPoints) * 3 * outputPoints->GetData()->GetDataTypeSize();
  if (bytes >= FreshMemoryBytes)
  {
    dilatrix::AllocateTuples(outputPoints->GetData(), numberOfPoints);
  }
  else
  {
    outputPoints->SetNumberOfPoints(numberOfPoints);
  }
  dilatrix::ValueRanges ranges;
  if (!dilatrix::WarpPoints(
        inputPoints->GetData(), vectors, this->ScaleFactor, outputPoints->GetData(), ranges))
  {
    return this->Superclass::RequestData(request, inputVector, outputVector);
  }
  // The moved points' ranges, which ParaView asks for on every frame (its
  // data information), are answered from the sweep instead of further
  // passes of Debian's unoptimised VTK.
  dilatrix::StoreRanges(outputPoints->GetData(), ranges);

  // What vtkWarpVector passes: the input's structure with the new points,
  // the point data without its normals, which the moved geometry no
  // longer has, and the cell data as it is.
  output->CopyStructure(input);
  output->SetPoints(outputPoints);
  output->GetPointData()->CopyNormalsOff();
  output->GetPointData()->PassData(input->GetPointData());
  output->GetCellData()->PassData(input->GetCellData());
  return 1;
}
