// The search runs in double precision step by step as the animation tool's
// numpy form of it did, so that the same points are chosen bit for bit:
// the same floor of the same quotients, the same keys, the same order of
// the squared offsets' terms, the same libm log and exp.

#include "DilatrixEvenSample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace dilatrix
{
namespace
{

/// A double floored and converted to a 64-bit integer as numpy's astype
/// converts it on this processor: values out of range, infinities and NaN
/// become the smallest integer.
std::int64_t FlooredIndex(double value)
{
  const double floored = std::floor(value);
  constexpr double Limit = 9223372036854775808.0;
  if (!(floored >= -Limit && floored < Limit))
  {
    return INT64_MIN;
  }
  return static_cast<std::int64_t>(floored);
}

/// The cube of point `i` of `xyz`, each index clipped to the key's bits.
void CubeOf(const std::vector<double>& xyz, std::size_t i, const double lower[3], double spacing,
  std::int64_t cube[3])
{
  constexpr std::int64_t Largest = (std::int64_t(1) << CubeIndexBits) - 1;
  for (int axis = 0; axis < 3; ++axis)
  {
    const std::int64_t index = FlooredIndex((xyz[3 * i + axis] - lower[axis]) / spacing);
    cube[axis] = std::min(std::max(index, std::int64_t(0)), Largest);
  }
}

std::int64_t KeyOf(const std::int64_t cube[3])
{
  return (cube[0] << (2 * CubeIndexBits)) | (cube[1] << CubeIndexBits) | cube[2];
}

/// The number of distinct cubes holding every `stride`-th point.
vtkIdType OccupiedCubes(const std::vector<double>& xyz, vtkIdType stride, const double lower[3],
  double spacing)
{
  const std::size_t count = xyz.size() / 3;
  std::vector<std::int64_t> keys;
  keys.reserve(count / static_cast<std::size_t>(stride) + 1);
  for (std::size_t i = 0; i < count; i += static_cast<std::size_t>(stride))
  {
    std::int64_t cube[3];
    CubeOf(xyz, i, lower, spacing, cube);
    keys.push_back(KeyOf(cube));
  }
  std::sort(keys.begin(), keys.end());
  return static_cast<vtkIdType>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

/// numpy's order of doubles: NaN after every number.
bool SortsBefore(double a, double b)
{
  return std::isnan(b) ? !std::isnan(a) : a < b;
}

}

std::vector<vtkIdType> EvenPoints(const std::vector<double>& xyz, vtkIdType target,
  const double lower[3], double diagonal, vtkIdType stride, const CubeCountTotal& total)
{
  stride = std::max<vtkIdType>(stride, 1);
  const std::size_t count = xyz.size() / 3;
  const double size = diagonal > 0 ? diagonal : 1.0;
  double low = std::log(size * SmallestSpacingShare);
  double high = std::log(size * LargestSpacingShare);
  for (int step = 0; step < SpacingSearchSteps; ++step)
  {
    const double middle = 0.5 * (low + high);
    const vtkIdType mine = count ? OccupiedCubes(xyz, stride, lower, std::exp(middle)) : 0;
    if ((total ? total(mine) : mine) > target)
    {
      low = middle;
    }
    else
    {
      high = middle;
    }
  }
  const double spacing = std::exp(high);
  if (!count)
  {
    return {};
  }

  std::vector<std::int64_t> keys(count);
  std::vector<double> squared(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    std::int64_t cube[3];
    CubeOf(xyz, i, lower, spacing, cube);
    keys[i] = KeyOf(cube);
    double offset[3];
    for (int axis = 0; axis < 3; ++axis)
    {
      offset[axis] =
        xyz[3 * i + axis] - (lower[axis] + (static_cast<double>(cube[axis]) + 0.5) * spacing);
    }
    squared[i] = (offset[0] * offset[0] + offset[1] * offset[1]) + offset[2] * offset[2];
  }
  // By cube, then by distance from its centre, then by index: the first
  // of each cube is the point chosen in it.
  std::vector<vtkIdType> order(count);
  std::iota(order.begin(), order.end(), vtkIdType(0));
  std::sort(order.begin(), order.end(),
    [&](vtkIdType a, vtkIdType b)
    {
      if (keys[a] != keys[b])
      {
        return keys[a] < keys[b];
      }
      if (SortsBefore(squared[a], squared[b]) || SortsBefore(squared[b], squared[a]))
      {
        return SortsBefore(squared[a], squared[b]);
      }
      return a < b;
    });
  std::vector<vtkIdType> chosen;
  for (std::size_t i = 0; i < count; ++i)
  {
    if (i == 0 || keys[order[i]] != keys[order[i - 1]])
    {
      chosen.push_back(order[i]);
    }
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}
