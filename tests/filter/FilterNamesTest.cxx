// How the product is named, which arrays it displaces, and which inputs do
// not qualify at all.

#include "FilterFixtures.h"

#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkStringArray.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// One row of the naming table. The selected array and the others are double arrays of three
// components and two tuples, so the rows differ in names alone.
struct NameCase
{
  const char* Label;
  const char* Selected;
  std::vector<std::string> Others; // further point arrays beside the selected one
  std::string Product;             // name the product is published under
  // Leaves out the unnamed array, the string array and the product, which the test body appends to
  // the expected list itself.
  std::vector<std::string> Kept;   // the output's other point arrays, in order
};

std::ostream& operator<<(std::ostream& os, const NameCase& c)
{
  return os << c.Label;
}

// Holds no state. The plain TESTs of the same suite name do not use this class, as the
// parameterized suite is registered as Table/FilterNames.
class FilterNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(FilterNames, PublishesUnderTheBaseNameAndDropsSiblings)
{
  const NameCase& c = GetParam();
  auto input = fixtures::Points(2);
  input->GetPointData()->AddArray(fixtures::Ramp<vtkDoubleArray>(c.Selected, 2, 3));
  for (const std::string& other : c.Others)
  {
    // These start at 100 while the selected array starts at 1, so a product made from the wrong
    // array shows in its values.
    input->GetPointData()->AddArray(fixtures::Ramp<vtkDoubleArray>(other.c_str(), 2, 3, 100.0));
  }
  // An unnamed data array and a string array never match a base name.
  auto unnamed = fixtures::Ramp<vtkFloatArray>("", 2, 1);
  unnamed->SetName(nullptr);
  input->GetPointData()->AddArray(unnamed);
  vtkNew<vtkStringArray> labels;
  labels->SetName("label");
  labels->SetNumberOfValues(2);
  input->GetPointData()->AddArray(labels);

  auto filter = fixtures::Run(input, c.Selected, 1.0);
  vtkDataSet* output = fixtures::Output(filter);

  // The order matters: surviving arrays keep their input order and the product comes last, even
  // where it has the selected array's own name.
  std::vector<std::string> expected = c.Kept;
  expected.push_back("<null>");
  expected.push_back("label");
  expected.push_back(c.Product);
  EXPECT_EQ(fixtures::PointArrayNames(output), expected);

  vtkDataArray* vectors = output->GetPointData()->GetVectors();
  ASSERT_NE(vectors, nullptr);
  EXPECT_STREQ(vectors->GetName(), c.Product.c_str());
  // With a factor of 1.0 the product must equal the selected input array value for value.
  EXPECT_EQ(fixtures::Values(vectors), fixtures::Values(input->GetPointData()->GetArray(c.Selected)));
}

// The rows expect the name to be cut at its last bracket, along with blanks before it, and other
// arrays to be dropped when their names begin with what is left. "disp [2]" gives "disp", which
// drops "disp [1]" and "displacement" but keeps "velocity". "a[1][2]" gives "a[1]", which drops
// "a[1] x" but keeps "a[2]". A name without a bracket drops no other array, so "flux [1]" stays
// beside "flux".
INSTANTIATE_TEST_SUITE_P(Table, FilterNames,
  ::testing::Values(
    NameCase{ "NoBracket", "flux", { "flux [1]", "velocity" }, "flux", { "flux [1]", "velocity" } },
    NameCase{ "BracketedSuffix", "disp [2]", { "disp [1]", "disp", "displacement", "velocity" },
      "disp", { "velocity" } },
    NameCase{ "OnlyTheLastBracketCounts", "a[1][2]", { "a[1] x", "a[2]", "b" }, "a[1]",
      { "a[2]", "b" } },
    NameCase{ "EmptyBaseName", "[2]", { "disp", "velocity" }, "", {} },
    NameCase{ "BlanksBeforeTheBracket", "  [2]", { "velocity" }, "", {} },
    NameCase{ "TabStaysInTheBaseName", "disp\t[2]", { "disp [1]", "disp\tx" }, "disp\t",
      { "disp [1]" } }),
  [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.Label; });

TEST(FilterNames, ReplacesAnArrayAlreadyCarryingTheBaseName)
{
  auto input = fixtures::Points(1);
  input->GetPointData()->AddArray(fixtures::Vectors("disp", { 9, 9, 9 }));
  input->GetPointData()->AddArray(fixtures::Vectors("disp [1]", { 1, 2, 3 }));
  // Scaling by -1 turns 1, 2, 3 into -1, -2, -3, so the result can be confused neither with the
  // old "disp" of nines nor with an unscaled copy.
  auto filter = fixtures::Run(input, "disp [1]", -1.0);
  vtkDataSet* output = fixtures::Output(filter);
  EXPECT_EQ(fixtures::PointArrayNames(output), std::vector<std::string>{ "disp" });
  EXPECT_EQ(fixtures::Values(output->GetPointData()->GetArray("disp")),
    (std::vector<double>{ -1, -2, -3 }));
}

TEST(FilterNames, AnUnnamedSelectedArrayIsScaledInPlaceOfTheOriginal)
{
  auto input = fixtures::Points(1);
  auto vectors = fixtures::Vectors("", { 2, 4, 6 });
  vectors->SetName(nullptr);
  input->GetPointData()->SetVectors(vectors);
  input->GetPointData()->AddArray(fixtures::Vectors("velocity", { 1, 1, 1 }));

  auto filter = vtkSmartPointer<vtkDilatrixFilter>::New();
  filter->SetInputData(input);
  // Without a name the array has to be selected by its role as active vectors, which is why the
  // filter is set up here and not through fixtures::Run.
  filter->SetInputArrayToProcess(
    0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataSetAttributes::VECTORS);
  filter->SetScaleFactor(0.5);
  filter->Update();

  vtkDataSet* output = fixtures::Output(filter);
  // The unnamed array came first in the input. Finding it after "velocity" shows that the original
  // was removed and the product appended.
  EXPECT_EQ(fixtures::PointArrayNames(output), (std::vector<std::string>{ "velocity", "<null>" }));
  vtkDataArray* product = output->GetPointData()->GetVectors();
  ASSERT_NE(product, nullptr);
  // The product must be a new array, as the original still belongs to the input.
  EXPECT_NE(product, vectors.GetPointer());
  EXPECT_EQ(fixtures::Values(product), (std::vector<double>{ 1, 2, 3 }));
}

struct UnqualifiedCase
{
  const char* Label;
  int Components;
  bool CellData;
};

std::ostream& operator<<(std::ostream& os, const UnqualifiedCase& c)
{
  return os << c.Label;
}

class FilterUnqualified : public ::testing::TestWithParam<UnqualifiedCase>
{
};

// The "velocity" array has three components and lies on the points, so an empty output also shows
// that the filter does not fall back to another array when the requested one does not qualify.
TEST_P(FilterUnqualified, LeavesTheOutputEmpty)
{
  const UnqualifiedCase& c = GetParam();
  auto input = fixtures::Points(2);
  input->GetPointData()->AddArray(fixtures::Vectors("velocity", { 1, 2, 3, 4, 5, 6 }));
  if (c.CellData)
  {
    // One vertex cell per point gives the data set two cells, matching the two tuples of the cell
    // array.
    vtkNew<vtkCellArray> verts;
    verts->InsertNextCell({ 0 });
    verts->InsertNextCell({ 1 });
    input->SetVerts(verts);
    input->GetCellData()->AddArray(fixtures::Ramp<vtkDoubleArray>("disp", 2, c.Components));
  }
  else
  {
    input->GetPointData()->AddArray(fixtures::Ramp<vtkDoubleArray>("disp", 2, c.Components));
  }

  auto filter = fixtures::Run(input, "disp",
    1.0, c.CellData ? vtkDataObject::FIELD_ASSOCIATION_CELLS : vtkDataObject::FIELD_ASSOCIATION_POINTS);
  vtkDataSet* output = fixtures::Output(filter);
  ASSERT_NE(output, nullptr);
  // The output is empty but still has the input's data set type.
  EXPECT_STREQ(output->GetClassName(), "vtkPolyData");
  EXPECT_EQ(output->GetNumberOfPoints(), 0);
  EXPECT_EQ(output->GetPointData()->GetNumberOfArrays(), 0);
  EXPECT_EQ(output->GetCellData()->GetNumberOfArrays(), 0);
}

// The point rows leave out three components, the width that qualifies. The cell row uses exactly
// that width, so its association alone must rule it out.
INSTANTIATE_TEST_SUITE_P(Table, FilterUnqualified,
  ::testing::Values(UnqualifiedCase{ "OneComponent", 1, false },
    UnqualifiedCase{ "TwoComponents", 2, false }, UnqualifiedCase{ "FourComponents", 4, false },
    UnqualifiedCase{ "CellData", 3, true }),
  [](const ::testing::TestParamInfo<UnqualifiedCase>& info) { return info.param.Label; });

// Here the name matches nothing, whereas the table's arrays exist but have the wrong width or
// association.
TEST(FilterUnqualified, AMissingArrayLeavesTheOutputEmpty)
{
  auto input = fixtures::Points(2);
  input->GetPointData()->AddArray(fixtures::Vectors("velocity", { 1, 2, 3, 4, 5, 6 }));
  auto filter = fixtures::Run(input, "no such array", 1.0);
  EXPECT_EQ(fixtures::Output(filter)->GetNumberOfPoints(), 0);
  EXPECT_EQ(fixtures::Output(filter)->GetPointData()->GetNumberOfArrays(), 0);
}

} // namespace
