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

/// Running ranges of one thread. Component ranges are kept in R and norms
/// as squared sums in double, as VTK's range code does.
template <typename R>
struct PartialRanges
{
  R Min[3], Max[3], FiniteMin[3], FiniteMax[3];
  double NormMin, NormMax, FiniteNormMin, FiniteNormMax;

  PartialRanges()
  {
    for (int c = 0; c < 3; ++c)
    {
      this->Min[c] = this->FiniteMin[c] = vtkTypeTraits<R>::Max();
      this->Max[c] = this->FiniteMax[c] = vtkTypeTraits<R>::Min();
    }
    this->NormMin = this->FiniteNormMin = vtkTypeTraits<double>::Max();
    this->NormMax = this->FiniteNormMax = vtkTypeTraits<double>::Min();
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

/// Product plus the input's ranges, in one sweep.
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
    PartialRanges<R> r = this->Local.Local();
    const double factor = this->Factor;
    for (vtkIdType t = begin; t < end; ++t)
    {
      double squaredSum = 0.0;
      for (int c = 0; c < 3; ++c)
      {
        const T stored = this->In.Get(t, c);
        const R value = static_cast<R>(stored);
        const double asDouble = static_cast<double>(stored);
        this->Out.Set(t, c, ConvertProduct<T>(asDouble * factor));
        KeepMin(r.Min[c], value);
        KeepMax(r.Max[c], value);
        if (!IsInfinite(value))
        {
          KeepMin(r.FiniteMin[c], value);
          KeepMax(r.FiniteMax[c], value);
        }
        squaredSum += asDouble * asDouble;
      }
      KeepMin(r.NormMin, squaredSum);
      KeepMax(r.NormMax, squaredSum);
      if (!std::isinf(squaredSum))
      {
        KeepMin(r.FiniteNormMin, squaredSum);
        KeepMax(r.FiniteNormMax, squaredSum);
      }
    }
    this->Local.Local() = r;
  }

  void Reduce()
  {
    for (const PartialRanges<R>& r : this->Local)
    {
      for (int c = 0; c < 3; ++c)
      {
        KeepMin(this->Result.Min[c], r.Min[c]);
        KeepMax(this->Result.Max[c], r.Max[c]);
        KeepMin(this->Result.FiniteMin[c], r.FiniteMin[c]);
        KeepMax(this->Result.FiniteMax[c], r.FiniteMax[c]);
      }
      KeepMin(this->Result.NormMin, r.NormMin);
      KeepMax(this->Result.NormMax, r.NormMax);
      KeepMin(this->Result.FiniteNormMin, r.FiniteNormMin);
      KeepMax(this->Result.FiniteNormMax, r.FiniteNormMax);
    }
  }

  void CopyTo(InputRanges& ranges) const
  {
    const PartialRanges<R>& r = this->Result;
    for (int c = 0; c < 3; ++c)
    {
      ranges.Component[c][0] = static_cast<double>(r.Min[c]);
      ranges.Component[c][1] = static_cast<double>(r.Max[c]);
      ranges.FiniteComponent[c][0] = static_cast<double>(r.FiniteMin[c]);
      ranges.FiniteComponent[c][1] = static_cast<double>(r.FiniteMax[c]);
    }
    ranges.Norm[0] = std::sqrt(r.NormMin);
    ranges.Norm[1] = std::sqrt(r.NormMax);
    ranges.FiniteNorm[0] = std::sqrt(r.FiniteNormMin);
    ranges.FiniteNorm[1] = std::sqrt(r.FiniteNormMax);
  }
};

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
      vtkSMPTools::For(0, numberOfTuples, functor);
      functor.CopyTo(*ranges);
    }
    else
    {
      vtkSMPTools::For(0, numberOfTuples, ProductFunctor<T, Layout>{ in, out, factor });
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
