/*
 * Turns the run-time class of an array into a compile-time template argument, so that the product
 * array can be an envelope around that same class. Lists of classes are carried as types, and the
 * selected array's typeid is compared with each entry in turn until one matches. NewProductArray
 * tries four such lists and falls back to the array's own NewInstance when none holds the class.
 */
#include "DilatrixProductArray.h"

#include "vtkDilatrixEnvelopeArray.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkCharArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkLongArray.h>
#include <vtkLongLongArray.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkShortArray.h>
#include <vtkSignedCharArray.h>
#include <vtkTypeFloat32Array.h>
#include <vtkTypeFloat64Array.h>
#include <vtkTypeInt16Array.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>
#include <vtkTypeInt8Array.h>
#include <vtkTypeUInt16Array.h>
#include <vtkTypeUInt32Array.h>
#include <vtkTypeUInt64Array.h>
#include <vtkTypeUInt8Array.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnsignedIntArray.h>
#include <vtkUnsignedLongArray.h>
#include <vtkUnsignedLongLongArray.h>
#include <vtkUnsignedShortArray.h>

#include <typeinfo>

namespace dilatrix
{
namespace
{

// An empty tag: passing one by value lets NewEnvelopeArray deduce the classes from its type.
template <class... Classes>
struct ClassList
{
};

// vtkIdType needs no entry, being an alias of one of these integer types.
template <template <class> class Layout>
using LayoutClasses = ClassList<Layout<char>, Layout<signed char>, Layout<unsigned char>,
  Layout<short>, Layout<unsigned short>, Layout<int>, Layout<unsigned int>, Layout<long>,
  Layout<unsigned long>, Layout<long long>, Layout<unsigned long long>, Layout<float>,
  Layout<double>>;

using NamedAOSClasses = ClassList<vtkCharArray, vtkSignedCharArray, vtkUnsignedCharArray,
  vtkShortArray, vtkUnsignedShortArray, vtkIntArray, vtkUnsignedIntArray, vtkLongArray,
  vtkUnsignedLongArray, vtkLongLongArray, vtkUnsignedLongLongArray, vtkIdTypeArray, vtkFloatArray,
  vtkDoubleArray>;

using FixedSizeClasses = ClassList<vtkTypeInt8Array, vtkTypeUInt8Array, vtkTypeInt16Array,
  vtkTypeUInt16Array, vtkTypeInt32Array, vtkTypeUInt32Array, vtkTypeInt64Array,
  vtkTypeUInt64Array, vtkTypeFloat32Array, vtkTypeFloat64Array>;

/// The envelope array of the class in `Classes` that `selected` is an
/// instance of exactly (a subclass of one of them is not), or null.
template <class... Classes>
vtkDataArray* NewEnvelopeArray(vtkDataArray* selected, ClassList<Classes...>)
{
  // Stays null if no class matches. The || fold stops at the first match, so at most one array is
  // created. `selected` must not be null, since typeid would then throw std::bad_typeid.
  vtkDataArray* made = nullptr;
  // typeid, not IsA: vtkTypeFloat32Array is a vtkFloatArray, and the
  // product must be of the selected array's class itself.
  (void)((typeid(*selected) == typeid(Classes) &&
           (made = vtkDilatrixEnvelopeArray<Classes>::New(), true)) ||
    ...);
  return made;
}

} // namespace

//------------------------------------------------------------------------------
vtkDataArray* NewProductArray(vtkDataArray* selected)
{
  // Matches are exact, so the order of the lists affects only the number of comparisons. A
  // vtkTypeFloat32Array fails here and is found in FixedSizeClasses.
  vtkDataArray* made = NewEnvelopeArray(selected, NamedAOSClasses{});
  if (!made)
  {
    made = NewEnvelopeArray(selected, LayoutClasses<vtkSOADataArrayTemplate>{});
  }
  if (!made)
  {
    made = NewEnvelopeArray(selected, FixedSizeClasses{});
  }
  if (!made)
  {
    made = NewEnvelopeArray(selected, LayoutClasses<vtkAOSDataArrayTemplate>{});
  }
  // Reached with null by subclasses of the listed classes too, not only by unrelated ones such as
  // vtkBitArray.
  return made ? made : selected->NewInstance();
}

} // namespace dilatrix
