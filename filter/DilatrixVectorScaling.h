// The data pass of vtkDilatrixFilter: writes input * factor into a prepared
// output array and, in the same sweep, computes those value ranges of the
// input that are not cached yet.

#ifndef DilatrixVectorScaling_h
#define DilatrixVectorScaling_h

#include "DilatrixValueRanges.h"

class vtkDataArray;

namespace dilatrix
{


/**
 * Write `input * factor` into `output`, which must have the same concrete
 * type, 3 components and the same number of tuples. Each product is formed
 * in double, as the array's double-valued tuple writer does. For the array
 * types of CompiledArrays it is converted to the value type in compiled
 * code: for integer types a NaN becomes 0 and values beyond the type's
 * limits saturate, where a plain conversion would be undefined. Any other
 * array gets the products through its own double-valued tuple writer, on
 * the calling thread, saturated first only where that writer's conversion
 * would be undefined.
 *
 * When `ranges` is given and the array type is compiled, the input's
 * ranges are computed in the same sweep, exactly as vtkDataArray::GetRange
 * and GetFiniteRange compute them on a non-empty array without cached
 * values, and stored there; AOS float and double arrays are swept several
 * tuples at a time (SweepPackedTuples). Only an input holding infinities costs a
 * second, read-only pass for its finite ranges. Returns whether it computed
 * them (the products are written all the same); when not, the caller asks
 * the array itself.
 */
bool ScaleVectors(vtkDataArray* input, vtkDataArray* output, double factor, ValueRanges* ranges);

} // namespace dilatrix

#endif
