#include "DilatrixVectorScaling.h"

#include "DilatrixArrayTypes.h"
#include "DilatrixPackedSweep.h"
#include "DilatrixValueRanges.h"

#include <vtkArrayDispatch.h>
#include <vtkDataArray.h>
#include <vtkDataArrayRange.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkTypeTraits.h>

#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>

namespace dilatrix
{
namespace
{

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

/**
 * How the products reach an output array of type ArrayT: converted to the
 * value type by ConvertProduct and stored component by component through
 * the array's tuple range (a plain pointer for AOS arrays, the inline typed
 * accessors for SOA ones).
 */
template <typename ArrayT>
struct TypedWriter
{
  using ValueType = typename ArrayT::ValueType;

  explicit TypedWriter(ArrayT*) {}

  template <typename TupleRef>
  void operator()(TupleRef tuple, double x, double y, double z) const
  {
    tuple[0] = ConvertProduct<ValueType>(x);
    tuple[1] = ConvertProduct<ValueType>(y);
    tuple[2] = ConvertProduct<ValueType>(z);
  }
};

/**
 * How the products reach an array known only as vtkDataArray: through the
 * array's own double-valued tuple writer, which converts them as that array
 * type defines (a vtkBitArray stores any product whose integer part is not
 * zero as 1). Only a product whose conversion in that writer would be
 * undefined, NaN or one beyond the limits of the integer type it converts
 * to (int for a bit array), is first saturated as ConvertProduct does.
 */
struct ArrayOwnWriter
{
  bool Saturate = false;
  double Low = 0.0;
  double High = 0.0;

  explicit ArrayOwnWriter(vtkDataArray* output)
  {
    const int type = output->GetDataType();
    if (type == VTK_BIT)
    {
      this->Saturate = true;
      this->Low = static_cast<double>(INT_MIN);
      this->High = static_cast<double>(INT_MAX);
    }
    else if (type != VTK_FLOAT && type != VTK_DOUBLE)
    {
      this->Saturate = true;
      this->Low = output->GetDataTypeMin();
      this->High = output->GetDataTypeMax();
      if (output->GetDataTypeSize() == 8)
      {
        // 2^63 and 2^64 are beyond the 64-bit types: the largest double
        // below them is the largest that converts.
        this->High = std::nextafter(this->High, 0.0);
      }
    }
  }

  double Convert(double product) const
  {
    if (!this->Saturate)
    {
      return product;
    }
    if (std::isnan(product))
    {
      return 0.0;
    }
    return product < this->Low ? this->Low : (product > this->High ? this->High : product);
  }

  template <typename TupleRef>
  void operator()(TupleRef tuple, double x, double y, double z) const
  {
    const double products[3] = { this->Convert(x), this->Convert(y), this->Convert(z) };
    tuple.SetTuple(products);
  }
};

template <typename ArrayT>
struct ArrayTraits
{
  using Writer = TypedWriter<ArrayT>;
};

/// Whether ArrayT keeps its tuples as contiguous float or double values,
/// which SweepPackedTuples takes several tuples at a time.
template <typename ArrayT>
struct IsPackedFloatingArray : std::false_type
{
};
template <>
struct IsPackedFloatingArray<vtkAOSDataArrayTemplate<float>> : std::true_type
{
};
template <>
struct IsPackedFloatingArray<vtkAOSDataArrayTemplate<double>> : std::true_type
{
};
template <>
struct ArrayTraits<vtkDataArray>
{
  using Writer = ArrayOwnWriter;
};

/// Plain product, no ranges.
template <typename ArrayT>
struct ProductFunctor
{
  using Writer = typename ArrayTraits<ArrayT>::Writer;
  ArrayT* In;
  ArrayT* Out;
  Writer Write;
  double Factor;

  void operator()(vtkIdType begin, vtkIdType end) const
  {
    const auto in = vtk::DataArrayTupleRange<3>(this->In, begin, end);
    auto out = vtk::DataArrayTupleRange<3>(this->Out, begin, end);
    const double factor = this->Factor;
    auto target = out.begin();
    for (const auto tuple : in)
    {
      this->Write(*target++, static_cast<double>(tuple[0]) * factor,
        static_cast<double>(tuple[1]) * factor, static_cast<double>(tuple[2]) * factor);
    }
  }
};

/// Product plus the input's bounds over all values, in one sweep.
///
/// Only the bounds over all values are kept here. Those over the finite
/// values differ from them only when an infinity is present, and then an
/// infinity is itself one of the bounds, so the sweep's result tells when a
/// separate finite pass (FiniteRangesFunctor) is needed; ordinary data pays
/// for one comparison pair per value instead of two.
template <typename ArrayT>
struct ProductAndRangesFunctor
{
  using T = vtk::GetAPIType<ArrayT>;
  using R = typename RangeType<ArrayT>::Type;
  using Writer = typename ArrayTraits<ArrayT>::Writer;
  ArrayT* In;
  ArrayT* Out;
  Writer Write;
  double Factor;
  vtkSMPThreadLocal<PartialRanges<R>> Local;
  PartialRanges<R> Result;

  ProductAndRangesFunctor(ArrayT* in, ArrayT* out, double factor)
    : In(in)
    , Out(out)
    , Write(out)
    , Factor(factor)
  {
  }

  void Initialize() { this->Local.Local() = PartialRanges<R>(); }

  void operator()(vtkIdType begin, vtkIdType end)
  {
    ChunkBounds<R> bounds(this->Local.Local());
    const double factor = this->Factor;
    if constexpr (IsPackedFloatingArray<ArrayT>::value)
    {
      // One tuple at a time, the float sweep is bound by the processor,
      // at over twice the time of the memory it moves.
      SweepPackedTuples(this->In->GetPointer(3 * begin), this->Out->GetPointer(3 * begin),
        end - begin, factor, bounds);
      bounds.StoreInto(this->Local.Local());
      return;
    }
    const auto in = vtk::DataArrayTupleRange<3>(this->In, begin, end);
    auto out = vtk::DataArrayTupleRange<3>(this->Out, begin, end);
    auto target = out.begin();
    for (const auto tuple : in)
    {
      const T x = tuple[0];
      const T y = tuple[1];
      const T z = tuple[2];
      const double dx = static_cast<double>(x);
      const double dy = static_cast<double>(y);
      const double dz = static_cast<double>(z);
      this->Write(*target++, dx * factor, dy * factor, dz * factor);
      bounds.Add(static_cast<R>(x), static_cast<R>(y), static_cast<R>(z), SquaredSum(dx, dy, dz));
    }
    bounds.StoreInto(this->Local.Local());
  }

  void Reduce()
  {
    for (const PartialRanges<R>& r : this->Local)
    {
      Merge(this->Result, r);
    }
  }
};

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
  bool RangesComputed = false;

  /// The compiled pass, for the array types of CompiledArrays.
  template <typename ArrayT>
  void operator()(ArrayT* input, vtkDataArray* output, double factor, ValueRanges* ranges)
  {
    ArrayT* typedOutput = vtkArrayDownCast<ArrayT>(output);
    if (!typedOutput)
    {
      // The caller's promise of one concrete type is broken: write the
      // products through the arrays' own interface all the same.
      (*this)(static_cast<vtkDataArray*>(input), output, factor, ranges);
      return;
    }
    const vtkIdType numberOfTuples = input->GetNumberOfTuples();
    const vtkIdType grain = SweepGrain(numberOfTuples);
    if (ranges)
    {
      ProductAndRangesFunctor<ArrayT> functor(input, typedOutput, factor);
      vtkSMPTools::For(0, numberOfTuples, grain, functor);
      CopyBounds(functor.Result, ranges->Component, ranges->Norm);
      if (ShowsInfinity(functor.Result))
      {
        FiniteRangesFunctor<ArrayT> finite(input);
        vtkSMPTools::For(0, numberOfTuples, grain, finite);
        CopyBounds(finite.Result, ranges->FiniteComponent, ranges->FiniteNorm);
      }
      else
      {
        // Without infinities the finite values are all the values.
        CopyBounds(functor.Result, ranges->FiniteComponent, ranges->FiniteNorm);
      }
      this->RangesComputed = true;
    }
    else
    {
      using Writer = typename ArrayTraits<ArrayT>::Writer;
      vtkSMPTools::For(0, numberOfTuples, grain,
        ProductFunctor<ArrayT>{ input, typedOutput, Writer(typedOutput), factor });
    }
  }

  /// Every other array type, read and written through the virtual double
  /// interface of vtkDataArray, as VTK's own filters serve them. This runs
  /// on the calling thread: such an array's writer need not be safe to call
  /// from several threads (a vtkBitArray packs eight values in a byte), and
  /// the input's ranges are left to the array itself.
  void operator()(vtkDataArray* input, vtkDataArray* output, double factor, ValueRanges*)
  {
    ProductFunctor<vtkDataArray>{ input, output, ArrayOwnWriter(output), factor }(
      0, input->GetNumberOfTuples());
  }
};

} // namespace

bool ScaleVectors(vtkDataArray* input, vtkDataArray* output, double factor, ValueRanges* ranges)
{
  ScaleWorker worker;
  if (!vtkArrayDispatch::DispatchByArray<CompiledArrays>::Execute(
        input, worker, output, factor, ranges))
  {
    worker(input, output, factor, ranges);
  }
  return worker.RangesComputed;
}

} // namespace dilatrix
