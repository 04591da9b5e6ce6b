#include "DilatrixValueRanges.h"

#include <vtkAbstractArray.h>
#include <vtkDataArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>

namespace dilatrix
{

void StoreComponentRanges(vtkInformation* info, vtkInformationInformationVectorKey* perComponentKey,
  const double (&componentRanges)[3][2], int numberOfComponents)
{
  vtkInformationVector* perComponent = info->Get(perComponentKey);
  if (!perComponent)
  {
    perComponent = vtkInformationVector::New();
    info->Set(perComponentKey, perComponent);
    perComponent->Delete();
  }
  perComponent->SetNumberOfInformationObjects(numberOfComponents);
  for (int c = 0; c < numberOfComponents; ++c)
  {
    perComponent->GetInformationObject(c)->Set(vtkDataArray::COMPONENT_RANGE(), componentRanges[c], 2);
  }
}

void StoreRanges(vtkDataArray* array, const ValueRanges& ranges)
{
  // The entries count as current while they are newer than the array's
  // last modification, so they are set after the values are written.
  vtkInformation* info = array->GetInformation();
  StoreComponentRanges(info, vtkAbstractArray::PER_COMPONENT(), ranges.Component, 3);
  info->Set(vtkDataArray::L2_NORM_RANGE(), ranges.Norm, 2);
  StoreComponentRanges(info, vtkAbstractArray::PER_FINITE_COMPONENT(), ranges.FiniteComponent, 3);
  info->Set(vtkDataArray::L2_NORM_FINITE_RANGE(), ranges.FiniteNorm, 2);
}

} // namespace dilatrix
