#include "DilatrixVectorScaling.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkArrayDispatch.h>
#include <vtkDataArray.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkTypeList.h>
#include <vtkTypeTraits.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace dilatrix
{
namespace
{

// VTK's default dispatch list holds the AOS arrays only; SOA inputs (as
// some readers produce) get the compiled pass too.
using SOAArrays = vtkTypeList::Unique<vtkTypeList::Create<vtkSOADataArrayTemplate<char>,
  vtkSOADataArrayTemplate<double>, vtkSOADataArrayTemplate<float>, vtkSOADataArrayTemplate<int>,
  vtkSOADataArrayTemplate<long>, vtkSOADataArrayTemplate<long long>,
  vtkSOADataArrayTemplate<short>, vtkSOADataArrayTemplate<signed char>,
  vtkSOADataArrayTemplate<unsigned char>, vtkSOADataArrayTemplate<unsigned int>,
  vtkSOADataArrayTemplate<unsigned long>, vtkSOADataArrayTemplate<unsigned long long>,
  vtkSOADataArrayTemplate<unsigned short>>>::Result;
using ScaledArrays = vtkTypeList::Append<vtkArrayDispatch::Arrays, SOAArrays>::Result;

/// The product `value * factor`, formed in double, in the value type T.
/// Floating types convert as static_cast does; integer types saturate and
/// map NaN to 0, where static_cast would be undefined.
template <typename T>
inline T ConvertProduct(double product)
{
  if constexpr (std::is_floating_point<T>::value)
  {
    return static_cast<T>(product);
  }
  else
  {
    constexpr double low = static_cast<double>(std::numeric_limits<T>::lowest());
    // For 64-bit types this rounds up to 2^N, which is itself out of range,
    // so the comparison below must be >=.
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    if (std::isnan(product))
    {
      return T(0);
    }
    if (product <= low)
    {
      return std::numeric_limits<T>::lowest();
    }
    if (product >= high)
    {
      return std::numeric_limits<T>::max();
    }
    return static_cast<T>(product);
  }
}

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

/// Tuple access to an AOS array through its raw buffer.
template <typename T>
struct AOSLayout
{
  T* Values;
  explicit AOSLayout(vtkAOSDataArrayTemplate<T>* array)
    : Values(array->GetPointer(0))
  {
  }
  T Get(vtkIdType tuple, int comp) const { return this->Values[3 * tuple + comp]; }
  void Set(vtkIdType tuple, int comp, T value) const { this->Values[3 * tuple + comp] = value; }
};

/// Tuple access to an SOA array. Such an array may keep its values in one
/// interleaved buffer until it is given per-component buffers, so access
/// goes through its inline typed accessors, which know the layout.
template <typename T>
struct SOALayout
{
  vtkSOADataArrayTemplate<T>* Array;
  explicit SOALayout(vtkSOADataArrayTemplate<T>* array)
    : Array(array)
  {
  }
  T Get(vtkIdType tuple, int comp) const { return this->Array->GetTypedComponent(tuple, comp); }
  void Set(vtkIdType tuple, int comp, T value) const
  {
    this->Array->SetTypedComponent(tuple, comp, value);
  }
};

template <typename ArrayT>
struct LayoutOf;
// Range is the type VTK's own range computation tracks component bounds in:
// the value type for the arrays its dispatcher covers (AOS), double for the
// rest, which it reads through the generic double interface.
template <typename T>
struct LayoutOf<vtkAOSDataArrayTemplate<T>>
{
  using Type = AOSLayout<T>;
  using Range = T;
};
template <typename T>
struct LayoutOf<vtkSOADataArrayTemplate<T>>
{
  using Type = SOALayout<T>;
  using Range = double;
};

/// Plain product, no ranges.
template <typename T, typename Layout>
struct ProductFunctor
{
  Layout In;
  Layout Out;
  double Factor;

  void operator()(vtkIdType begin, vtkIdType end) const
  {
    const double factor = this->Factor;
    for (vtkIdType t = begin; t < end; ++t)
    {
      for (int c = 0; c < 3; ++c)
      {
        this->Out.Set(t, c, ConvertProduct<T>(static_cast<double>(this->In.Get(t, c)) * factor));
      }
    }
  }
};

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

/// The squared norm of a tuple, summed in the order VTK sums it.
inline double SquaredSum(double x, double y, double z)
{
  double sum = 0.0;
  sum += x * x;
  sum += y * y;
  sum += z * z;
  return sum;
}

/// Product plus the input's bounds over all values, in one sweep.
///
/// Only the bounds over all values are kept here. Those over the finite
/// values differ from them only when an infinity is present, and then an
/// infinity is itself one of the bounds, so the sweep's result tells when a
/// separate finite pass (FiniteRangesFunctor) is needed; ordinary data pays
/// for one comparison pair per value instead of two.
template <typename T, typename R, typename Layout>
struct ProductAndRangesFunctor
{
  Layout In;
  Layout Out;
  double Factor;
  vtkSMPThreadLocal<PartialRanges<R>> Local;
  PartialRanges<R> Result;

  ProductAndRangesFunctor(const Layout& in, const Layout& out, double factor)
    : In(in)
    , Out(out)
    , Factor(factor)
  {
  }

  void Initialize() { this->Local.Local() = PartialRanges<R>(); }

  void operator()(vtkIdType begin, vtkIdType end)
  {
    // The bounds live in named locals rather than in the arrays of
    // PartialRanges, so the compiler keeps them in registers.
    PartialRanges<R>& local = this->Local.Local();
    R min0 = local.Min[0], min1 = local.Min[1], min2 = local.Min[2];
    R max0 = local.Max[0], max1 = local.Max[1], max2 = local.Max[2];
    double normMin = local.NormMin, normMax = local.NormMax;
    const double factor = this->Factor;
    for (vtkIdType t = begin; t < end; ++t)
    {
      const T x = this->In.Get(t, 0);
      const T y = this->In.Get(t, 1);
      const T z = this->In.Get(t, 2);
      const double dx = static_cast<double>(x);
      const double dy = static_cast<double>(y);
      const double dz = static_cast<double>(z);
      this->Out.Set(t, 0, ConvertProduct<T>(dx * factor));
      this->Out.Set(t, 1, ConvertProduct<T>(dy * factor));
      this->Out.Set(t, 2, ConvertProduct<T>(dz * factor));
      KeepMin(min0, static_cast<R>(x));
      KeepMax(max0, static_cast<R>(x));
      KeepMin(min1, static_cast<R>(y));
      KeepMax(max1, static_cast<R>(y));
      KeepMin(min2, static_cast<R>(z));
      KeepMax(max2, static_cast<R>(z));
      const double squaredSum = SquaredSum(dx, dy, dz);
      KeepMin(normMin, squaredSum);
      KeepMax(normMax, squaredSum);
    }
    local.Min[0] = min0;
    local.Min[1] = min1;
    local.Min[2] = min2;
    local.Max[0] = max0;
    local.Max[1] = max1;
    local.Max[2] = max2;
    local.NormMin = normMin;
    local.NormMax = normMax;
  }

  void Reduce()
  {
    for (const PartialRanges<R>& r : this->Local)
    {
      Merge(this->Result, r);
    }
  }
};

/// The input's bounds over its finite values only, for the rare input
/// whose bounds over all values show an infinity.
template <typename T, typename R, typename Layout>
struct FiniteRangesFunctor
{
  Layout In;
  vtkSMPThreadLocal<PartialRanges<R>> Local;
  PartialRanges<R> Result;

  explicit FiniteRangesFunctor(const Layout& in)
    : In(in)
  {
  }

  void Initialize() { this->Local.Local() = PartialRanges<R>(); }

  void operator()(vtkIdType begin, vtkIdType end)
  {
    PartialRanges<R> r = this->Local.Local();
    for (vtkIdType t = begin; t < end; ++t)
    {
      double asDouble[3];
      for (int c = 0; c < 3; ++c)
      {
        const T stored = this->In.Get(t, c);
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

/// Inputs shorter than this are swept on the calling thread. VTK 9.2's
/// STDThread backend starts a fresh pool of threads in every For, which
/// costs about a millisecond: as much as sweeping this many tuples alone.
constexpr vtkIdType SerialSweepTuples = vtkIdType(1) << 17;

/// The grain for vtkSMPTools::For over `numberOfTuples`: the whole range
/// (one chunk, no threads) for short inputs, VTK's own choice otherwise.
inline vtkIdType SweepGrain(vtkIdType numberOfTuples)
{
  return numberOfTuples < SerialSweepTuples ? numberOfTuples : 0;
}

struct ScaleWorker
{
  bool Handled = false;

  template <typename ArrayT>
  void operator()(ArrayT* input, vtkDataArray* output, double factor, InputRanges* ranges)
  {
    using T = typename ArrayT::ValueType;
    using Layout = typename LayoutOf<ArrayT>::Type;
    using R = typename LayoutOf<ArrayT>::Range;
    ArrayT* typedOutput = vtkArrayDownCast<ArrayT>(output);
    if (!typedOutput)
    {
      return;
    }
    const vtkIdType numberOfTuples = input->GetNumberOfTuples();
    const Layout in(input);
    const Layout out(typedOutput);
    if (ranges)
    {
      ProductAndRangesFunctor<T, R, Layout> functor(in, out, factor);
      vtkSMPTools::For(0, numberOfTuples, SweepGrain(numberOfTuples), functor);
      CopyBounds(functor.Result, ranges->Component, ranges->Norm);
      if (ShowsInfinity(functor.Result))
      {
        FiniteRangesFunctor<T, R, Layout> finite(in);
        vtkSMPTools::For(0, numberOfTuples, SweepGrain(numberOfTuples), finite);
        CopyBounds(finite.Result, ranges->FiniteComponent, ranges->FiniteNorm);
      }
      else
      {
        // Without infinities the finite values are all the values.
        CopyBounds(functor.Result, ranges->FiniteComponent, ranges->FiniteNorm);
      }
    }
    else
    {
      vtkSMPTools::For(
        0, numberOfTuples, SweepGrain(numberOfTuples), ProductFunctor<T, Layout>{ in, out, factor });
    }
    this->Handled = true;
  }
};

/// Per-tuple pass through the virtual double interface, for array types the
/// dispatcher does not cover.
void ScaleThroughDoubles(vtkDataArray* input, vtkDataArray* output, double factor)
{
  const int type = output->GetDataType();
  const bool integral = type != VTK_FLOAT && type != VTK_DOUBLE;
  double low = output->GetDataTypeMin();
  double high = output->GetDataTypeMax();
  if (integral && output->GetDataTypeSize() == 8)
  {
    // 2^63 and 2^64 are not representable in the 64-bit types.
    high = std::nextafter(high, 0.0);
  }
  double tuple[3];
  const vtkIdType numberOfTuples = input->GetNumberOfTuples();
  for (vtkIdType t = 0; t < numberOfTuples; ++t)
  {
    input->GetTuple(t, tuple);
    for (double& value : tuple)
    {
      value *= factor;
      if (integral)
      {
        value = std::isnan(value) ? 0.0 : (value < low ? low : (value > high ? high : value));
      }
    }
    output->SetTuple(t, tuple);
  }
}

} // namespace

bool ScaleVectors(vtkDataArray* input, vtkDataArray* output, double factor, InputRanges* ranges)
{
  ScaleWorker worker;
  if (vtkArrayDispatch::DispatchByArray<ScaledArrays>::Execute(
        input, worker, output, factor, ranges) &&
    worker.Handled)
  {
    return true;
  }
  ScaleThroughDoubles(input, output, factor);
  return false;
}

} // namespace dilatrix
