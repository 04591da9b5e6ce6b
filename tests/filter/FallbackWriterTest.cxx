// Arrays the compiled pass does not cover get the products through their own
// double-valued tuple writer. Each product must be exactly what that writer
// stores for it (a vtkBitArray keeps any non-zero integer part as 1, -1
// included); only where the writer's conversion would be undefined (NaN, or
// beyond the integer it converts to) is the product saturated first: NaN to
// 0, anything else to the nearest product the writer converts.

#include "FilterFixtures.h"

#include <vtkBitArray.h>
#include <vtkGenericDataArray.h>
#include <vtkObjectFactory.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

/**
 * @class   vtkTestVectorArray
 * @brief   a value array of its own kind, outside VTK's dispatch lists
 *
 * Stores its values in a std::vector, so vtkArrayDispatch knows it only as
 * a vtkDataArray: it stands for the array types of other libraries and
 * readers that the filter serves through the generic interface.
 */
template <typename ValueTypeT>
class vtkTestVectorArray
  : public vtkGenericDataArray<vtkTestVectorArray<ValueTypeT>, ValueTypeT>
{
  using GenericBase = vtkGenericDataArray<vtkTestVectorArray<ValueTypeT>, ValueTypeT>;

public:
  vtkTemplateTypeMacro(vtkTestVectorArray<ValueTypeT>, GenericBase);
  using ValueType = typename Superclass::ValueType;

  /** An empty array. */
  static vtkTestVectorArray* New() { VTK_STANDARD_NEW_BODY(vtkTestVectorArray<ValueTypeT>); }

  /** Value access, as vtkGenericDataArray requires. */
  ValueType GetValue(vtkIdType index) const { return this->Values[index]; }
  void SetValue(vtkIdType index, ValueType value) { this->Values[index] = value; }
  void GetTypedTuple(vtkIdType tuple, ValueType* values) const
  {
    for (int c = 0; c < this->NumberOfComponents; ++c)
    {
      values[c] = this->Values[tuple * this->NumberOfComponents + c];
    }
  }
  void SetTypedTuple(vtkIdType tuple, const ValueType* values)
  {
    for (int c = 0; c < this->NumberOfComponents; ++c)
    {
      this->Values[tuple * this->NumberOfComponents + c] = values[c];
    }
  }
  ValueType GetTypedComponent(vtkIdType tuple, int c) const
  {
    return this->Values[tuple * this->NumberOfComponents + c];
  }
  void SetTypedComponent(vtkIdType tuple, int c, ValueType value)
  {
    this->Values[tuple * this->NumberOfComponents + c] = value;
  }

protected:
  vtkTestVectorArray() = default;
  ~vtkTestVectorArray() override = default;

  bool AllocateTuples(vtkIdType tuples)
  {
    this->Values.assign(static_cast<size_t>(tuples * this->NumberOfComponents), ValueType());
    return true;
  }
  bool ReallocateTuples(vtkIdType tuples)
  {
    this->Values.resize(static_cast<size_t>(tuples * this->NumberOfComponents));
    return true;
  }

  std::vector<ValueType> Values;

private:
  friend GenericBase;
  vtkTestVectorArray(const vtkTestVectorArray&) = delete;
  void operator=(const vtkTestVectorArray&) = delete;
};

namespace
{

/// One array type the fallback serves: how to fill an input, read a value
/// back without loss, and the integer range its writer converts to (none
/// for floating types).
struct FallbackKind
{
  std::string Label;
  std::function<vtkSmartPointer<vtkDataArray>(vtkIdType tuples)> MakeInput;
  std::function<long double(vtkDataArray*, vtkIdType, int)> Read;
  bool Integral;
  long double Lowest, Highest;
};

std::ostream& operator<<(std::ostream& os, const FallbackKind& kind)
{
  return os << kind.Label;
}

/// Values of both signs, the type's extremes and their neighbours.
template <typename T>
T SampleValue(vtkIdType index)
{
  using L = std::numeric_limits<T>;
  const T cycle[] = { L::lowest(), L::max(), T(0), T(1), T(L::lowest() + T(1)),
    T(L::max() - T(1)), T(7), T(L::is_signed ? -3 : 3), T(100), T(2) };
  return cycle[index % 10];
}

template <typename T>
FallbackKind GenericKind(const char* label)
{
  using L = std::numeric_limits<T>;
  FallbackKind kind;
  kind.Label = label;
  kind.MakeInput = [](vtkIdType tuples) -> vtkSmartPointer<vtkDataArray> {
    auto array = vtkSmartPointer<vtkTestVectorArray<T>>::New();
    array->SetNumberOfComponents(3);
    array->SetNumberOfTuples(tuples);
    for (vtkIdType i = 0; i < 3 * tuples; ++i)
    {
      array->SetValue(i, SampleValue<T>(i));
    }
    return array;
  };
  kind.Read = [](vtkDataArray* array, vtkIdType t, int c) -> long double {
    auto* typed = vtkTestVectorArray<T>::SafeDownCast(array);
    EXPECT_NE(typed, nullptr) << array->GetClassName();
    return typed ? static_cast<long double>(typed->GetTypedComponent(t, c)) : 0;
  };
  kind.Integral = L::is_integer;
  kind.Lowest = static_cast<long double>(L::lowest());
  kind.Highest = static_cast<long double>(L::max());
  return kind;
}

FallbackKind BitKind()
{
  FallbackKind kind;
  kind.Label = "BitArray";
  kind.MakeInput = [](vtkIdType tuples) -> vtkSmartPointer<vtkDataArray> {
    auto array = vtkSmartPointer<vtkBitArray>::New();
    array->SetNumberOfComponents(3);
    array->SetNumberOfTuples(tuples);
    for (vtkIdType i = 0; i < 3 * tuples; ++i)
    {
      array->SetValue(i, (i % 3) != 1);
    }
    return array;
  };
  kind.Read = [](vtkDataArray* array, vtkIdType t, int c) -> long double {
    auto* bits = vtkBitArray::SafeDownCast(array);
    EXPECT_NE(bits, nullptr) << array->GetClassName();
    return bits ? bits->GetValue(t * 3 + c) : 0;
  };
  // Its writer converts to int, then keeps whether that is non-zero.
  kind.Integral = true;
  kind.Lowest = INT_MIN;
  kind.Highest = INT_MAX;
  return kind;
}

/// The product the writer is handed when its own conversion of `p` would
/// be undefined; `p` itself otherwise.
double WriterDefined(const FallbackKind& kind, double p)
{
  if (!kind.Integral)
  {
    return p;
  }
  if (std::isnan(p))
  {
    return 0.0;
  }
  // The conversion truncates: defined strictly between lowest - 1 and
  // highest + 1. Beyond, the nearest double inside.
  if (static_cast<long double>(p) <= kind.Lowest - 1)
  {
    double low = static_cast<double>(kind.Lowest);
    return static_cast<long double>(low) < kind.Lowest ? std::nextafter(low, 0.0) : low;
  }
  if (static_cast<long double>(p) >= kind.Highest + 1)
  {
    double high = static_cast<double>(kind.Highest);
    return static_cast<long double>(high) > kind.Highest ? std::nextafter(high, 0.0) : high;
  }
  return p;
}

bool SameValue(long double a, long double b)
{
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

class FallbackWriter : public ::testing::TestWithParam<FallbackKind>
{
};

/// For each factor: the filter's product against the input array's own
/// writer, tuple by tuple, on an array of `tuples` tuples.
void ExpectWriterProducts(const FallbackKind& kind, vtkIdType tuples)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  vtkSmartPointer<vtkDataArray> array = kind.MakeInput(tuples);
  array->SetName("v");
  auto input = fixtures::Points(tuples);
  input->GetPointData()->AddArray(array);

  for (double factor : { 1.0, -1.0, 0.5, -0.5, 0.3, -0.0, nan })
  {
    SCOPED_TRACE("factor " + std::to_string(factor));
    auto filter = fixtures::Run(input, "v", factor);
    vtkDataArray* product = fixtures::Output(filter)->GetPointData()->GetArray("v");
    ASSERT_NE(product, nullptr);
    ASSERT_STREQ(product->GetClassName(), array->GetClassName());
    ASSERT_EQ(product->GetNumberOfTuples(), tuples);

    vtkSmartPointer<vtkDataArray> written;
    written.TakeReference(array->NewInstance());
    written->SetNumberOfComponents(3);
    written->SetNumberOfTuples(tuples);
    int wrong = 0;
    for (vtkIdType t = 0; t < tuples && wrong < 5; ++t)
    {
      double tuple[3];
      array->GetTuple(t, tuple);
      for (double& value : tuple)
      {
        value = WriterDefined(kind, value * factor);
      }
      written->SetTuple(t, tuple);
      for (int c = 0; c < 3; ++c)
      {
        const long double want = kind.Read(written, t, c);
        const long double got = kind.Read(product, t, c);
        if (!SameValue(want, got))
        {
          ++wrong;
          ADD_FAILURE() << "tuple " << t << " component " << c << ": input "
                        << array->GetComponent(t, c) << ", stored " << got
                        << ", the array's writer stores " << want;
        }
      }
    }
  }
}

TEST_P(FallbackWriter, StoresWhatTheArraysOwnWriterStores)
{
  ExpectWriterProducts(GetParam(), 40);
}

// Long enough for VTK's threaded backend to split the work, were the pass to
// hand such arrays to several threads (see CMakeLists.txt).
TEST_P(FallbackWriter, StoresWhatTheArraysOwnWriterStoresOnALongArray)
{
  ExpectWriterProducts(GetParam(), 300000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FallbackWriter,
  ::testing::Values(BitKind(), GenericKind<char>("Char"), GenericKind<signed char>("SignedChar"),
    GenericKind<unsigned char>("UnsignedChar"), GenericKind<short>("Short"),
    GenericKind<unsigned short>("UnsignedShort"), GenericKind<int>("Int"),
    GenericKind<unsigned int>("UnsignedInt"), GenericKind<long>("Long"),
    GenericKind<unsigned long>("UnsignedLong"), GenericKind<long long>("LongLong"),
    GenericKind<unsigned long long>("UnsignedLongLong"), GenericKind<float>("Float"),
    GenericKind<double>("Double")),
  [](const ::testing::TestParamInfo<FallbackKind>& info) { return info.param.Label; });

TEST(FallbackWriter, ABitArrayKeepsANegativeProductAsOne)
{
  // The case that showed the fault: a bit of 1 scaled by -1.
  auto input = fixtures::Points(1);
  auto bits = vtkSmartPointer<vtkBitArray>::New();
  bits->SetName("b");
  bits->SetNumberOfComponents(3);
  bits->SetNumberOfTuples(1);
  bits->SetValue(0, 1);
  bits->SetValue(1, 0);
  bits->SetValue(2, 1);
  input->GetPointData()->AddArray(bits);
  auto filter = fixtures::Run(input, "b", -1.0);
  auto* product = vtkBitArray::SafeDownCast(fixtures::Output(filter)->GetPointData()->GetArray("b"));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->GetValue(0), 1);
  EXPECT_EQ(product->GetValue(1), 0);
  EXPECT_EQ(product->GetValue(2), 1);
}

} // namespace
