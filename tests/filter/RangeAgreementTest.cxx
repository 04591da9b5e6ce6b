// The pass computes the input's ranges in its own sweep instead of asking
// the array; these tests hold it to exactly what vtkDataArray answers.

#include "DilatrixVectorScaling.h"
#include "FilterFixtures.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkSOADataArrayTemplate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace
{

// Checks, for float, double and integer arrays in interleaved and per-component layouts, that the
// ranges found while scaling vectors equal what VTK computes for the same values. Each RangeCase
// supplies a function of tuple and component; Make turns it into an array, and ExpectAgreement
// scales that array and compares ranges and products against an untouched copy. The parameterized
// suite runs the cases over the array types. A separate test runs the whole filter and checks the
// ranges stored on its output array.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// Equal as the same value: NaN equals NaN, -0.0 equals 0.0.
::testing::AssertionResult SameValue(double expected, double actual)
{
  // Infinities of one sign pass through ==. There is no tolerance, so a bound that differs in its
  // last bit fails.
  if ((std::isnan(expected) && std::isnan(actual)) || expected == actual)
  {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

/// Values of a test array: component c of tuple t.
using ValueFunction = std::function<double(vtkIdType t, int c)>;

struct RangeCase
{
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters and
  // digits.
  const char* Label;
  vtkIdType Tuples;
  ValueFunction Value;
};

// GoogleTest finds this operator and prints the label when a parameterized test fails, instead of
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const RangeCase& c)
{
  return os << c.Label;
}

template <typename ArrayT>
vtkSmartPointer<ArrayT> Make(const RangeCase& c)
{
  using T = typename ArrayT::ValueType;
  auto array = vtkSmartPointer<ArrayT>::New();
  array->SetName("v");
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(c.Tuples);
  for (vtkIdType t = 0; t < c.Tuples; ++t)
  {
    for (int k = 0; k < 3; ++k)
    {
      double v = c.Value(t, k);
      // Converting NaN, an infinity or an out-of-range double to an integer is undefined, so the
      // value is brought into range before the cast.
      if (!std::is_floating_point<T>::value)
      {
        // Integer arrays get the finite values, folded into their range.
        v = std::isfinite(v) ? v : 0.0;
        const double span = static_cast<double>(std::numeric_limits<T>::max()) -
          static_cast<double>(std::numeric_limits<T>::lowest());
        // The sign is dropped and the remainder is counted up from the lowest value. For unsigned
        // char the span is 255, so -300.0 gives 45; for int, 0.0 gives -2147483648.
        v = std::fmod(std::fabs(v), span) + static_cast<double>(std::numeric_limits<T>::lowest());
        v = std::min(v, static_cast<double>(std::numeric_limits<T>::max()));
      }
      array->SetTypedComponent(t, k, static_cast<T>(v));
    }
  }
  return array;
}

/// Compare the sweep's ranges of `array` with what a fresh copy of it
/// answers through GetRange and GetFiniteRange.
template <typename ArrayT>
void ExpectAgreement(const RangeCase& c)
{
  auto array = Make<ArrayT>(c);
  auto reference = vtkSmartPointer<ArrayT>::New();
  // Copied before the sweep runs, so the expected answers come from the original values.
  reference->DeepCopy(array);

  auto output = vtkSmartPointer<ArrayT>::New();
  output->SetNumberOfComponents(3);
  output->SetNumberOfTuples(c.Tuples);
  dilatrix::ValueRanges ranges;
  // The ASSERT leaves this helper when scaling is refused, so ranges that were not filled are
  // never compared.
  ASSERT_TRUE(dilatrix::ScaleVectors(array, output, 0.5, &ranges)) << array->GetClassName();

  double expected[2];
  for (int k = 0; k < 3; ++k)
  {
    reference->GetRange(expected, k);
    EXPECT_TRUE(SameValue(expected[0], ranges.Component[k][0])) << "min of component " << k;
    EXPECT_TRUE(SameValue(expected[1], ranges.Component[k][1])) << "max of component " << k;
    reference->GetFiniteRange(expected, k);
    EXPECT_TRUE(SameValue(expected[0], ranges.FiniteComponent[k][0])) << "finite min " << k;
    EXPECT_TRUE(SameValue(expected[1], ranges.FiniteComponent[k][1])) << "finite max " << k;
  }
  // Component -1 asks VTK for the range of the tuples' Euclidean norms.
  reference->GetRange(expected, -1);
  EXPECT_TRUE(SameValue(expected[0], ranges.Norm[0])) << "norm min";
  EXPECT_TRUE(SameValue(expected[1], ranges.Norm[1])) << "norm max";
  reference->GetFiniteRange(expected, -1);
  EXPECT_TRUE(SameValue(expected[0], ranges.FiniteNorm[0])) << "finite norm min";
  EXPECT_TRUE(SameValue(expected[1], ranges.FiniteNorm[1])) << "finite norm max";

  // The same sweep wrote the products, identical to a per-tuple pass.
  for (vtkIdType t = 0; t < c.Tuples; t += std::max<vtkIdType>(1, c.Tuples / 97))
  {
    for (int k = 0; k < 3; ++k)
    {
      const auto in = array->GetTypedComponent(t, k);
      if (std::is_floating_point<decltype(in)>::value)
      {
        const auto want = static_cast<decltype(in)>(static_cast<double>(in) * 0.5);
        const auto got = output->GetTypedComponent(t, k);
        // Comparing bytes tells -0.0 from 0.0, which == would not. NaN is accepted with any
        // payload.
        EXPECT_TRUE(std::memcmp(&want, &got, sizeof(got)) == 0 || (std::isnan(static_cast<double>(want)) && std::isnan(static_cast<double>(got))))
          << "tuple " << t << " component " << k;
      }
    }
  }
}

class RangeAgreement : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(RangeAgreement, DoubleAOS)
{
  ExpectAgreement<vtkDoubleArray>(GetParam());
}
TEST_P(RangeAgreement, FloatAOS)
{
  ExpectAgreement<vtkFloatArray>(GetParam());
}
// Each component has its own buffer here, so there is no single x, y, z run as in the interleaved
// arrays.
TEST_P(RangeAgreement, DoubleSOA)
{
  ExpectAgreement<vtkSOADataArrayTemplate<double>>(GetParam());
}
TEST_P(RangeAgreement, FloatSOA)
{
  ExpectAgreement<vtkSOADataArrayTemplate<float>>(GetParam());
}
TEST_P(RangeAgreement, Int)
{
  ExpectAgreement<vtkAOSDataArrayTemplate<int>>(GetParam());
}
TEST_P(RangeAgreement, UnsignedChar)
{
  ExpectAgreement<vtkAOSDataArrayTemplate<unsigned char>>(GetParam());
}
TEST_P(RangeAgreement, Int64)
{
  ExpectAgreement<vtkAOSDataArrayTemplate<long long>>(GetParam());
}
TEST_P(RangeAgreement, UnsignedInt64)
{
  ExpectAgreement<vtkAOSDataArrayTemplate<unsigned long long>>(GetParam());
}

// Seeding from the tuple and component makes each value independent of call order, so all array
// types start from the same numbers. The scale runs from 0.01 to 10000: t = 5, c = 1 gives an
// exponent of 6 - 2 = 4.
double Noise(vtkIdType t, int c)
{
  // Deterministic values of both signs spanning several magnitudes.
  std::mt19937_64 generator(static_cast<unsigned long long>(t * 3 + c));
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  return unit(generator) * std::pow(10.0, static_cast<double>((t + c) % 7) - 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeAgreement,
  ::testing::Values(RangeCase{ "OneTuple", 1, [](vtkIdType, int c) { return c - 1.5; } },
    RangeCase{ "ManyTuples", 200000, Noise },
    RangeCase{ "NaNsScattered", 5000,
      [](vtkIdType t, int c) { return (t + c) % 5 == 0 ? nan : Noise(t, c); } },
    RangeCase{ "ComponentAllNaN", 300, [](vtkIdType t, int c) { return c == 1 ? nan : Noise(t, c); } },
    RangeCase{ "EverythingNaN", 50, [](vtkIdType, int) { return nan; } },
    RangeCase{ "Infinities", 4000,
      [](vtkIdType t, int c) {
        // The infinities sit in different components, so component 0 loses only its finite
        // maximum, component 2 only its finite minimum, and component 1 stays finite.
        return t == 17 && c == 0 ? inf : (t == 3000 && c == 2 ? -inf : Noise(t, c));
      } },
    RangeCase{ "InfinitiesAndNaNInOneTuple", 10,
      [](vtkIdType t, int c) { return t == 4 ? (c == 0 ? inf : (c == 1 ? nan : -inf)) : Noise(t, c); } },
    RangeCase{ "NegativeZeros", 64, [](vtkIdType t, int c) { return (t + c) % 2 ? -0.0 : 0.0; } },
    RangeCase{ "BeyondTheRangeSentinels", 100,
      [](vtkIdType t, int c) { return (c == 0 ? 1e300 : 2e38) * (1.0 + static_cast<double>(t)); } },
    RangeCase{ "NormOverflows", 100,
      [](vtkIdType t, int) { return t == 50 ? 1e200 : static_cast<double>(t); } },
    RangeCase{ "IntegerExtremes", 9,
      [](vtkIdType t, int c) {
        const double big = 9.2e18;
        // For int, tuple 2 folds to the lowest value plus c, so component 0 reaches -2147483648.
        return t % 3 == 0 ? big : (t % 3 == 1 ? -big : static_cast<double>(c));
      } }),
  [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.Label; });

TEST(RangeAgreementEnvelope, FilterEnvelopeMatchesTheArraysOwnRanges)
{
  // With NaN, infinities and negative zeros, the stored envelope is built
  // from exactly what the input array's GetRange / GetFiniteRange give.
  auto input = fixtures::Points(4);
  // Read as x, y, z tuples, component 0 spans -7 to infinity with a finite range of -7 to 3, and
  // component 1 spans -5 to 1 once NaN is skipped.
  auto array = fixtures::Vectors("disp [1]", { -0.0, nan, 2, inf, -5, -0.0, 3, 1, -inf, -7, 0.5, 4 });
  input->GetPointData()->AddArray(array);
  auto reference = vtkSmartPointer<vtkDoubleArray>::New();
  reference->DeepCopy(array);

  auto filter = fixtures::Run(input, "disp [1]", 0.5);
  vtkDataArray* product = fixtures::Output(filter)->GetPointData()->GetArray("disp");
  // Stops the test before the null pointer would be used below.
  ASSERT_NE(product, nullptr);
  for (int c = 0; c < 3; ++c)
  {
    const double* r = reference->GetRange(c);
    // The expected range is symmetric and uses the input's magnitude without the factor 0.5:
    // component 1 must report -5 to 5, although its products only span -2.5 to 0.5.
    const double m = std::max(std::fabs(r[0]), std::fabs(r[1]));
    EXPECT_TRUE(SameValue(-m, product->GetRange(c)[0])) << c;
    EXPECT_TRUE(SameValue(m, product->GetRange(c)[1])) << c;
    const double* f = reference->GetFiniteRange(c);
    const double mf = std::max(std::fabs(f[0]), std::fabs(f[1]));
    EXPECT_TRUE(SameValue(mf, product->GetFiniteRange(c)[1])) << c;
  }
  EXPECT_TRUE(SameValue(reference->GetRange(-1)[1], product->GetRange(-1)[1]));
  EXPECT_TRUE(SameValue(reference->GetFiniteRange(-1)[1], product->GetFiniteRange(-1)[1]));
  // The lower norm bound is expected to be exactly 0, although no input tuple is zero.
  EXPECT_EQ(product->GetRange(-1)[0], 0.0);
}

} // namespace
