// Value ranges of three-component arrays, computed in compiled loops exactly
// as vtkDataArray::GetRange and GetFiniteRange compute them on an array
// without cached values: the running bounds of one thread, their merge, the
// pass over finite values only, and the cached-range entries that make the
// array answer range queries without a pass of its own.

#ifndef DilatrixValueRanges_h
#define DilatrixValueRanges_h

#include <vtkAOSDataArrayTemplate.h>
#include <vtkDataArrayRange.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSetGet.h>
#include <vtkTypeTraits.h>

#include <cmath>
#include <limits>

class vtkDataArray;
class vtkInformation;
class vtkInformationInformationVectorKey;

namespace dilatrix
{

/// Ranges of a three-component array, each a [min, max] pair.
struct ValueRanges
{
  double Component[3][2];       // as GetRange(c)
  double Norm[2];               // as GetRange(-1)
  double FiniteComponent[3][2]; // as GetFiniteRange(c)
  double FiniteNorm[2];         // as GetFiniteRange(-1)
};

/**
 * Store `componentRanges` under `perComponentKey` of `info` (one
 * COMPONENT_RANGE per component), where vtkDataArray keeps its cached
 * ranges.
 */
void StoreComponentRanges(vtkInformation* info, vtkInformationInformationVectorKey* perComponentKey,
  const double (&componentRanges)[3][2], int numberOfComponents);

/**
 * Store `ranges`, computed from the values `array` holds now, as its
 * cached ranges: GetRange and GetFiniteRange, per component and of the
 * norm, then answer from them until the array is modified.
 */
void StoreRanges(vtkDataArray* array, const ValueRanges& ranges);

/// The type VTK's own range computation tracks component bounds in: the
/// value type for the arrays its dispatcher covers (AOS), double for the
/// rest, which it reads through the generic double interface.
template <typename ArrayT>
struct RangeType
{
  using Type = double;
};
template <typename T>
struct RangeType<vtkAOSDataArrayTemplate<T>>
{
  using Type = T;
};

template <typename T>
inline bool IsInfinite(T value)
{
  if constexpr (std::numeric_limits<T>::has_infinity)
  {
    return std::isinf(value);
  }
  else
  {
    (void)value;
    return false;
  }
}

/// Running bounds of one thread: component bounds in R, norms as squared
/// sums in double, as VTK's range code keeps them.
template <typename R>
struct PartialRanges
{
  R Min[3], Max[3];
  double NormMin, NormMax;

  PartialRanges()
  {
    for (int c = 0; c < 3; ++c)
    {
      this->Min[c] = vtkTypeTraits<R>::Max();
      this->Max[c] = vtkTypeTraits<R>::Min();
    }
    this->NormMin = vtkTypeTraits<double>::Max();
    this->NormMax = vtkTypeTraits<double>::Min();
  }
};

// The comparisons are written so that a NaN on the right never replaces the
// running value, as in std::min / std::max and vtkMathUtilities::UpdateRange.
template <typename V>
inline void KeepMin(V& running, V value)
{
  running = value < running ? value : running;
}
template <typename V>
inline void KeepMax(V& running, V value)
{
  running = running < value ? value : running;
}

/// Merge of the threads' bounds, in the threads' order.
template <typename R>
void Merge(PartialRanges<R>& into, const PartialRanges<R>& r)
{
  for (int c = 0; c < 3; ++c)
  {
    KeepMin(into.Min[c], r.Min[c]);
    KeepMax(into.Max[c], r.Max[c]);
  }
  KeepMin(into.NormMin, r.NormMin);
  KeepMax(into.NormMax, r.NormMax);
}

/// The running bounds of one chunk of a sweep, in scalars of their own,
/// which the compiler keeps in registers (the arrays of PartialRanges it
/// would keep in memory), taken from and given back to a thread's
/// PartialRanges.
template <typename R>
struct ChunkBounds
{
  R Min0, Min1, Min2, Max0, Max1, Max2;
  double NormMin, NormMax;

  explicit ChunkBounds(const PartialRanges<R>& r)
    : Min0(r.Min[0])
    , Min1(r.Min[1])
    , Min2(r.Min[2])
    , Max0(r.Max[0])
    , Max1(r.Max[1])
    , Max2(r.Max[2])
    , NormMin(r.NormMin)
    , NormMax(r.NormMax)
  {
  }

  /// One tuple, and its squared norm. Always inlined: called out of line,
  /// the bounds would live in memory (measured: a sequential warp of 4e6
  /// double points 13.7 ms inline, 17.5 ms not).
  VTK_ALWAYS_INLINE void Add(R x, R y, R z, double squaredSum)
  {
    KeepMin(this->Min0, x);
    KeepMax(this->Max0, x);
    KeepMin(this->Min1, y);
    KeepMax(this->Max1, y);
    KeepMin(this->Min2, z);
    KeepMax(this->Max2, z);
    KeepMin(this->NormMin, squaredSum);
    KeepMax(this->NormMax, squaredSum);
  }

  void StoreInto(PartialRanges<R>& r) const
  {
    r.Min[0] = this->Min0;
    r.Min[1] = this->Min1;
    r.Min[2] = this->Min2;
    r.Max[0] = this->Max0;
    r.Max[1] = this->Max1;
    r.Max[2] = this->Max2;
    r.NormMin = this->NormMin;
    r.NormMax = this->NormMax;
  }
};

/// The squared norm of a tuple, summed in the order VTK sums it.
inline double SquaredSum(double x, double y, double z)
{
  double sum = 0.0;
  sum += x * x;
  sum += y * y;
  sum += z * z;
  return sum;
}

/// An array's bounds over its finite values only, for the rare array
/// whose bounds over all values show an infinity.
template <typename ArrayT>
struct FiniteRangesFunctor
{
  using T = vtk::GetAPIType<ArrayT>;
  using R = typename RangeType<ArrayT>::Type;
  ArrayT* In;
  vtkSMPThreadLocal<PartialRanges<R>> Local;
  PartialRanges<R> Result;

  explicit FiniteRangesFunctor(ArrayT* in)
    : In(in)
  {
  }

  void Initialize() { this->Local.Local() = PartialRanges<R>(); }

  void operator()(vtkIdType begin, vtkIdType end)
  {
    PartialRanges<R> r = this->Local.Local();
    for (const auto tuple : vtk::DataArrayTupleRange<3>(this->In, begin, end))
    {
      double asDouble[3];
      for (int c = 0; c < 3; ++c)
      {
        const T stored = tuple[c];
        const R value = static_cast<R>(stored);
        asDouble[c] = static_cast<double>(stored);
        if (!IsInfinite(value))
        {
          KeepMin(r.Min[c], value);
          KeepMax(r.Max[c], value);
        }
      }
      const double squaredSum = SquaredSum(asDouble[0], asDouble[1], asDouble[2]);
      if (!std::isinf(squaredSum))
      {
        KeepMin(r.NormMin, squaredSum);
        KeepMax(r.NormMax, squaredSum);
      }
    }
    this->Local.Local() = r;
  }

  void Reduce()
  {
    for (const PartialRanges<R>& r : this->Local)
    {
      Merge(this->Result, r);
    }
  }
};

/// Whether bounds over all values show an infinity, in a component or in
/// the norm (an infinite component or a squared sum that overflows).
template <typename R>
bool ShowsInfinity(const PartialRanges<R>& r)
{
  bool infinite = std::isinf(r.NormMax);
  for (int c = 0; c < 3; ++c)
  {
    infinite = infinite || IsInfinite(r.Min[c]) || IsInfinite(r.Max[c]);
  }
  return infinite;
}

/// Store the component bounds and the norms (square roots of the squared
/// sums) into the caller's range pairs.
template <typename R>
void CopyBounds(const PartialRanges<R>& r, double (&component)[3][2], double (&norm)[2])
{
  for (int c = 0; c < 3; ++c)
  {
    component[c][0] = static_cast<double>(r.Min[c]);
    component[c][1] = static_cast<double>(r.Max[c]);
  }
  norm[0] = std::sqrt(r.NormMin);
  norm[1] = std::sqrt(r.NormMax);
}

} // namespace dilatrix

#endif
