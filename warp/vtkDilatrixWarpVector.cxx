#include "vtkDilatrixWarpVector.h"

#include "DilatrixPointWarp.h"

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

vtkStandardNewMacro(vtkDilatrixWarpVector);

namespace
{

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

  vtkNew<vtkPoints> outputPoints;
  outputPoints->SetDataType(outputType);
  outputPoints->SetNumberOfPoints(numberOfPoints);
  if (!dilatrix::WarpPoints(
        inputPoints->GetData(), vectors, this->ScaleFactor, outputPoints->GetData()))
  {
    return this->Superclass::RequestData(request, inputVector, outputVector);
  }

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
