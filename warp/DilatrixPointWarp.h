// The data pass of vtkDilatrixWarpVector: each point moved along its vector
// times a factor, written into a prepared points array.

#ifndef DilatrixPointWarp_h
#define DilatrixPointWarp_h

class vtkDataArray;

namespace dilatrix
{
struct ValueRanges;
}

namespace dilatrix
{

/**
 * Write `points + factor * vectors` into `output`, a float or double array
 * in VTK's AOS layout with 3 components and as many tuples as `points`.
 * Each coordinate is formed in double, `double(x) + factor * double(v)`,
 * and converted to the output's value type, which is how vtkWarpVector
 * forms it.
 *
 * Serves `points` and `vectors` of value type float or double, each in the
 * AOS or SOA layout, with 3 components and at least as many vector tuples
 * as points; the loop is split among vtkSMPTools' threads. Returns false,
 * writing nothing, for any other arrays: the caller then warps them as
 * vtkWarpVector does.
 *
 * The same sweep computes the output's ranges into `ranges`, exactly as
 * vtkDataArray::GetRange and GetFiniteRange compute them (only an output
 * holding infinities costs a second, read-only pass for the finite ones).
 */
bool WarpPoints(
  vtkDataArray* points, vtkDataArray* vectors, double factor, vtkDataArray* output, ValueRanges& ranges);

} // namespace dilatrix

#endif
