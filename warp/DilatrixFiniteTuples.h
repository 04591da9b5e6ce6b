// The data pass of vtkDilatrixFiniteValues: an array's tuples that hold a
// NaN or an infinity set to zero, in a copy.

#ifndef DilatrixFiniteTuples_h
#define DilatrixFiniteTuples_h

#include <vtkSmartPointer.h>

class vtkDataArray;

namespace dilatrix
{

/**
 * A copy of `values` (vtkDataArray::NewInstance and DeepCopy: the same
 * class, name and components) whose tuples that hold a NaN or an infinity
 * in any component are zero in every component, the others the same bit
 * for bit; null when `values` has no such tuple, so that the caller keeps
 * the array itself. Integer arrays, which hold neither, are never copied.
 * The values are read on the array's own value type, float or double, in
 * one pass where they are all finite.
 */
vtkSmartPointer<vtkDataArray> FiniteCopy(vtkDataArray* values);

} // namespace dilatrix

#endif
