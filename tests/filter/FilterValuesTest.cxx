// The products, their value type, the range envelope, what travels with the
// product, data set types and composite inputs, and the untouched input.

#include "FilterFixtures.h"

#include <vtkCompositeDataIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>
#include <vtkInformationVector.h>
#include <vtkIntArray.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkShortArray.h>
#include <vtkTypeInt64Array.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Runs the filter on small hand-made inputs and compares its output with products worked out in
// the tests. The selected array, such as "disp [2]", comes out as "disp", scaled by the clamped
// factor. Later tests look at the ranges stored with that product, its names and metadata, the
// data set or blocks around it, and finally the input, which must stay as it was. Template helpers
// repeat one check across array types and data set types.
vtkInformationStringKey* UnitsKey()
{
  // Information entries are looked up by key object, so setting and reading the unit must use the
  // same one. The static local creates it once, on first use.
  static vtkInformationStringKey* key = vtkInformationStringKey::MakeKey("UNITS", "FilterValuesTest");
  return key;
}

/// Expected product of one value, as the array's double tuple writer forms it.
template <typename T>
double Scaled(T value, double factor)
{
  // The multiplication is done in double, the inner cast drops the fraction for integer types, and
  // the outer cast matches what GetComponent returns. For an int, 5 * 0.5 is 2.5, stored as 2 and
  // compared as 2.0. The product must fit T, since an out-of-range cast to an integer is
  // undefined.
  return static_cast<double>(static_cast<T>(static_cast<double>(value) * factor));
}

template <typename ArrayT>
void ExpectScaledCopy(double factor)
{
  using T = typename ArrayT::ValueType;
  auto input = fixtures::Points(5);
  auto array = fixtures::Ramp<ArrayT>("disp [2]", 5, 3, -7.0);
  input->GetPointData()->AddArray(array);

  auto filter = fixtures::Run(input, "disp [2]", factor);
  vtkDataArray* product = fixtures::Output(filter)->GetPointData()->GetArray("disp");
  ASSERT_NE(product, nullptr);
  EXPECT_STREQ(product->GetClassName(), array->GetClassName());
  ASSERT_EQ(product->GetNumberOfTuples(), 5);
  ASSERT_EQ(product->GetNumberOfComponents(), 3);
  // The filter receives the raw factor and clamps it itself, so the expectation has to clamp too:
  // 4.0 scales as 1.0 and -2.0 as -1.0.
  const double clamped = std::max(-1.0, std::min(1.0, factor));
  for (vtkIdType t = 0; t < 5; ++t)
  {
    for (int c = 0; c < 3; ++c)
    {
      // Read back from the input array, not recomputed, so the expectation starts from what the
      // array type really stored.
      const T value = array->GetTypedComponent(t, c);
      EXPECT_EQ(product->GetComponent(t, c), Scaled<T>(value, clamped)) << "tuple " << t << " component " << c;
    }
  }
}

TEST(FilterValues, ProductsKeepTheInputValueType)
{
  for (double factor : { 1.0, 0.5, -0.3, 0.0, 4.0, -2.0 })
  {
    SCOPED_TRACE(factor);
    ExpectScaledCopy<vtkDoubleArray>(factor);
    ExpectScaledCopy<vtkFloatArray>(factor);
    ExpectScaledCopy<vtkIntArray>(factor);
    ExpectScaledCopy<vtkShortArray>(factor);
    // Unsigned values get the magnitude of the factor, because a negative product would not fit
    // the type and Scaled could not predict it; -0.3 is run as 0.3.
    ExpectScaledCopy<vtkUnsignedCharArray>(std::fabs(factor));
  }
}

TEST(FilterValues, FloatProductsAreFormedInDouble)
{
  // Pick a float whose product rounds differently in float arithmetic, so
  // the check below tells the two ways apart.
  const double factor = 0.7;
  float value = 1.0f;
  // Moves up one representable float at a time until rounding the double product to float gives a
  // different result from multiplying in float.
  while (static_cast<float>(static_cast<double>(value) * factor) == value * static_cast<float>(factor))
  {
    value = std::nextafter(value, 2.0f);
  }
  ASSERT_LT(value, 2.0f);

  auto input = fixtures::Points(1);
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetName("v");
  array->SetNumberOfComponents(3);
  array->InsertNextTuple3(value, -value, 0.0);
  input->GetPointData()->AddArray(array);
  auto filter = fixtures::Run(input, "v", factor);
  vtkFloatArray* product = vtkFloatArray::SafeDownCast(fixtures::Output(filter)->GetPointData()->GetArray("v"));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->GetValue(0), static_cast<float>(static_cast<double>(value) * factor));
  // Rounding to nearest is symmetric about zero, so the negated input must give exactly the
  // negated product.
  EXPECT_EQ(product->GetValue(1), -product->GetValue(0));
}

TEST(FilterValues, IntegerProductsSaturateAndNotANumberBecomesZero)
{
  auto input = fixtures::Points(1);
  auto big = vtkSmartPointer<vtkTypeInt64Array>::New();
  big->SetName("big");
  big->SetNumberOfComponents(3);
  // InsertNextTuple3 takes doubles, which cannot hold the largest 64-bit integer exactly. The
  // zeros only make room; SetValue then writes the exact integers.
  big->InsertNextTuple3(0, 0, 0);
  big->SetValue(0, std::numeric_limits<vtkTypeInt64>::max());
  big->SetValue(1, std::numeric_limits<vtkTypeInt64>::min());
  big->SetValue(2, 12345);
  input->GetPointData()->AddArray(big);

  auto filter = fixtures::Run(input, "big", 1.0);
  auto product = vtkTypeInt64Array::SafeDownCast(fixtures::Output(filter)->GetPointData()->GetArray("big"));
  ASSERT_NE(product, nullptr);
  // As a double the largest value rounds up to 2^63, one past the type's range, even with a factor
  // of 1.0. Getting the maximum back shows the result was saturated, not merely cast. The minimum,
  // -2^63, is exact in double.
  EXPECT_EQ(product->GetValue(0), std::numeric_limits<vtkTypeInt64>::max());
  EXPECT_EQ(product->GetValue(1), std::numeric_limits<vtkTypeInt64>::min());
  EXPECT_EQ(product->GetValue(2), 12345);

  // The setter stores NaN and marks the filter modified, so Update executes again and every
  // product becomes NaN before conversion.
  filter->SetScaleFactor(std::numeric_limits<double>::quiet_NaN());
  filter->Update();
  // The output array is fetched again because the second pass may have replaced the one seen
  // before.
  product = vtkTypeInt64Array::SafeDownCast(fixtures::Output(filter)->GetPointData()->GetArray("big"));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->GetValue(0), 0);
  EXPECT_EQ(product->GetValue(2), 0);
}

// Takes the largest magnitude per component and the largest tuple length. As the factor stays
// within -1 to 1, a value v can only produce results from -|v| to |v|, so each component range is
// symmetric and the norm range starts at 0.
void ExpectEnvelope(vtkDataArray* product, const double (&components)[3], double norm)
{
  vtkInformation* info = product->GetInformation();
  double range[2];
  // Must come before the first GetRange call, which would compute a missing range and store it
  // under these keys, hiding that the filter had not supplied it.
  ASSERT_TRUE(info->Has(vtkDataArray::L2_NORM_RANGE()));
  info->Get(vtkDataArray::L2_NORM_RANGE(), range);
  EXPECT_EQ(range[0], 0.0);
  EXPECT_DOUBLE_EQ(range[1], norm);
  vtkInformationVector* perComponent = info->Get(vtkAbstractArray::PER_COMPONENT());
  ASSERT_NE(perComponent, nullptr);
  ASSERT_EQ(perComponent->GetNumberOfInformationObjects(), 3);
  for (int c = 0; c < 3; ++c)
  {
    perComponent->GetInformationObject(c)->Get(vtkDataArray::COMPONENT_RANGE(), range);
    EXPECT_EQ(range[0], -components[c]) << "component " << c;
    EXPECT_EQ(range[1], components[c]) << "component " << c;
    // What every reader of the array sees.
    EXPECT_EQ(product->GetRange(c)[1], components[c]);
    EXPECT_EQ(product->GetFiniteRange(c)[0], -components[c]);
  }
  // Component -1 stands for the tuple length, not a single component.
  EXPECT_EQ(product->GetRange(-1)[0], 0.0);
  EXPECT_DOUBLE_EQ(product->GetFiniteRange(-1)[1], norm);
}

TEST(FilterEnvelope, CoversEveryFactorAndDoesNotDependOnTheCurrentOne)
{
  auto input = fixtures::Points(2);
  // Component 0 runs from -3 to 2, component 1 from 1 to 4, component 2 is 0.
  input->GetPointData()->AddArray(fixtures::Vectors("disp [1]", { -3, 1, 0, 2, 4, 0 }));
  // The larger magnitude of each component's two ends: 3 from -3, 4 from 4, and 0.
  const double components[3] = { 3, 4, 0 };
  // The longest actual tuple, about 4.47, against sqrt(10) for (-3, 1, 0). Combining the component
  // maxima would give 5, which no tuple reaches.
  const double norm = std::sqrt(20.0); // |(2, 4, 0)|

  for (double factor : { 1.0, 0.5, 0.0, -0.25, -1.0 })
  {
    SCOPED_TRACE(factor);
    auto filter = fixtures::Run(input, "disp [1]", factor);
    vtkDataArray* product = fixtures::Output(filter)->GetPointData()->GetArray("disp");
    ASSERT_NE(product, nullptr);
    ExpectEnvelope(product, components, norm);
    // Every product lies inside the envelope.
    for (vtkIdType t = 0; t < 2; ++t)
    {
      for (int c = 0; c < 3; ++c)
      {
        EXPECT_LE(std::fabs(product->GetComponent(t, c)), components[c]);
      }
    }
  }
}

TEST(FilterEnvelope, IsTheSameWhetherTheInputRangesWereCachedOrNot)
{
  auto input = fixtures::Points(3);
  auto array = fixtures::Vectors("v", { -3, 1, 0.5, 2, -4, 0, 1, 1, 1 });
  input->GetPointData()->AddArray(array);
  auto cold = fixtures::Run(input, "v", 0.5);
  vtkSmartPointer<vtkDataArray> coldProduct = fixtures::Output(cold)->GetPointData()->GetArray("v");
  // Has to be checked before the loop below, whose GetRange calls cache the ranges on the input
  // array.
  EXPECT_FALSE(array->GetInformation()->Has(vtkAbstractArray::PER_COMPONENT()))
    << "the pass computes the ranges itself, without caching them on the input";

  // Fills both the plain and the finite range caches, for the tuple length at -1 and for each
  // component.
  for (int c = -1; c < 3; ++c)
  {
    array->GetRange(c);
    array->GetFiniteRange(c);
  }
  // A new filter guarantees a full pass that meets the cached ranges; the first one could simply
  // return its existing output.
  auto cached = fixtures::Run(input, "v", 0.5);
  vtkDataArray* cachedProduct = fixtures::Output(cached)->GetPointData()->GetArray("v");
  for (int c = -1; c < 3; ++c)
  {
    EXPECT_EQ(coldProduct->GetRange(c)[0], cachedProduct->GetRange(c)[0]) << c;
    EXPECT_EQ(coldProduct->GetRange(c)[1], cachedProduct->GetRange(c)[1]) << c;
    EXPECT_EQ(coldProduct->GetFiniteRange(c)[1], cachedProduct->GetFiniteRange(c)[1]) << c;
  }
  EXPECT_EQ(fixtures::Values(coldProduct), fixtures::Values(cachedProduct));
}

TEST(FilterProduct, CarriesComponentNamesAndInformationAndIsTheActiveVectors)
{
  auto input = fixtures::Points(2);
  auto array = fixtures::Vectors("disp [3]", { 1, 2, 3, 4, 5, 6 });
  array->SetComponentName(0, "X");
  array->SetComponentName(1, "Y");
  array->SetComponentName(2, "Z");
  array->GetInformation()->Set(UnitsKey(), "mm");
  input->GetPointData()->AddArray(array);
  // Another array is active on the input, so finding the product as the active vectors shows that
  // the filter switched them.
  input->GetPointData()->SetVectors(fixtures::Vectors("velocity", { 0, 0, 1, 0, 0, 1 }));

  auto filter = fixtures::Run(input, "disp [3]", 1.0);
  vtkPointData* pd = fixtures::Output(filter)->GetPointData();
  vtkDataArray* product = pd->GetArray("disp");
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(pd->GetVectors(), product);
  EXPECT_STREQ(product->GetComponentName(0), "X");
  EXPECT_STREQ(product->GetComponentName(2), "Z");
  ASSERT_TRUE(product->GetInformation()->Has(UnitsKey()));
  EXPECT_STREQ(product->GetInformation()->Get(UnitsKey()), "mm");
}

// Declared without a general body, so using a data set type that has no specialization fails at
// link time.
template <typename DataSetT>
vtkSmartPointer<DataSetT> WithPoints(vtkIdType n);

template <>
vtkSmartPointer<vtkImageData> WithPoints<vtkImageData>(vtkIdType n)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  // An n by 1 by 1 grid has exactly n points.
  image->SetDimensions(static_cast<int>(n), 1, 1);
  return image;
}

template <>
vtkSmartPointer<vtkPolyData> WithPoints<vtkPolyData>(vtkIdType n)
{
  return fixtures::Points(n);
}

template <>
vtkSmartPointer<vtkUnstructuredGrid> WithPoints<vtkUnstructuredGrid>(vtkIdType n)
{
  auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
  // The grid takes its own reference to the points, so they outlive the temporary poly data. It
  // has no cells, which point data does not need.
  grid->SetPoints(fixtures::Points(n)->GetPoints());
  return grid;
}

template <typename DataSetT>
void ExpectSameTypeOutput()
{
  auto input = WithPoints<DataSetT>(4);
  // Two arrays share the base name "disp". Only the selected one may come out, so the output must
  // list a single array.
  input->GetPointData()->AddArray(fixtures::Ramp<vtkDoubleArray>("disp [1]", 4, 3));
  input->GetPointData()->AddArray(fixtures::Ramp<vtkDoubleArray>("disp [2]", 4, 3));
  auto filter = fixtures::Run(input, "disp [1]", -1.0);
  vtkDataSet* output = fixtures::Output(filter);
  EXPECT_STREQ(output->GetClassName(), input->GetClassName());
  EXPECT_EQ(output->GetNumberOfPoints(), 4);
  EXPECT_EQ(fixtures::PointArrayNames(output), std::vector<std::string>{ "disp" });
  // The last of the twelve ramp values is 12, negated by the factor -1.0.
  EXPECT_EQ(output->GetPointData()->GetArray("disp")->GetComponent(3, 2), -12.0);
}

TEST(FilterDataSets, OutputHasTheInputTypeAndStructure)
{
  ExpectSameTypeOutput<vtkImageData>();
  ExpectSameTypeOutput<vtkPolyData>();
  ExpectSameTypeOutput<vtkUnstructuredGrid>();
}

TEST(FilterDataSets, MultiblockInputIsProcessedBlockByBlock)
{
  vtkNew<vtkMultiBlockDataSet> blocks;
  blocks->SetNumberOfBlocks(3);
  auto first = fixtures::Points(2);
  first->GetPointData()->AddArray(fixtures::Vectors("disp [1]", { 1, 2, 3, -4, 5, 6 }));
  auto second = WithPoints<vtkImageData>(1);
  second->GetPointData()->AddArray(fixtures::Vectors("disp [1]", { 10, 20, 30 }));
  second->GetPointData()->AddArray(fixtures::Vectors("velocity", { 7, 7, 7 }));
  auto third = fixtures::Points(1); // no qualifying array: its block comes out empty
  third->GetPointData()->AddArray(fixtures::Vectors("other", { 1, 1, 1 }));
  blocks->SetBlock(0, first);
  blocks->SetBlock(1, second);
  blocks->SetBlock(2, third);

  auto filter = fixtures::Run(blocks, "disp [1]", 0.5);
  auto output = vtkMultiBlockDataSet::SafeDownCast(filter->GetOutputDataObject(0));
  ASSERT_NE(output, nullptr);
  // A block without a qualifying array still keeps its place, so output indices match input
  // indices.
  ASSERT_EQ(output->GetNumberOfBlocks(), 3u);

  auto out0 = vtkDataSet::SafeDownCast(output->GetBlock(0));
  auto out1 = vtkDataSet::SafeDownCast(output->GetBlock(1));
  auto out2 = vtkDataSet::SafeDownCast(output->GetBlock(2));
  ASSERT_TRUE(out0 && out1 && out2);
  EXPECT_EQ(fixtures::Values(out0->GetPointData()->GetVectors()),
    (std::vector<double>{ 0.5, 1, 1.5, -2, 2.5, 3 }));
  // The selected array came first in the input block, yet its product is listed after the array
  // that passes through.
  EXPECT_EQ(fixtures::PointArrayNames(out1), (std::vector<std::string>{ "velocity", "disp" }));
  EXPECT_EQ(fixtures::Values(out1->GetPointData()->GetArray("disp")), (std::vector<double>{ 5, 10, 15 }));
  // The block is still a data set, but with no points; its input is not passed through unscaled.
  EXPECT_EQ(out2->GetNumberOfPoints(), 0);
  // Each block's envelope is its own.
  EXPECT_EQ(out0->GetPointData()->GetArray("disp")->GetRange(0)[1], 4.0);
  // The bound comes from the input value 30 times no factor at all but from component 0, which is
  // 10, although the product there is 5. The first block likewise gives 4.0 from -4.
  EXPECT_EQ(out1->GetPointData()->GetArray("disp")->GetRange(0)[1], 10.0);
}

TEST(FilterInput, IsNeverChanged)
{
  auto input = fixtures::Points(3);
  auto selected = fixtures::Ramp<vtkFloatArray>("disp [2]", 3, 3, -4.0);
  auto sibling = fixtures::Ramp<vtkDoubleArray>("disp [1]", 3, 3);
  auto velocity = fixtures::Ramp<vtkIntArray>("velocity", 3, 3);
  input->GetPointData()->AddArray(selected);
  input->GetPointData()->AddArray(sibling);
  input->GetPointData()->AddArray(velocity);
  // Makes a different array active, so switching the active vectors on the input instead of the
  // output would show up below.
  input->GetPointData()->SetActiveVectors("velocity");
  // A separate copy taken before the first run, so writing into the input array cannot change the
  // expectation as well.
  const std::vector<double> before = fixtures::Values(selected);
  const std::vector<std::string> namesBefore = fixtures::PointArrayNames(input);

  auto filter = fixtures::Run(input, "disp [2]", -1.0);
  // A second pass with another factor catches changes that appear only when the filter executes
  // again.
  filter->SetScaleFactor(0.25);
  filter->Update();

  EXPECT_EQ(fixtures::PointArrayNames(input), namesBefore);
  EXPECT_EQ(fixtures::Values(selected), before);
  EXPECT_STREQ(selected->GetName(), "disp [2]");
  // Compares pointers, so replacing the array with an equal copy would also fail.
  EXPECT_EQ(input->GetPointData()->GetVectors(), velocity.GetPointer());
  EXPECT_EQ(input->GetPointData()->GetArray("disp [1]"), sibling.GetPointer());
}

} // namespace
