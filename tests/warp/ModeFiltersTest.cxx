// vtkDilatrixModeArrows and vtkDilatrixFiniteValues on a table of inputs:
// polygonal data, unstructured grids and multiblock data sets (with a block
// that lacks the arrays), float and double values, empty inputs, nothing
// marked, NaN and infinite tuples. Each output is judged against the
// input's values read back plainly here, bit for bit.

#include "vtkDilatrixFiniteValues.h"
#include "vtkDilatrixModeArrows.h"

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointSet.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Inputs are built from closed formulas, run through one of the two filters, and the outputs are
// compared with what the input arrays hold when read one component at a time. MakeInput makes the
// data, Leaves flattens it to a list of data sets, and BitsOf turns values into integers so that
// comparisons are exact. The arrows suite derives its expectation from the input through
// ExpectedPoints and then measures the glyphs against the gathered points. The finite-values suite
// first replaces the "Mode" arrays by those of ModeValues and records their bits before the filter
// runs, since a change made in place would otherwise go unnoticed. Both suites are driven by
// tables of cases, so a new input is a new table row.
constexpr const char* Mark = "vtkDilatrixArrowPoints";
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

/// The bits of a double, NaNs told apart.
unsigned long long BitsOf(double value)
{
  // Copying the bytes avoids reading a double through a pointer to another type, which is
  // undefined. Compared as integers, a NaN equals itself and 0.0 differs from -0.0, neither of
  // which holds for == on doubles.
  unsigned long long bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

/// An array of `type` with `components`, value (t, c) of `value(t, c)`.
template <typename Value>
vtkSmartPointer<vtkDataArray> Filled(
  int type, const char* name, int components, vtkIdType tuples, Value value)
{
  vtkSmartPointer<vtkDataArray> array;
  // CreateDataArray hands over a reference the caller owns; TakeReference adopts it, where a plain
  // assignment would add a second one and leak the array.
  array.TakeReference(vtkDataArray::CreateDataArray(type));
  array->SetName(name);
  // The component count has to be set before the tuple count, because the allocation is tuples
  // times components.
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(tuples);
  for (vtkIdType t = 0; t < tuples; ++t)
  {
    for (int c = 0; c < components; ++c)
    {
      // SetComponent converts to the array's own type: a float array rounds the double and an int
      // array drops the fraction. Expectations must therefore be read back from the array, not
      // computed again from the formula.
      array->SetComponent(t, c, value(t, c));
    }
  }
  return array;
}

/// The mark of point `t`: every third point marked (the first with 0
/// exactly), NaN on point 4 (not marked), -1 elsewhere; nothing marked
/// with `none`.
double MarkOf(vtkIdType t, bool none)
{
  // This comes before the test of `none`, so the NaN is present even when nothing is marked. Since
  // 4 is no multiple of 3, it takes the place of a -1 and not of a mark.
  if (t == 4)
  {
    return NaN;
  }
  // Point 0 gets 0, point 3 gets 1.5, point 5 gets -1 and point 6 gets 3. The marks differ from
  // point to point, so values gathered in the wrong order show up.
  return !none && t % 3 == 0 ? 0.5 * t : -1.0;
}

enum class Kind
{
  PolyData,
  UnstructuredGrid,
  MultiBlock
};

/// A data set of `kind` with `n` points of `type`, the vectors "Mode" of
/// `type` and the mark (double, or float for float data); a multiblock
/// holds a polygonal block, an unstructured block without the mark and
/// the vectors, and a null block, then an unstructured block with both.
vtkSmartPointer<vtkDataObject> MakeInput(Kind kind, int type, vtkIdType n, bool nothingMarked, unsigned seed)
{
  // Builds one data set. `shift` enters both the coordinates and the vectors, so blocks built with
  // different shifts hold different values and a mix-up between them is detected.
  auto leaf = [&](bool poly, bool marked, unsigned shift) -> vtkSmartPointer<vtkDataSet>
  {
    vtkNew<vtkPoints> points;
    // SetData replaces the array inside vtkPoints, which is float by default; this is how the
    // coordinates get the precision of `type`.
    points->SetData(Filled(type, "Points", 3, n,
      [shift](vtkIdType t, int c) { return std::sin(0.37 * t + c + shift) * (1.0 + 1e-3 * t); }));
    vtkSmartPointer<vtkDataSet> data;
    if (poly)
    {
      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      polyData->SetPoints(points);
      vtkNew<vtkCellArray> triangles;
      // Points left over at the end belong to no cell: 40 points give 13 triangles over points 0
      // to 38. Point 39 is still marked and is still expected in the output, as marks go by point
      // and not by cell.
      for (vtkIdType i = 0; i + 2 < n; i += 3)
      {
        const vtkIdType ids[3] = { i, i + 1, i + 2 };
        triangles->InsertNextCell(3, ids);
      }
      polyData->SetPolys(triangles);
      data = polyData;
    }
    else
    {
      auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
      grid->SetPoints(points);
      // 33 points give 8 tetrahedra over points 0 to 31. The index is signed, so with no points
      // the condition is false at once.
      for (vtkIdType i = 0; i + 3 < n; i += 4)
      {
        const vtkIdType ids[4] = { i, i + 1, i + 2, i + 3 };
        grid->InsertNextCell(VTK_TETRA, 4, ids);
      }
      data = grid;
    }
    if (marked)
    {
      // SetVectors also makes "Mode" the active vectors, which the finite-values test later
      // requires of the output.
      data->GetPointData()->SetVectors(Filled(type, "Mode", 3, n,
        [shift](vtkIdType t, int c) { return std::cos(1.3 * t - c) * (c + 1) / (3.0 + shift); }));
      data->GetPointData()->AddArray(Filled(type == VTK_FLOAT ? VTK_FLOAT : VTK_DOUBLE, Mark, 1, n,
        [nothingMarked](vtkIdType t, int) { return MarkOf(t, nothingMarked); }));
      // An array no filter is asked about: the arrows' gathered points must not carry it, and the
      // finite-values output must hold the very same array object.
      data->GetPointData()->AddArray(Filled(VTK_INT, "Passenger", 1, n, [](vtkIdType t, int) { return t; }));
    }
    return data;
  };
  switch (kind)
  {
    case Kind::PolyData:
      return leaf(true, true, seed);
    case Kind::UnstructuredGrid:
      return leaf(false, true, seed);
    case Kind::MultiBlock:
    {
      vtkNew<vtkMultiBlockDataSet> blocks;
      blocks->SetBlock(0, leaf(true, true, seed));
      blocks->SetBlock(1, leaf(false, false, seed + 1));
      // The null lies between filled blocks, so the block count is 4 while Leaves returns 3 data
      // sets; block 3 is then leaf 2.
      blocks->SetBlock(2, nullptr);
      blocks->SetBlock(3, leaf(false, true, seed + 2));
      // The smart pointer takes its own reference before `blocks` goes out of scope and releases
      // the first one.
      return vtkSmartPointer<vtkDataObject>(blocks.GetPointer());
    }
  }
  return nullptr;
}

/// The data sets of `data` in traversal order (nulls left out).
std::vector<vtkDataSet*> Leaves(vtkDataObject* data)
{
  // The pointers are borrowed: they stay valid while `data` holds its blocks.
  std::vector<vtkDataSet*> found;
  if (auto* blocks = vtkMultiBlockDataSet::SafeDownCast(data))
  {
    // Goes one level deep, which is as deep as MakeInput nests; a composite inside a block would
    // be left out by the cast.
    for (unsigned b = 0; b < blocks->GetNumberOfBlocks(); ++b)
    {
      if (auto* leaf = vtkDataSet::SafeDownCast(blocks->GetBlock(b)))
      {
        found.push_back(leaf);
      }
    }
  }
  else if (auto* leaf = vtkDataSet::SafeDownCast(data))
  {
    found.push_back(leaf);
  }
  return found;
}

/// What port 1 must hold, read plainly from the input: the bits of the
/// marked points' coordinates, vectors and marks, leaf after leaf.
struct Expected
{
  // Points and Vectors hold three entries for each marked point and Marks holds one, so the size
  // of Marks is the number of marked points.
  std::vector<unsigned long long> Points, Vectors, Marks;
};

Expected ExpectedPoints(vtkDataObject* input)
{
  Expected expected;
  for (vtkDataSet* leaf : Leaves(input))
  {
    vtkDataArray* mark = leaf->GetPointData()->GetArray(Mark);
    vtkDataArray* vectors = leaf->GetPointData()->GetArray("Mode");
    // A leaf lacking either array fails the condition at once and adds nothing, so numbering
    // continues from the leaf before it to the next one that has both.
    for (vtkIdType t = 0; mark && vectors && t < leaf->GetNumberOfPoints(); ++t)
    {
      // Written as a negated >= so that NaN is skipped as well: `NaN < 0` is false and would let
      // point 4 through. A mark of exactly 0 counts.
      if (!(mark->GetComponent(t, 0) >= 0))
      {
        continue;
      }
      for (int c = 0; c < 3; ++c)
      {
        // A float coordinate widens to double exactly, so the bit comparison is as strict for
        // float data as for double.
        expected.Points.push_back(BitsOf(leaf->GetPoint(t)[c]));
        expected.Vectors.push_back(BitsOf(vectors->GetComponent(t, c)));
      }
      expected.Marks.push_back(BitsOf(mark->GetComponent(t, 0)));
    }
  }
  return expected;
}

// Lists values tuple by tuple, the order in which ExpectedPoints appends them. A null array gives
// an empty list, which lets leaves without values go through the same code.
std::vector<unsigned long long> AllBits(vtkDataArray* array)
{
  std::vector<unsigned long long> bits;
  for (vtkIdType t = 0; array && t < array->GetNumberOfTuples(); ++t)
  {
    for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    {
      bits.push_back(BitsOf(array->GetComponent(t, c)));
    }
  }
  return bits;
}

struct ArrowsCase
{
  const char* Name;
  Kind Input;
  int Type;
  vtkIdType Points;
  bool NothingMarked;
};

// With every third point marked, 40 points give 14 marks and 33 give 11. The multiblocks give 7
// from each of their two complete blocks, 14 in all, with 21 points to a block.
const ArrowsCase ArrowsCases[] = {
  { "PolyDataDouble", Kind::PolyData, VTK_DOUBLE, 40, false },
  { "PolyDataFloat", Kind::PolyData, VTK_FLOAT, 40, false },
  { "UnstructuredGridFloat", Kind::UnstructuredGrid, VTK_FLOAT, 33, false },
  { "MultiBlockDouble", Kind::MultiBlock, VTK_DOUBLE, 21, false },
  { "MultiBlockFloat", Kind::MultiBlock, VTK_FLOAT, 21, false },
  { "NothingMarked", Kind::UnstructuredGrid, VTK_DOUBLE, 30, true },
  { "EmptyPolyData", Kind::PolyData, VTK_DOUBLE, 0, false },
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// in place of the raw bytes of the struct.
void PrintTo(const ArrowsCase& param, std::ostream* os)
{
  *os << param.Name;
}

class ModeArrows : public testing::TestWithParam<ArrowsCase>
{
};

TEST_P(ModeArrows, GathersTheMarkedPointsAndGlyphsThemAlongTheVectors)
{
  const ArrowsCase& param = GetParam();
  auto input = MakeInput(param.Input, param.Type, param.Points, param.NothingMarked, 3);
  constexpr double Scale = 0.75;
  vtkNew<vtkDilatrixModeArrows> arrows;
  arrows->SetInputDataObject(input);
  arrows->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "Mode");
  arrows->SetScaleFactor(Scale);
  arrows->Update();
  auto* points = vtkPolyData::SafeDownCast(arrows->GetOutputDataObject(1));
  auto* glyphs = vtkPolyData::SafeDownCast(arrows->GetOutputDataObject(0));
  ASSERT_TRUE(points && glyphs);

  const Expected expected = ExpectedPoints(input);
  const vtkIdType marked = static_cast<vtkIdType>(expected.Marks.size());
  // Checks the table itself: a case meant to have marks must yield some, or the comparisons below
  // would pass on empty lists.
  EXPECT_EQ(param.NothingMarked || param.Points == 0, marked == 0);
  EXPECT_EQ(0, points->GetNumberOfCells());
  if (param.Points == 0)
  {
    // No leaf with points takes part: no points, no arrays, no arrows.
    EXPECT_EQ(nullptr, points->GetPoints());
    EXPECT_EQ(0, points->GetPointData()->GetNumberOfArrays());
    EXPECT_EQ(0, glyphs->GetNumberOfPoints());
    return;
  }
  ASSERT_NE(nullptr, points->GetPoints());
  EXPECT_EQ(param.Type, points->GetPoints()->GetDataType());
  EXPECT_EQ(expected.Points, AllBits(points->GetPoints()->GetData()));
  // The vectors, then the mark, and nothing else.
  ASSERT_EQ(2, points->GetPointData()->GetNumberOfArrays());
  vtkDataArray* vectors = points->GetPointData()->GetArray(0);
  vtkDataArray* mark = points->GetPointData()->GetArray(1);
  EXPECT_STREQ("Mode", vectors->GetName());
  EXPECT_STREQ(Mark, mark->GetName());
  EXPECT_EQ(param.Type, vectors->GetDataType());
  EXPECT_EQ(param.Type == VTK_FLOAT ? VTK_FLOAT : VTK_DOUBLE, mark->GetDataType());
  EXPECT_EQ(expected.Vectors, AllBits(vectors));
  EXPECT_EQ(expected.Marks, AllBits(mark));

  // One arrow per marked point, each as long as its vector times the
  // scale factor and along it: its farthest point from the base is the tip.
  if (marked == 0)
  {
    EXPECT_EQ(0, glyphs->GetNumberOfPoints());
    return;
  }
  // The arrows are taken to be equal-sized runs of points in the order of the marked points, so
  // arrow `a` owns points a * perArrow up to (a + 1) * perArrow. The division needs `marked` above
  // 0, which the return above ensures.
  ASSERT_EQ(0, glyphs->GetNumberOfPoints() % marked);
  const vtkIdType perArrow = glyphs->GetNumberOfPoints() / marked;
  ASSERT_GT(perArrow, 2);
  for (vtkIdType a = 0; a < marked; ++a)
  {
    // Starting at -1 makes the first point of the arrow be taken even if it lies on the base, at
    // distance 0.
    double base[3], vector[3], tip[3] = { 0, 0, 0 }, farthest = -1;
    points->GetPoint(a, base);
    vectors->GetTuple(a, vector);
    for (vtkIdType p = a * perArrow; p < (a + 1) * perArrow; ++p)
    {
      double at[3];
      glyphs->GetPoint(p, at);
      const double d = vtkMath::Distance2BetweenPoints(at, base);
      if (d > farthest)
      {
        farthest = d;
        std::copy(at, at + 3, tip);
      }
    }
    for (int c = 0; c < 3; ++c)
    {
      // The tolerance is absolute near the origin and grows with the coordinate. For example,
      // point 0 of the leaf with shift 3 has the vector x cos(0) / 6 = 0.1667, so its tip must lie
      // 0.75 times that, 0.125, beyond the base in x.
      EXPECT_NEAR(base[c] + Scale * vector[c], tip[c], 1e-5 * (1 + std::abs(base[c])))
        << param.Name << ": arrow " << a << ", component " << c;
    }
  }
}

// GoogleTest builds the test names from these strings, so they must be unique in the table and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, ModeArrows, testing::ValuesIn(ArrowsCases),
  [](const testing::TestParamInfo<ArrowsCase>& info) { return std::string(info.param.Name); });

TEST(ModeArrowsSelection, AnotherMarkArrayPicksItsOwnPoints)
{
  auto input = MakeInput(Kind::PolyData, VTK_DOUBLE, 12, false, 5);
  auto* data = vtkDataSet::SafeDownCast(input);
  // Points 7 and 9 only, by a mark of another name; the default one is absent.
  data->GetPointData()->GetArray(Mark)->SetName("Chosen");
  for (vtkIdType t = 0; t < 12; ++t)
  {
    // Overwrites all twelve marks, the NaN on point 4 included. Point 7 is no multiple of 3, so it
    // cannot come from the usual marking.
    data->GetPointData()->GetArray("Chosen")->SetComponent(t, 0, t == 7 || t == 9 ? 2.0 : -1.0);
  }
  vtkNew<vtkDilatrixModeArrows> arrows;
  arrows->SetInputDataObject(input);
  arrows->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "Mode");
  arrows->Update();
  EXPECT_EQ(nullptr, vtkPolyData::SafeDownCast(arrows->GetOutputDataObject(1))->GetPoints());
  // The second Update has to run the filter again on an unchanged input, so this checks too that
  // setting the name marks the filter as modified.
  arrows->SetMarkArrayName("Chosen");
  arrows->Update();
  auto* points = vtkPolyData::SafeDownCast(arrows->GetOutputDataObject(1));
  ASSERT_EQ(2, points->GetNumberOfPoints());
  EXPECT_EQ(BitsOf(data->GetPoint(7)[1]), BitsOf(points->GetPoint(0)[1]));
  EXPECT_EQ(BitsOf(data->GetPoint(9)[2]), BitsOf(points->GetPoint(1)[2]));
  EXPECT_STREQ("Chosen", points->GetPointData()->GetArray(1)->GetName());
}

/// The input's array "Mode" of a finite-values case: every tuple finite,
/// or with a NaN in one component of tuple 1 and infinities in tuples 5
/// and the last.
vtkSmartPointer<vtkDataArray> ModeValues(int type, bool soa, vtkIdType n, bool spoil)
{
  vtkSmartPointer<vtkDataArray> values;
  // CreateDataArray gives arrays with interleaved components, so the layout with one buffer per
  // component is made directly. It is double here whatever `type` says.
  if (soa)
  {
    values = vtkSmartPointer<vtkSOADataArrayTemplate<double>>::New();
    values->SetName("Mode");
    values->SetNumberOfComponents(3);
    values->SetNumberOfTuples(n);
  }
  else
  {
    values = Filled(type, "Mode", 3, n, [](vtkIdType, int) { return 0.0; });
  }
  for (vtkIdType t = 0; t < n; ++t)
  {
    for (int c = 0; c < 3; ++c)
    {
      // An int array keeps the whole part: tuple 0, component 1 is sin(1) * 1000 = 841.47 and is
      // stored as 841.
      double value = std::sin(0.7 * t + c) * 1e3;
      // One component of the tuple is spoilt and the other two stay finite, which shows whether
      // the filter clears whole tuples or single components. Use `spoil` with floating-point
      // types, as NaN and infinity have no integer value.
      if (spoil && ((t == 1 && c == 2) || (t == 5 && c == 0)))
      {
        value = t == 1 ? NaN : Infinity;
      }
      // With 20 points the spoilt tuples are 1, 5 and 19. The last tuple catches a loop that stops
      // one short.
      if (spoil && t == n - 1 && c == 1)
      {
        value = -Infinity;
      }
      values->SetComponent(t, c, value);
    }
  }
  return values;
}

// Type and SOA describe the "Mode" array alone; the coordinates are double in all these cases.
struct FiniteCase
{
  const char* Name;
  Kind Input;
  int Type;
  bool SOA;
  vtkIdType Points;
  bool Spoil;
};

const FiniteCase FiniteCases[] = {
  { "PolyDataDoubleSpoilt", Kind::PolyData, VTK_DOUBLE, false, 20, true },
  { "PolyDataFloatSpoilt", Kind::PolyData, VTK_FLOAT, false, 20, true },
  { "UnstructuredGridSOASpoilt", Kind::UnstructuredGrid, VTK_DOUBLE, true, 16, true },
  { "UnstructuredGridAllFinite", Kind::UnstructuredGrid, VTK_FLOAT, false, 16, false },
  { "IntegerValues", Kind::PolyData, VTK_INT, false, 12, false },
  { "MultiBlockSpoilt", Kind::MultiBlock, VTK_DOUBLE, false, 20, true },
  { "EmptyPolyData", Kind::PolyData, VTK_DOUBLE, false, 0, false },
};

void PrintTo(const FiniteCase& param, std::ostream* os)
{
  *os << param.Name;
}

class FiniteValues : public testing::TestWithParam<FiniteCase>
{
};

TEST_P(FiniteValues, ZeroesTheNonFiniteTuplesOfACopyAndKeepsTheRest)
{
  const FiniteCase& param = GetParam();
  auto input = MakeInput(param.Input, VTK_DOUBLE, param.Points, false, 1);
  // In a multiblock, the last block's values are all finite: it keeps
  // its array while the first's is cleaned.
  const std::vector<vtkDataSet*> inputLeaves = Leaves(input);
  // Runs parallel to `inputLeaves`, with null for a leaf that has no arrays. The references keep
  // the given arrays alive for comparison by address after the filter has run.
  std::vector<vtkSmartPointer<vtkDataArray>> given;
  for (std::size_t l = 0; l < inputLeaves.size(); ++l)
  {
    const bool carries = inputLeaves[l]->GetPointData()->GetArray(Mark) != nullptr;
    auto values = carries ? ModeValues(param.Type, param.SOA, param.Points, param.Spoil && l == 0) : nullptr;
    if (values)
    {
      // Takes the place of the "Mode" array from MakeInput, so the filter finds these values under
      // that name.
      inputLeaves[l]->GetPointData()->SetVectors(values);
    }
    given.push_back(values);
  }
  // `given` points to the arrays the filter reads, so this copy of their bits is what can reveal a
  // write to the input.
  std::vector<std::vector<unsigned long long>> before;
  for (const auto& values : given)
  {
    before.push_back(AllBits(values));
  }

  vtkNew<vtkDilatrixFiniteValues> finite;
  finite->SetInputDataObject(input);
  finite->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "Mode");
  finite->Update();
  vtkDataObject* output = finite->GetOutputDataObject(0);
  ASSERT_NE(nullptr, output);
  EXPECT_STREQ(input->GetClassName(), output->GetClassName());
  const std::vector<vtkDataSet*> outputLeaves = Leaves(output);
  // Must stop the test on failure, as the loop below uses one index for both lists.
  ASSERT_EQ(inputLeaves.size(), outputLeaves.size());
  if (auto* blocks = vtkMultiBlockDataSet::SafeDownCast(output))
  {
    // Leaves skips nulls, so the block count and the null's position need their own check.
    EXPECT_EQ(4u, blocks->GetNumberOfBlocks());
    EXPECT_EQ(nullptr, blocks->GetBlock(2));
  }
  for (std::size_t l = 0; l < outputLeaves.size(); ++l)
  {
    // The input as it was.
    EXPECT_EQ(before[l], AllBits(given[l])) << "leaf " << l;
    vtkDataArray* cleaned = outputLeaves[l]->GetPointData()->GetArray("Mode");
    if (!given[l])
    {
      EXPECT_EQ(nullptr, cleaned);
      EXPECT_EQ(vtkPointSet::SafeDownCast(inputLeaves[l])->GetPoints(),
        vtkPointSet::SafeDownCast(outputLeaves[l])->GetPoints())
        << "a block without the array is passed on";
      continue;
    }
    ASSERT_NE(nullptr, cleaned);
    // Has to match the condition under which ModeValues was asked to spoil the values above.
    const bool spoilt = param.Spoil && l == 0;
    // With nothing to clean, the output must share the input's array, not hold an equal copy; with
    // something to clean, it must be another array.
    EXPECT_EQ(!spoilt, cleaned == given[l].GetPointer()) << "leaf " << l;
    EXPECT_STREQ(given[l]->GetClassName(), cleaned->GetClassName());
    EXPECT_EQ(cleaned, outputLeaves[l]->GetPointData()->GetVectors()) << "it stays the active vectors";
    EXPECT_EQ(inputLeaves[l]->GetPointData()->GetArray("Passenger"),
      outputLeaves[l]->GetPointData()->GetArray("Passenger"));
    ASSERT_EQ(given[l]->GetNumberOfTuples(), cleaned->GetNumberOfTuples());
    double largest = 0;
    for (vtkIdType t = 0; t < cleaned->GetNumberOfTuples(); ++t)
    {
      bool finiteTuple = true;
      for (int c = 0; c < 3; ++c)
      {
        finiteTuple = finiteTuple && std::isfinite(given[l]->GetComponent(t, c));
      }
      for (int c = 0; c < 3; ++c)
      {
        // The comparison by bits asks for +0.0 in a cleared tuple; -0.0 would fail.
        const double expected = finiteTuple ? given[l]->GetComponent(t, c) : 0.0;
        EXPECT_EQ(BitsOf(expected), BitsOf(cleaned->GetComponent(t, c)))
          << "leaf " << l << ", tuple " << t << ", component " << c;
        largest = finiteTuple ? std::max(largest, std::abs(expected)) : largest;
      }
    }
    // Ranges taken on the output come from the cleaned values.
    if (cleaned->GetNumberOfTuples() > 0)
    {
      double range[2];
      // An array can answer GetRange from a stored range, so one carried over from the spoilt
      // values would show here as an infinite bound. The bound is checked against the largest
      // magnitude over all three components, which component 0 cannot exceed.
      cleaned->GetRange(range, 0);
      EXPECT_TRUE(std::isfinite(range[0]) && std::isfinite(range[1])) << range[0] << " " << range[1];
      EXPECT_LE(std::max(std::abs(range[0]), std::abs(range[1])), largest);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FiniteValues, testing::ValuesIn(FiniteCases),
  [](const testing::TestParamInfo<FiniteCase>& info) { return std::string(info.param.Name); });

} // namespace
