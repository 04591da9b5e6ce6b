// Every range query on the product answers with the envelope, whatever the
// factor: the array's own GetRange and GetFiniteRange, which read the
// cached-range keys, and the point data's GetRange and GetFiniteRange,
// which (VTK 9.3) call the array's range computations directly and skip
// ghost values. One row per array class the compiled pass serves; the
// product must keep that class. The input's component 0 is lopsided and
// component 2 all negative, so the product's own range differs from the
// envelope at every factor but +-1 (component 1 at factor 1 alone).

#include "FilterFixtures.h"

#include <vtkAOSDataArrayTemplate.h>
#include <vtkDataSetAttributes.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkShortArray.h>
#include <vtkTypeFloat32Array.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace
{

/// Input vectors: (x, y, z) per tuple, whole numbers so that every type holds them.
constexpr int Tuples = 4;
constexpr double Input[Tuples][3] = { { -1, 2, -3 }, { 4, -5, -6 }, { 2, 1, -1 }, { 0, 3, -9 } };
/// [-m, m] per component, m the largest magnitude, and [0, largest norm].
constexpr double ComponentBound[3] = { 4, 5, 9 };
const double NormBound = std::sqrt(0.0 + 0 + 9 * 9 + 3 * 3);

struct ArrayKind
{
  const char* Label;
  std::function<vtkSmartPointer<vtkDataArray>()> Make;
};

std::ostream& operator<<(std::ostream& os, const ArrayKind& kind)
{
  return os << kind.Label;
}

template <class ArrayT>
ArrayKind Kind(const char* label)
{
  return { label, [] { return vtkSmartPointer<vtkDataArray>(vtkSmartPointer<ArrayT>::New()); } };
}

class EnvelopeQueries : public ::testing::TestWithParam<ArrayKind>
{
protected:
  /// The filter's product on the fixture input, with or without a ghost
  /// array beside it that marks the tuple holding the largest values.
  vtkSmartPointer<vtkDilatrixFilter> Scale(double factor, bool ghosts)
  {
    vtkSmartPointer<vtkDataArray> vectors = this->GetParam().Make();
    vectors->SetName("mode [1]");
    vectors->SetNumberOfComponents(3);
    vectors->SetNumberOfTuples(Tuples);
    for (int t = 0; t < Tuples; ++t)
    {
      vectors->SetTuple(t, Input[t]);
    }
    this->Data = fixtures::Points(Tuples);
    this->Data->GetPointData()->AddArray(vectors);
    if (ghosts)
    {
      vtkNew<vtkUnsignedCharArray> ghost;
      ghost->SetName(vtkDataSetAttributes::GhostArrayName());
      ghost->SetNumberOfTuples(Tuples);
      ghost->FillValue(0);
      ghost->SetValue(1, vtkDataSetAttributes::DUPLICATEPOINT);
      ghost->SetValue(3, vtkDataSetAttributes::DUPLICATEPOINT);
      this->Data->GetPointData()->AddArray(ghost);
    }
    this->Class = vectors->GetClassName();
    return fixtures::Run(this->Data, "mode [1]", factor);
  }

  vtkSmartPointer<vtkPolyData> Data;
  std::string Class;
};

/// Expect `range` to be the envelope of `component` (-1: the norm).
void ExpectEnvelope(const double range[2], int component, const std::string& query)
{
  const double low = component < 0 ? 0.0 : -ComponentBound[component];
  const double high = component < 0 ? NormBound : ComponentBound[component];
  EXPECT_DOUBLE_EQ(range[0], low) << query << ", component " << component;
  EXPECT_DOUBLE_EQ(range[1], high) << query << ", component " << component;
}

} // namespace

TEST_P(EnvelopeQueries, EveryRangeQueryAnswersTheEnvelope)
{
  for (const bool ghosts : { false, true })
  {
    for (const double factor : { -1.0, -0.25, 0.5, 1.0 })
    {
      SCOPED_TRACE(std::string(ghosts ? "with" : "without") + " a ghost array, factor " +
        std::to_string(factor));
      auto filter = this->Scale(factor, ghosts);
      vtkPointData* pd = fixtures::Output(filter)->GetPointData();
      vtkDataArray* product = pd->GetArray("mode");
      ASSERT_NE(product, nullptr);
      EXPECT_EQ(std::string(product->GetClassName()), this->Class);
      EXPECT_DOUBLE_EQ(product->GetComponent(1, 0), 4 * factor) << "the product itself";
      for (int c = -1; c < 3; ++c)
      {
        double range[2];
        pd->GetRange("mode", range, c);
        ExpectEnvelope(range, c, "vtkFieldData::GetRange");
        pd->GetFiniteRange("mode", range, c);
        ExpectEnvelope(range, c, "vtkFieldData::GetFiniteRange");
        product->GetRange(range, c);
        ExpectEnvelope(range, c, "vtkDataArray::GetRange");
        product->GetFiniteRange(range, c);
        ExpectEnvelope(range, c, "vtkDataArray::GetFiniteRange");
      }
    }
  }
}

TEST_P(EnvelopeQueries, ChangedValuesAnswerTheirOwnRange)
{
  // Writing into the product drops the envelope: both paths then report
  // the values themselves.
  auto filter = this->Scale(1.0, false);
  vtkPointData* pd = fixtures::Output(filter)->GetPointData();
  vtkDataArray* product = pd->GetArray("mode");
  ASSERT_NE(product, nullptr);
  const double tuple[3] = { 20, 20, 20 };
  product->SetTuple(0, tuple);
  product->Modified();
  double range[2];
  pd->GetRange("mode", range, 0);
  EXPECT_DOUBLE_EQ(range[0], 0.0);
  EXPECT_DOUBLE_EQ(range[1], 20.0);
  product->GetRange(range, 2);
  EXPECT_DOUBLE_EQ(range[0], -9.0);
  EXPECT_DOUBLE_EQ(range[1], 20.0);
}

INSTANTIATE_TEST_SUITE_P(Classes, EnvelopeQueries,
  ::testing::Values(Kind<vtkDoubleArray>("vtkDoubleArray"), Kind<vtkFloatArray>("vtkFloatArray"),
    Kind<vtkIntArray>("vtkIntArray"), Kind<vtkShortArray>("vtkShortArray"),
    Kind<vtkIdTypeArray>("vtkIdTypeArray"), Kind<vtkTypeFloat32Array>("vtkTypeFloat32Array"),
    Kind<vtkAOSDataArrayTemplate<double>>("AOSTemplateDouble"),
    Kind<vtkSOADataArrayTemplate<double>>("SOADouble"),
    Kind<vtkSOADataArrayTemplate<float>>("SOAFloat"),
    Kind<vtkSOADataArrayTemplate<int>>("SOAInt")),
  [](const ::testing::TestParamInfo<ArrayKind>& info) { return std::string(info.param.Label); });
