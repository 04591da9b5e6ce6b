// The product sweep over the contiguous values of AOS float and double
// arrays, several tuples at a time in SIMD registers: the products and the
// running bounds of one chunk of tuples, bit for bit those of the per-tuple
// sweep of ProductAndRangesFunctor.
//
// The per-tuple sweep converts, multiplies, compares and sums one value at
// a time; for float that is about 48 instructions a tuple, so the pass is
// bound by the processor rather than by memory. Here the interleaved x, y,
// z values are taken four float or two double tuples at a time: the
// component bounds are kept lane by lane (each lane always holds the same
// component) and merged at the end of the chunk, and the squared norms are
// formed in double from the same converted values the products use.

#ifndef DilatrixPackedSweep_h
#define DilatrixPackedSweep_h

#include "DilatrixValueRanges.h"

#include <vtkType.h>

namespace dilatrix
{

/// The registers the sweep takes its tuples in.
enum class SweepLanes
{
  None, // one tuple at a time
  SSE2, // four float or two double tuples, 128-bit (x86-64 baseline)
  AVX2, // eight float or four double tuples, 256-bit
};

/// The widest lanes this processor and build offer.
SweepLanes WidestSweepLanes();

/// Whether `lanes` can run here.
bool SweepLanesAvailable(SweepLanes lanes);

/**
 * Write `in[i] * factor`, formed in double and converted back as
 * static_cast does, for the `3 * tuples` values from `in` to `out`, and
 * fold the tuples' component bounds and squared norms into `bounds`
 * exactly as ChunkBounds::Add, called on each tuple in order, would: with
 * NaN never taken as a bound, and between a 0.0 and a -0.0 the one that
 * comes first. `in` and `out` must not overlap. `lanes` chooses
 * the registers (every choice gives the same bits); one this processor
 * lacks falls back to one tuple at a time.
 */
void SweepPackedTuples(const float* in, float* out, vtkIdType tuples, double factor,
  ChunkBounds<float>& bounds, SweepLanes lanes = WidestSweepLanes());

/// The same for double values.
void SweepPackedTuples(const double* in, double* out, vtkIdType tuples, double factor,
  ChunkBounds<double>& bounds, SweepLanes lanes = WidestSweepLanes());

} // namespace dilatrix

#endif
