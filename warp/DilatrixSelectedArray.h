// The array a filter of the warp library was told to process, by name, as
// ParaView's array selection properties tell it (SetInputArrayToProcess
// with a field name). The filters look it up in each data set of a
// composite input themselves, which vtkAlgorithm::GetInputArrayToProcess
// cannot do.

#ifndef DilatrixSelectedArray_h
#define DilatrixSelectedArray_h

#include <vtkAlgorithm.h>
#include <vtkDataObject.h>
#include <vtkInformation.h>

namespace dilatrix
{

/**
 * The name of the array `algorithm` is to process at `index`; null when
 * none is selected by name (nothing selected, or an attribute type).
 */
inline const char* SelectedArrayName(vtkAlgorithm* algorithm, int index)
{
  vtkInformation* selection = algorithm->GetInputArrayInformation(index);
  if (!selection || !selection->Has(vtkDataObject::FIELD_NAME()))
  {
    return nullptr;
  }
  const char* name = selection->Get(vtkDataObject::FIELD_NAME());
  return name && *name ? name : nullptr;
}

} // namespace dilatrix

#endif
