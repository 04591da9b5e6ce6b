// The points an arrow stands on: an even sample of a model's points, one
// in each occupied cube of a grid whose spacing is searched so that about
// a given number of cubes hold a point. On several processes each chooses
// among its own points on one grid shared by all, the counts of occupied
// cubes summed over them at every step of the search.

#ifndef DilatrixEvenSample_h
#define DilatrixEvenSample_h

#include <vtkType.h>

#include <functional>
#include <vector>

namespace dilatrix
{

/// The number of occupied cubes over every process, given this process's
/// own count; called the same number of times on every process.
using CubeCountTotal = std::function<vtkIdType(vtkIdType)>;

/// The cube grid's spacing search: its steps, and the range it bisects in
/// log scale, as fractions of the model's diagonal (a millionth, more cubes
/// than any target; a little more than the diagonal, one cube).
constexpr int SpacingSearchSteps = 40;
constexpr double SmallestSpacingShare = 1e-6;
constexpr double LargestSpacingShare = 1.01;

/// Bits of each cube index in a cube's key, per axis.
constexpr int CubeIndexBits = 20;

/**
 * Indices, ascending, of the points of `xyz` (x, y, z of each point in
 * turn) spread evenly over them: the point nearest the centre of each
 * occupied cube of a grid from `lower`, ties going to the lower index, its
 * spacing the smallest at which `total` counts at most `target` occupied
 * cubes among every `stride`-th point. `diagonal` is the length of the
 * bounds' diagonal (1 is used where it is not positive). Every process
 * must call it with the same `target`, `lower`, `diagonal` and `stride`.
 */
std::vector<vtkIdType> EvenPoints(const std::vector<double>& xyz, vtkIdType target,
  const double lower[3], double diagonal, vtkIdType stride, const CubeCountTotal& total);

}

#endif
