// The data pass of vtkDilatrixModeArrows: the points a mark array picks
// out of a data set, or of each data set of a composite one, gathered into
// one set of points with the tuples of two point arrays there.

#ifndef DilatrixMarkedPoints_h
#define DilatrixMarkedPoints_h

class vtkDataObject;
class vtkPolyData;

namespace dilatrix
{

/**
 * Fill `output`, freshly initialised, with the points of `data` whose
 * point array `markName` holds a value of at least 0 (not NaN), and, on
 * them, copies of the tuples of the point arrays `vectorsName` and
 * `markName`, added to its point data under those names and in that order;
 * no cells, no active attributes.
 *
 * `data` is a data set or a composite data set, whose non-empty leaves are
 * taken in the order of its default iterator; within one, the points go in
 * index order. A leaf takes part when it has points and carries both
 * arrays, the mark with one component, each with a tuple per point, and
 * the vectors with as many components as in the first leaf that took part.
 * Where no leaf takes part `output` is left as it is, without points or
 * arrays; where some do but mark no point, it gets empty points and arrays.
 *
 * The mark is read in one pass. The output's points and arrays keep the
 * leaves' value types (coordinates of data sets without explicit points
 * are double), or become double where the leaves' types differ. Returns
 * the number of leaves that took part.
 */
int GatherMarkedPoints(vtkDataObject* data, const char* vectorsName, const char* markName,
  vtkPolyData* output);

} // namespace dilatrix

#endif
