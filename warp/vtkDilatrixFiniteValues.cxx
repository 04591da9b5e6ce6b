#include "vtkDilatrixFiniteValues.h"

#include "DilatrixFiniteTuples.h"
#include "DilatrixSelectedArray.h"

#include <vtkCompositeDataIterator.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArray.h>
#include <vtkDataObject.h>
#include <vtkDataSet.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>

vtkStandardNewMacro(vtkDilatrixFiniteValues);

namespace
{

/// The cleaned copy of the point array `name` of `data`, where `data` is a
/// data set whose array needs one; else null.
vtkSmartPointer<vtkDataArray> CleanedArray(vtkDataObject* data, const char* name)
{
  auto* dataSet = vtkDataSet::SafeDownCast(data);
  return dataSet ? dilatrix::FiniteCopy(dataSet->GetPointData()->GetArray(name)) : nullptr;
}

} // namespace

//------------------------------------------------------------------------------
vtkDilatrixFiniteValues::vtkDilatrixFiniteValues() = default;

//------------------------------------------------------------------------------
vtkDilatrixFiniteValues::~vtkDilatrixFiniteValues() = default;

//------------------------------------------------------------------------------
void vtkDilatrixFiniteValues::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

//------------------------------------------------------------------------------
int vtkDilatrixFiniteValues::FillInputPortInformation(int /*port*/, vtkInformation* info)
{
  info->Remove(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE());
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataSet");
  info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkCompositeDataSet");
  return 1;
}

//------------------------------------------------------------------------------
int vtkDilatrixFiniteValues::RequestData(vtkInformation* /*request*/, vtkInformationVector** inputVector,
  vtkInformationVector* outputVector)
{
  vtkDataObject* input = vtkDataObject::GetData(inputVector[0]);
  vtkDataObject* output = vtkDataObject::GetData(outputVector);
  if (!input || !output)
  {
    return 0;
  }
  output->ShallowCopy(input);
  const char* name = dilatrix::SelectedArrayName(this, 0);
  if (!name)
  {
    vtkErrorMacro("No point array selected: the array to clean is chosen by name.");
    return 0;
  }

  auto* composite = vtkCompositeDataSet::SafeDownCast(output);
  if (!composite)
  {
    if (auto cleaned = CleanedArray(output, name))
    {
      // Same name: it takes the original's place, attribute and all.
      vtkDataSet::SafeDownCast(output)->GetPointData()->AddArray(cleaned);
    }
    return 1;
  }
  // The shallow copy shares the input's leaves: a leaf to change gets a
  // data set of its own, so that the input's keeps its array.
  vtkSmartPointer<vtkCompositeDataIterator> blocks;
  blocks.TakeReference(composite->NewIterator());
  for (blocks->InitTraversal(); !blocks->IsDoneWithTraversal(); blocks->GoToNextItem())
  {
    auto cleaned = CleanedArray(blocks->GetCurrentDataObject(), name);
    if (!cleaned)
    {
      continue;
    }
    auto* leaf = vtkDataSet::SafeDownCast(blocks->GetCurrentDataObject());
    vtkSmartPointer<vtkDataSet> own;
    own.TakeReference(leaf->NewInstance());
    own->ShallowCopy(leaf);
    own->GetPointData()->AddArray(cleaned);
    composite->SetDataSet(blocks, own);
  }
  return 1;
}
