// Type identity, the scale factor setting and the port description.

#include "vtkDilatrixFilter.h"

#include <vtkAlgorithm.h>
#include <vtkIndent.h>
#include <vtkInformation.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkPassInputTypeAlgorithm.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>

// Checks what vtkDilatrixFilter shows without running its pipeline: run-time type answers, port
// setup, the scale factor setter and the printed text. Each test builds its own filter, so no
// state passes between them. The factor tests follow a requested value through clamping to the
// stored value, and then to the modified time, which tells VTK whether a later Update has to
// execute again.
TEST(FilterIdentity, AnswersTypeQueriesAsAPassInputTypeAlgorithm)
{
  vtkNew<vtkDilatrixFilter> filter;
  EXPECT_STREQ(filter->GetClassName(), "vtkDilatrixFilter");
  EXPECT_TRUE(filter->IsA("vtkDilatrixFilter"));
  EXPECT_TRUE(filter->IsA("vtkPassInputTypeAlgorithm"));
  EXPECT_TRUE(filter->IsA("vtkAlgorithm"));
  EXPECT_FALSE(filter->IsA("vtkDataSet"));
  EXPECT_TRUE(vtkDilatrixFilter::IsTypeOf("vtkObject"));
  EXPECT_FALSE(vtkDilatrixFilter::IsTypeOf("vtkPolyDataAlgorithm"));

  EXPECT_EQ(vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType("vtkDilatrixFilter"), 0);
  EXPECT_EQ(vtkDilatrixFilter::GetNumberOfGenerationsFromBaseType("vtkPassInputTypeAlgorithm"), 1);
  // Adds one level to the parent's own count, so the check holds however many classes VTK puts
  // between the parent and vtkAlgorithm.
  EXPECT_EQ(filter->GetNumberOfGenerationsFromBase("vtkAlgorithm"),
    1 + vtkPassInputTypeAlgorithm::GetNumberOfGenerationsFromBaseType("vtkAlgorithm"));

  vtkObject* asObject = filter;
  EXPECT_EQ(vtkDilatrixFilter::SafeDownCast(asObject), filter.GetPointer());
  // An instance of the direct base class is not a vtkDilatrixFilter, so the downcast has to give
  // null.
  vtkNew<vtkPassInputTypeAlgorithm> other;
  EXPECT_EQ(vtkDilatrixFilter::SafeDownCast(other), nullptr);
  EXPECT_EQ(vtkDilatrixFilter::SafeDownCast(nullptr), nullptr);

  // NewInstance hands over a reference the caller owns. Take adopts it without adding another,
  // which is why the count below is exactly 1; plain assignment would leave it at 2 and leak the
  // object.
  vtkSmartPointer<vtkDilatrixFilter> fresh = vtkSmartPointer<vtkDilatrixFilter>::Take(filter->NewInstance());
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh.GetPointer(), filter.GetPointer());
  EXPECT_EQ(fresh->GetReferenceCount(), 1);
  EXPECT_EQ(fresh->GetScaleFactor(), 0.5);
}

TEST(FilterIdentity, HasOneInputAndOneOutputRequiringADataSet)
{
  vtkNew<vtkDilatrixFilter> filter;
  EXPECT_EQ(filter->GetNumberOfInputPorts(), 1);
  EXPECT_EQ(filter->GetNumberOfOutputPorts(), 1);
  EXPECT_STREQ(filter->GetInputPortInformation(0)->Get(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE()),
    "vtkDataSet");
}

TEST(FilterScaleFactor, StartsAtOneHalfWithBoundsMinusOneAndOne)
{
  vtkNew<vtkDilatrixFilter> filter;
  EXPECT_EQ(filter->GetScaleFactor(), 0.5);
  EXPECT_EQ(filter->GetScaleFactorMinValue(), -1.0);
  EXPECT_EQ(filter->GetScaleFactorMaxValue(), 1.0);
}

struct ClampCase
{
  // Also serves as the test name suffix, so labels must be unique and contain only letters and
  // digits or underscores.
  const char* Label;
  double Requested;
  double Stored;
};

// GoogleTest prints the parameter with this operator when a case fails.
std::ostream& operator<<(std::ostream& os, const ClampCase& c)
{
  return os << c.Label << " (set " << c.Requested << ", expect " << c.Stored << ")";
}

class FilterScaleFactorClamp : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P(FilterScaleFactorClamp, StoresTheClampedValue)
{
  vtkNew<vtkDilatrixFilter> filter;
  filter->SetScaleFactor(GetParam().Requested);
  EXPECT_EQ(filter->GetScaleFactor(), GetParam().Stored);
}

// Covers both sides of each bound, the bounds themselves and the infinities, which compare like
// ordinary numbers and so clamp: 5.0 becomes 1.0 and -7.0 becomes -1.0. NaN needs its own test
// because it equals nothing, not even itself.
INSTANTIATE_TEST_SUITE_P(Values, FilterScaleFactorClamp,
  ::testing::Values(ClampCase{ "AboveOne", 5.0, 1.0 }, ClampCase{ "BelowMinusOne", -7.0, -1.0 },
    ClampCase{ "One", 1.0, 1.0 }, ClampCase{ "MinusOne", -1.0, -1.0 },
    ClampCase{ "QuarterInside", 0.25, 0.25 }, ClampCase{ "NegativeInside", -0.75, -0.75 },
    ClampCase{ "PlusInfinity", std::numeric_limits<double>::infinity(), 1.0 },
    ClampCase{ "MinusInfinity", -std::numeric_limits<double>::infinity(), -1.0 }),
  [](const ::testing::TestParamInfo<ClampCase>& info) { return info.param.Label; });

TEST(FilterScaleFactor, MarksModifiedOnlyWhenTheStoredValueChanges)
{
  vtkNew<vtkDilatrixFilter> filter;
  // Moves away from the initial 0.5 first, so the time read next belongs to a stored 0.0.
  filter->SetScaleFactor(0.0);
  const vtkMTimeType afterZero = filter->GetMTime();

  filter->SetScaleFactor(0.0);
  EXPECT_EQ(filter->GetMTime(), afterZero);
  filter->SetScaleFactor(-0.0); // equal to 0.0
  EXPECT_EQ(filter->GetMTime(), afterZero);

  filter->SetScaleFactor(3.0); // stores 1.0
  const vtkMTimeType afterOne = filter->GetMTime();
  EXPECT_GT(afterOne, afterZero);
  filter->SetScaleFactor(9.0); // clamps to the stored 1.0 again
  EXPECT_EQ(filter->GetMTime(), afterOne);
}

TEST(FilterScaleFactor, NotANumberIsStoredAndMarksModifiedEveryTime)
{
  vtkNew<vtkDilatrixFilter> filter;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Ordered comparisons with NaN are false, so clamping lets it through. NaN also differs from
  // itself, so setting it again still counts as a change.
  filter->SetScaleFactor(nan);
  EXPECT_TRUE(std::isnan(filter->GetScaleFactor()));
  const vtkMTimeType first = filter->GetMTime();
  filter->SetScaleFactor(nan);
  EXPECT_GT(filter->GetMTime(), first);
}

TEST(FilterPrintSelf, EndsWithTheScaleFactorLine)
{
  vtkNew<vtkDilatrixFilter> filter;
  filter->SetScaleFactor(-0.25);
  std::ostringstream printed;
  filter->PrintSelf(printed, vtkIndent(2));

  std::ostringstream base;
  // The qualified call skips virtual dispatch and prints only the base part. It must use the same,
  // unchanged filter, because that part includes the modified time. The indent of 2 accounts for
  // the two leading blanks in the expected line.
  filter->vtkPassInputTypeAlgorithm::PrintSelf(base, vtkIndent(2));
  EXPECT_EQ(printed.str(), base.str() + "  ScaleFactor : -0.25\n");
}
