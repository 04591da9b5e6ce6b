// vtkDilatrixWarpVector against vtkWarpVector on the same inputs: the
// output must be the same bit for bit, in every case the filter serves
// with its own loop and in every case it hands to vtkWarpVector.

#include "DilatrixPointWarp.h"
#include "DilatrixValueRanges.h"
#include "WarpFixtures.h"
#include "vtkDilatrixWarpVector.h"

#include <vtkAbstractArray.h>
#include <vtkDataSetAttributes.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkSMPTools.h>
#include <vtkWarpVector.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using fixtures::Kind;
using fixtures::Layout;

/// The bits of every value of `array`, component by component, as doubles:
/// float and double values convert exactly, NaNs keep their sign.
std::vector<unsigned long long> Bits(vtkDataArray* array)
{
  std::vector<unsigned long long> bits;
  const vtkIdType values = array->GetNumberOfValues();
  bits.reserve(static_cast<std::size_t>(values));
  for (vtkIdType i = 0; i < values; ++i)
  {
    const double value = array->GetComponent(i / array->GetNumberOfComponents(),
      static_cast<int>(i % array->GetNumberOfComponents()));
    unsigned long long word;
    std::memcpy(&word, &value, sizeof word);
    bits.push_back(word);
  }
  return bits;
}

/// Whether two arrays are alike: name, class, shape and every value's bits
/// (for AOS arrays, their memory byte for byte).
void ExpectSameArray(vtkAbstractArray* ours, vtkAbstractArray* theirs, const std::string& where)
{
  ASSERT_EQ(ours == nullptr, theirs == nullptr) << where;
  if (!ours)
  {
    return;
  }
  EXPECT_STREQ(ours->GetName(), theirs->GetName()) << where;
  EXPECT_STREQ(ours->GetClassName(), theirs->GetClassName()) << where;
  ASSERT_EQ(ours->GetNumberOfComponents(), theirs->GetNumberOfComponents()) << where;
  ASSERT_EQ(ours->GetNumberOfTuples(), theirs->GetNumberOfTuples()) << where;
  if (ours == theirs)
  {
    return;
  }
  if (ours->HasStandardMemoryLayout() && theirs->HasStandardMemoryLayout() &&
    ours->GetDataType() == theirs->GetDataType())
  {
    const std::size_t bytes =
      static_cast<std::size_t>(ours->GetNumberOfValues()) * ours->GetDataTypeSize();
    EXPECT_EQ(0, bytes ? std::memcmp(ours->GetVoidPointer(0), theirs->GetVoidPointer(0), bytes) : 0)
      << where << ": values differ";
    return;
  }
  auto* ourData = vtkDataArray::SafeDownCast(ours);
  auto* theirData = vtkDataArray::SafeDownCast(theirs);
  ASSERT_TRUE(ourData && theirData) << where;
  EXPECT_EQ(Bits(ourData), Bits(theirData)) << where << ": values differ";
}

/// The bits of a range pair.
std::vector<unsigned long long> RangeBits(const double (&range)[2])
{
  std::vector<unsigned long long> bits(2);
  std::memcpy(bits.data(), range, sizeof range);
  return bits;
}

/// What two arrays answer to every range query, per component and of the
/// norm, over all values and over the finite ones. `ours` is asked first,
/// so that it answers from whatever it has cached.
void ExpectSameRanges(vtkDataArray* ours, vtkDataArray* theirs, const std::string& where)
{
  for (int c = -1; c < ours->GetNumberOfComponents(); ++c)
  {
    double our[2], their[2], ourFinite[2], theirFinite[2];
    ours->GetRange(our, c);
    ours->GetFiniteRange(ourFinite, c);
    theirs->GetRange(their, c);
    theirs->GetFiniteRange(theirFinite, c);
    EXPECT_EQ(RangeBits(our), RangeBits(their)) << where << ": range of component " << c;
    EXPECT_EQ(RangeBits(ourFinite), RangeBits(theirFinite)) << where << ": finite range of component " << c;
  }
}

/// The arrays of two attribute sets and which of them are the active
/// attributes (normals, vectors, scalars...).
void ExpectSameAttributes(vtkFieldData* ours, vtkFieldData* theirs, const std::string& where)
{
  ASSERT_EQ(ours->GetNumberOfArrays(), theirs->GetNumberOfArrays()) << where;
  for (int i = 0; i < ours->GetNumberOfArrays(); ++i)
  {
    ExpectSameArray(ours->GetAbstractArray(i), theirs->GetAbstractArray(i),
      where + " array " + std::to_string(i));
  }
  auto* ourAttributes = vtkDataSetAttributes::SafeDownCast(ours);
  auto* theirAttributes = vtkDataSetAttributes::SafeDownCast(theirs);
  if (ourAttributes && theirAttributes)
  {
    for (int a = 0; a < vtkDataSetAttributes::NUM_ATTRIBUTES; ++a)
    {
      vtkAbstractArray* o = ourAttributes->GetAbstractAttribute(a);
      vtkAbstractArray* t = theirAttributes->GetAbstractAttribute(a);
      EXPECT_EQ(o ? std::string(o->GetName()) : "(none)", t ? std::string(t->GetName()) : "(none)")
        << where << ": active " << vtkDataSetAttributes::GetAttributeTypeAsString(a);
    }
  }
}

/// Two outputs alike: type, points, cells, point, cell and field data.
void ExpectSameOutput(vtkDataObject* ours, vtkDataObject* theirs)
{
  ASSERT_TRUE(ours && theirs);
  ASSERT_STREQ(ours->GetClassName(), theirs->GetClassName());
  auto* ourSet = vtkDataSet::SafeDownCast(ours);
  auto* theirSet = vtkDataSet::SafeDownCast(theirs);
  ASSERT_TRUE(ourSet && theirSet);
  ASSERT_EQ(ourSet->GetNumberOfPoints(), theirSet->GetNumberOfPoints());
  auto* ourPoints = vtkPointSet::SafeDownCast(ours);
  auto* theirPoints = vtkPointSet::SafeDownCast(theirs);
  ASSERT_EQ(ourPoints != nullptr, theirPoints != nullptr);
  if (ourPoints)
  {
    ASSERT_EQ(ourPoints->GetPoints() != nullptr, theirPoints->GetPoints() != nullptr);
    if (ourPoints->GetPoints())
    {
      ExpectSameArray(ourPoints->GetPoints()->GetData(), theirPoints->GetPoints()->GetData(), "points");
      ExpectSameRanges(ourPoints->GetPoints()->GetData(), theirPoints->GetPoints()->GetData(), "points");
    }
  }
  ASSERT_EQ(ourSet->GetNumberOfCells(), theirSet->GetNumberOfCells());
  vtkNew<vtkIdList> ourIds, theirIds;
  for (vtkIdType c = 0; c < ourSet->GetNumberOfCells(); ++c)
  {
    ASSERT_EQ(ourSet->GetCellType(c), theirSet->GetCellType(c)) << "cell " << c;
    ourSet->GetCellPoints(c, ourIds);
    theirSet->GetCellPoints(c, theirIds);
    ASSERT_EQ(ourIds->GetNumberOfIds(), theirIds->GetNumberOfIds()) << "cell " << c;
    for (vtkIdType k = 0; k < ourIds->GetNumberOfIds(); ++k)
    {
      ASSERT_EQ(ourIds->GetId(k), theirIds->GetId(k)) << "cell " << c;
    }
  }
  ExpectSameAttributes(ourSet->GetPointData(), theirSet->GetPointData(), "point data");
  ExpectSameAttributes(ourSet->GetCellData(), theirSet->GetCellData(), "cell data");
  ExpectSameAttributes(ours->GetFieldData(), theirs->GetFieldData(), "field data");
}

/// What a case does to the input or the selection before the warp.
enum class Twist
{
  None,
  NonFinite,      // NaN, infinities and values beyond float in the vectors
  NoPoints,       // a poly data set without a points object
  ZeroPoints,     // points and vectors with no tuples
  AbsentArray,    // the selection names an array the input lacks
  NoVectors,      // the input has no vectors, the selection is the default
  ActiveVectors,  // the default selection: the input's active vectors
};

struct WarpCase
{
  std::string Name;
  Kind DataKind;
  int PointsType;
  Layout PointsLayout;
  int VectorsType;
  Layout VectorsLayout;
  double Factor;
  int Precision;
  Twist Change;
};

std::ostream& operator<<(std::ostream& os, const WarpCase& c)
{
  return os << c.Name;
}

/// Run `filter` on `input` as the case says; its output.
vtkSmartPointer<vtkDataObject> Warp(vtkWarpVector* filter, vtkDataSet* input, const WarpCase& c)
{
  filter->SetInputData(input);
  filter->SetScaleFactor(c.Factor);
  filter->SetOutputPointsPrecision(c.Precision);
  if (c.Change == Twist::AbsentArray)
  {
    filter->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "absent");
  }
  else if (c.Change != Twist::ActiveVectors && c.Change != Twist::NoVectors)
  {
    filter->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "mode");
  }
  filter->Update();
  return filter->GetOutputDataObject(0);
}

vtkSmartPointer<vtkDataSet> CaseInput(const WarpCase& c, vtkIdType n)
{
  auto input = fixtures::MakeInput(
    c.DataKind, c.PointsType, c.PointsLayout, c.VectorsType, c.VectorsLayout, n);
  auto* pointSet = vtkPointSet::SafeDownCast(input);
  vtkDataArray* vectors = input->GetPointData()->GetArray("mode");
  switch (c.Change)
  {
    case Twist::NonFinite:
    {
      const double odd[] = { std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1e39, -3e300, 0.0, -0.0 };
      for (vtkIdType t = 0; t < vectors->GetNumberOfTuples(); t += 5)
      {
        vectors->SetComponent(t, static_cast<int>(t % 3), odd[(t / 5) % 8]);
      }
      break;
    }
    case Twist::NoPoints:
      pointSet->SetPoints(nullptr);
      break;
    case Twist::ZeroPoints:
      pointSet->GetPoints()->SetNumberOfPoints(0);
      vectors->SetNumberOfTuples(0);
      break;
    case Twist::NoVectors:
      input->GetPointData()->RemoveArray("mode");
      break;
    default:
      break;
  }
  return input;
}

class WarpAgreement : public ::testing::TestWithParam<WarpCase>
{
};

TEST_P(WarpAgreement, OutputIsVtkWarpVectorsBitForBit)
{
  const WarpCase& c = GetParam();
  auto input = CaseInput(c, 1000);
  vtkNew<vtkWarpVector> reference;
  vtkNew<vtkDilatrixWarpVector> compiled;
  auto theirs = Warp(reference, input, c);
  auto ours = Warp(compiled, input, c);
  ExpectSameOutput(ours, theirs);
}

constexpr int Default = vtkAlgorithm::DEFAULT_PRECISION;

std::vector<WarpCase> Cases()
{
  std::vector<WarpCase> cases;
  const struct
  {
    const char* Name;
    int Type;
    Layout Stored;
  } reals[] = { { "FloatAOS", VTK_FLOAT, Layout::AOS }, { "DoubleAOS", VTK_DOUBLE, Layout::AOS },
    { "FloatSOA", VTK_FLOAT, Layout::SOA }, { "DoubleSOA", VTK_DOUBLE, Layout::SOA } };
  const struct
  {
    const char* Name;
    double Value;
  } factors[] = { { "One", 1.0 }, { "Zero", 0.0 }, { "Negative", -2.5 }, { "Tiny", 1e-4 },
    { "Inexact", 0.37 } };
  const struct
  {
    const char* Name;
    Kind Value;
  } kinds[] = { { "PolyData", Kind::PolyData }, { "UnstructuredGrid", Kind::UnstructuredGrid } };
  for (const auto& kind : kinds)
  {
    for (const auto& p : reals)
    {
      for (const auto& v : reals)
      {
        for (const auto& f : factors)
        {
          cases.push_back({ std::string(kind.Name) + "_Points" + p.Name + "_Vectors" + v.Name + "_" +
              f.Name,
            kind.Value, p.Type, p.Stored, v.Type, v.Stored, f.Value, Default, Twist::None });
        }
        for (const double factor : { 0.0, 1e-4, -1.0 })
        {
          cases.push_back({ std::string(kind.Name) + "_Points" + p.Name + "_Vectors" + v.Name +
              "_NonFinite" + (factor == 0.0 ? "Zero" : factor > 0.0 ? "Tiny" : "MinusOne"),
            kind.Value, p.Type, p.Stored, v.Type, v.Stored, factor, Default, Twist::NonFinite });
        }
      }
    }
  }
  const Layout A = Layout::AOS, S = Layout::SOA;
  const double f = 0.37;
  cases.insert(cases.end(), {
    { "StructuredGrid", Kind::StructuredGrid, VTK_FLOAT, A, VTK_DOUBLE, S, f, Default, Twist::None },
    { "ImageDataFallsBack", Kind::ImageData, VTK_DOUBLE, A, VTK_FLOAT, A, f, Default, Twist::None },
    { "ImageDataSinglePrecision", Kind::ImageData, VTK_DOUBLE, A, VTK_DOUBLE, A, f,
      vtkAlgorithm::SINGLE_PRECISION, Twist::None },
    { "RectilinearGridFallsBack", Kind::RectilinearGrid, VTK_DOUBLE, A, VTK_DOUBLE, S, f, Default,
      Twist::None },
    { "DoublePointsSinglePrecision", Kind::PolyData, VTK_DOUBLE, A, VTK_DOUBLE, A, f,
      vtkAlgorithm::SINGLE_PRECISION, Twist::None },
    { "FloatPointsDoublePrecision", Kind::UnstructuredGrid, VTK_FLOAT, S, VTK_FLOAT, A, f,
      vtkAlgorithm::DOUBLE_PRECISION, Twist::None },
    { "NonFiniteIntoSinglePrecision", Kind::PolyData, VTK_DOUBLE, A, VTK_DOUBLE, A, 2.0,
      vtkAlgorithm::SINGLE_PRECISION, Twist::NonFinite },
    { "IntegerPoints", Kind::PolyData, VTK_INT, A, VTK_DOUBLE, A, f, Default, Twist::None },
    { "IntegerPointsDoublePrecision", Kind::PolyData, VTK_INT, A, VTK_FLOAT, A, f,
      vtkAlgorithm::DOUBLE_PRECISION, Twist::None },
    { "IntegerVectors", Kind::UnstructuredGrid, VTK_FLOAT, A, VTK_SHORT, A, f, Default, Twist::None },
    { "NoPoints", Kind::PolyData, VTK_FLOAT, A, VTK_FLOAT, A, f, Default, Twist::NoPoints },
    { "ZeroPoints", Kind::UnstructuredGrid, VTK_FLOAT, A, VTK_FLOAT, A, f, Default, Twist::ZeroPoints },
    { "AbsentArray", Kind::PolyData, VTK_FLOAT, A, VTK_FLOAT, A, f, Default, Twist::AbsentArray },
    { "NoVectors", Kind::UnstructuredGrid, VTK_DOUBLE, A, VTK_DOUBLE, A, f, Default, Twist::NoVectors },
    { "ActiveVectors", Kind::PolyData, VTK_FLOAT, A, VTK_DOUBLE, S, f, Default, Twist::ActiveVectors },
  });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, WarpAgreement, ::testing::ValuesIn(Cases()),
  [](const ::testing::TestParamInfo<WarpCase>& info) { return info.param.Name; });

/// The loop itself, apart from the filter's choice of path: it serves
/// every real pair of points and vectors, into float and into double,
/// with vtkWarpVector's coordinates; it declines integer arrays and
/// leaves the output as it was.
TEST(PointWarp, ServesRealArraysWithVtkWarpVectorsCoordinates)
{
  for (const int pointsType : { VTK_FLOAT, VTK_DOUBLE })
  {
    for (const int vectorsType : { VTK_FLOAT, VTK_DOUBLE })
    {
      for (const Layout pointsLayout : { Layout::AOS, Layout::SOA })
      {
        for (const Layout vectorsLayout : { Layout::AOS, Layout::SOA })
        {
          for (const int precision : { vtkAlgorithm::SINGLE_PRECISION, vtkAlgorithm::DOUBLE_PRECISION })
          {
            const WarpCase c{ "loop", Kind::PolyData, pointsType, pointsLayout, vectorsType,
              vectorsLayout, -0.37, precision, Twist::NonFinite };
            auto input = CaseInput(c, 999);
            vtkNew<vtkWarpVector> reference;
            auto theirs = vtkPointSet::SafeDownCast(Warp(reference, input, c));
            vtkNew<vtkPoints> ours;
            ours->SetDataType(precision == vtkAlgorithm::SINGLE_PRECISION ? VTK_FLOAT : VTK_DOUBLE);
            ours->SetNumberOfPoints(999);
            dilatrix::ValueRanges ranges;
            ASSERT_TRUE(dilatrix::WarpPoints(vtkPointSet::SafeDownCast(input)->GetPoints()->GetData(),
              input->GetPointData()->GetArray("mode"), -0.37, ours->GetData(), ranges));
            SCOPED_TRACE(std::to_string(pointsType) + " " + std::to_string(vectorsType) + " " +
              std::to_string(static_cast<int>(pointsLayout)) + " " +
              std::to_string(static_cast<int>(vectorsLayout)) + " " + std::to_string(precision));
            ExpectSameArray(ours->GetData(), theirs->GetPoints()->GetData(), "points");
            // The sweep's ranges, stored, are what VTK computes of the values.
            dilatrix::StoreRanges(ours->GetData(), ranges);
            ExpectSameRanges(ours->GetData(), theirs->GetPoints()->GetData(), "points");
          }
        }
      }
    }
  }
}

TEST(PointWarp, DeclinesIntegerArrays)
{
  for (const auto& types : { std::pair<int, int>{ VTK_INT, VTK_FLOAT },
         std::pair<int, int>{ VTK_DOUBLE, VTK_SHORT } })
  {
    auto points = fixtures::Values("Points", types.first, Layout::AOS, 50, 1);
    auto vectors = fixtures::Values("mode", types.second, Layout::AOS, 50, 2);
    vtkNew<vtkDoubleArray> output;
    output->SetNumberOfComponents(3);
    output->SetNumberOfTuples(50);
    output->Fill(42.0);
    dilatrix::ValueRanges ranges;
    EXPECT_FALSE(dilatrix::WarpPoints(points, vectors, 1.0, output, ranges));
    for (vtkIdType i = 0; i < output->GetNumberOfValues(); ++i)
    {
      ASSERT_EQ(42.0, output->GetValue(i));
    }
  }
}

/// Where the loop serves the warp, the moved points carry their ranges as
/// cached entries, so that a range query (ParaView's data information, on
/// every frame) takes no pass of its own; the agreement tests check that
/// they are what VTK computes.
TEST(WarpRanges, MovedPointsCarryTheirRanges)
{
  for (const Twist twist : { Twist::None, Twist::NonFinite })
  {
    const WarpCase c{ "ranges", Kind::UnstructuredGrid, VTK_DOUBLE, Layout::AOS, VTK_FLOAT, Layout::AOS,
      0.37, Default, twist };
    vtkNew<vtkDilatrixWarpVector> compiled;
    auto ours = vtkPointSet::SafeDownCast(Warp(compiled, CaseInput(c, 1000), c));
    ASSERT_TRUE(ours && ours->GetPoints());
    vtkInformation* info = ours->GetPoints()->GetData()->GetInformation();
    EXPECT_TRUE(info->Has(vtkAbstractArray::PER_COMPONENT()));
    EXPECT_TRUE(info->Has(vtkAbstractArray::PER_FINITE_COMPONENT()));
    EXPECT_TRUE(info->Has(vtkDataArray::L2_NORM_RANGE()));
    EXPECT_TRUE(info->Has(vtkDataArray::L2_NORM_FINITE_RANGE()));
  }
}

/// Under the STDThread backend, on inputs long enough to be split among
/// threads, the output is the same as vtkWarpVector's (itself threaded).
TEST(WarpThreads, SplitAmongThreadsAgreesWithVtkWarpVector)
{
  const std::string previous = vtkSMPTools::GetBackend();
  if (!vtkSMPTools::SetBackend("STDThread"))
  {
    GTEST_SKIP() << "VTK was built without the STDThread backend";
  }
  vtkSMPTools::Initialize(4);
  ASSERT_STREQ("STDThread", vtkSMPTools::GetBackend());
  for (const Kind kind : { Kind::PolyData, Kind::UnstructuredGrid })
  {
    for (const int pointsType : { VTK_FLOAT, VTK_DOUBLE })
    {
      for (const int vectorsType : { VTK_FLOAT, VTK_DOUBLE })
      {
        for (const Layout vectorsLayout : { Layout::AOS, Layout::SOA })
        {
          const WarpCase c{ "threads", kind, pointsType, Layout::AOS, vectorsType, vectorsLayout,
            0.37, Default, Twist::NonFinite };
          auto input = CaseInput(c, 400000);
          vtkNew<vtkWarpVector> reference;
          vtkNew<vtkDilatrixWarpVector> compiled;
          SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " " + std::to_string(pointsType) + " " +
            std::to_string(vectorsType) + " " + std::to_string(static_cast<int>(vectorsLayout)));
          auto theirs = Warp(reference, input, c);
          auto ours = Warp(compiled, input, c);
          ExpectSameOutput(ours, theirs);
        }
      }
    }
  }
  vtkSMPTools::SetBackend(previous.c_str());
}

/// Output points of 32 MiB or more take the huge-page allocation: the
/// coordinates are the same there, and stay so after the output is copied.
TEST(WarpLargeOutput, FreshMemoryHoldsVtkWarpVectorsCoordinates)
{
  for (const int pointsType : { VTK_FLOAT, VTK_DOUBLE })
  {
    const WarpCase c{ "large", Kind::PolyData, pointsType, Layout::AOS, VTK_DOUBLE, Layout::AOS,
      -0.37, Default, Twist::None };
    auto input = CaseInput(c, 2900000);
    vtkNew<vtkWarpVector> reference;
    vtkNew<vtkDilatrixWarpVector> compiled;
    auto theirs = Warp(reference, input, c);
    auto ours = Warp(compiled, input, c);
    SCOPED_TRACE(pointsType);
    ExpectSameOutput(ours, theirs);
    vtkSmartPointer<vtkDataObject> copy;
    copy.TakeReference(ours->NewInstance());
    copy->DeepCopy(ours);
    ExpectSameOutput(copy, theirs);
  }
}

} // namespace
