// The array the filter writes its product into: of the selected array's
// own class, answering every range query with the envelope it stores.

#ifndef DilatrixProductArray_h
#define DilatrixProductArray_h

class vtkDataArray;

namespace dilatrix
{

/**
 * A new, empty array of exactly the class of `selected`. For VTK's value
 * arrays (the typed AOS arrays such as vtkDoubleArray and vtkIdTypeArray,
 * vtkTypeFloat32Array and its kin, vtkAOSDataArrayTemplate<T> and
 * vtkSOADataArrayTemplate<T>, every value type) it is a
 * vtkDilatrixEnvelopeArray of that class, whose range computations answer
 * with the ranges stored in its information keys, also where
 * vtkFieldData::GetRange asks. Any other class is made with `selected`'s
 * NewInstance; its ranges are then answered from the keys by
 * vtkDataArray::GetRange only. The caller owns the reference.
 */
vtkDataArray* NewProductArray(vtkDataArray* selected);

} // namespace dilatrix

#endif
