// The point array selection: arrays left out are not in the output and
// their values are passed over, the others read as without a selection,
// and an array chosen again comes back; the point data's vectors are the
// first displacements of those read.

#include "ReaderFixtures.h"

#include "DilatrixFrdContents.h"

#include <vtkDataArray.h>
#include <vtkDataArraySelection.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/// Every value of `array`, tuple by tuple.
std::vector<double> ValuesOf(vtkDataArray* array)
{
  std::vector<double> values;
  for (vtkIdType t = 0; t < array->GetNumberOfTuples(); ++t)
  {
    for (int c = 0; c < array->GetNumberOfComponents(); ++c)
    {
      values.push_back(array->GetComponent(t, c));
    }
  }
  return values;
}

/// A reader of the fixture `name` with its pipeline information read.
vtkSmartPointer<vtkDilatrixFrdReader> InformedReader(const char* name)
{
  auto reader = vtkSmartPointer<vtkDilatrixFrdReader>::New();
  reader->SetFileName(readertest::Fixture(name).c_str());
  reader->UpdateInformation();
  return reader;
}

TEST(ArraySelection, ListsTheFilesArraysAllChosenOnceItsInformationIsRead)
{
  vtkNew<vtkDilatrixFrdReader> unread;
  unread->SetFileName(readertest::Fixture("modes.frd").c_str());
  EXPECT_EQ(unread->GetNumberOfPointArrays(), 0);

  vtkSmartPointer<vtkDilatrixFrdReader> reader = InformedReader("modes.frd");
  ASSERT_EQ(reader->GetNumberOfPointArrays(), 2);
  EXPECT_STREQ(reader->GetPointArrayName(0), "DISP [1]");
  EXPECT_STREQ(reader->GetPointArrayName(1), "DISP [2]");
  EXPECT_EQ(reader->GetPointArrayStatus("DISP [1]"), 1);
  EXPECT_EQ(reader->GetPointArrayStatus("DISP [2]"), 1);

  // The information taken again of the same file leaves the selection as
  // it was, its time too: else every update would read the file again.
  reader->SetPointArrayStatus("DISP [1]", 0);
  const vtkMTimeType chosen = reader->GetPointDataArraySelection()->GetMTime();
  reader->Modified();
  reader->UpdateInformation();
  EXPECT_EQ(reader->GetPointDataArraySelection()->GetMTime(), chosen);
  EXPECT_EQ(reader->GetPointArrayStatus("DISP [1]"), 0);

  // A transient file's field is one array over its times.
  vtkSmartPointer<vtkDilatrixFrdReader> steps = InformedReader("steps.frd");
  ASSERT_EQ(steps->GetNumberOfPointArrays(), 1);
  EXPECT_STREQ(steps->GetPointArrayName(0), "DISP");
}

TEST(ArraySelection, AnArrayLeftOutIsNotReadAndChosenAgainComesBack)
{
  const readertest::ReadResult all = readertest::Read(readertest::Fixture("modes.frd"));
  ASSERT_TRUE(all.Succeeded) << all.Errors;

  vtkSmartPointer<vtkDilatrixFrdReader> reader = InformedReader("modes.frd");
  reader->SetPointArrayStatus("DISP [1]", 0);
  ASSERT_TRUE(reader->UpdatePiece(0, 1, 0));
  vtkPointData* points = reader->GetOutput()->GetPointData();
  EXPECT_EQ(points->GetArray("DISP [1]"), nullptr);
  ASSERT_NE(points->GetArray("DISP [2]"), nullptr);
  EXPECT_EQ(ValuesOf(points->GetArray("DISP [2]")), ValuesOf(all.Output->GetPointData()->GetArray("DISP [2]")));
  ASSERT_NE(points->GetArray("Node Number"), nullptr) << "always read";
  // The field data still lists every mode of the file.
  ASSERT_NE(reader->GetOutput()->GetFieldData()->GetArray("Mode"), nullptr);
  EXPECT_EQ(reader->GetOutput()->GetFieldData()->GetArray("Mode")->GetNumberOfTuples(), 2);

  reader->SetPointArrayStatus("DISP [1]", 1);
  ASSERT_TRUE(reader->UpdatePiece(0, 1, 0));
  points = reader->GetOutput()->GetPointData();
  ASSERT_NE(points->GetArray("DISP [1]"), nullptr);
  EXPECT_EQ(ValuesOf(points->GetArray("DISP [1]")), ValuesOf(all.Output->GetPointData()->GetArray("DISP [1]")));
  EXPECT_EQ(ValuesOf(points->GetArray("DISP [2]")), ValuesOf(all.Output->GetPointData()->GetArray("DISP [2]")));
}

TEST(ArraySelection, OtherPiecesCarryTheChosenArraysOnly)
{
  vtkSmartPointer<vtkDilatrixFrdReader> reader = InformedReader("modes.frd");
  reader->SetPointArrayStatus("DISP [2]", 0);
  ASSERT_TRUE(reader->UpdatePiece(1, 2, 0));
  vtkPointData* points = reader->GetOutput()->GetPointData();
  EXPECT_EQ(reader->GetOutput()->GetNumberOfPoints(), 0);
  ASSERT_NE(points->GetArray("DISP [1]"), nullptr);
  EXPECT_EQ(points->GetArray("DISP [2]"), nullptr);
}

TEST(ArraySelection, TheParserPassesOverTheValuesOfBlocksNotWanted)
{
  for (const char* fixture : { "modes.frd", "steps.frd" })
  {
    const std::string path = readertest::Fixture(fixture);
    const dilatrix::FrdContents all = dilatrix::ReadFrdFile(path, false);
    ASSERT_GE(all.Blocks.size(), 2u) << fixture;
    std::vector<bool> wanted(all.Blocks.size(), false);
    wanted.back() = true;
    const dilatrix::FrdContents some = dilatrix::ReadFrdFile(path, false, wanted);
    ASSERT_EQ(some.Blocks.size(), all.Blocks.size()) << fixture;
    for (std::size_t b = 0; b < all.Blocks.size(); ++b)
    {
      EXPECT_EQ(some.Blocks[b].Name, all.Blocks[b].Name) << fixture;
      EXPECT_EQ(some.Blocks[b].Value, all.Blocks[b].Value) << fixture;
      if (wanted[b])
      {
        ASSERT_NE(some.Blocks[b].Values, nullptr) << fixture;
        EXPECT_EQ(ValuesOf(some.Blocks[b].Values), ValuesOf(all.Blocks[b].Values)) << fixture;
      }
      else
      {
        EXPECT_EQ(some.Blocks[b].Values, nullptr) << fixture << " block " << b;
      }
    }
    EXPECT_EQ(some.Points->GetNumberOfPoints(), all.Points->GetNumberOfPoints()) << fixture;
  }
}

struct VectorsCase
{
  const char* Label;
  /// The fixture, with the first DISP block's field renamed to this.
  const char* Fixture;
  const char* FirstField;
  /// Arrays left out.
  std::vector<std::string> Disabled;
  const char* Expected;
};

std::ostream& operator<<(std::ostream& os, const VectorsCase& c)
{
  return os << c.Label;
}

class TheVectors : public ::testing::TestWithParam<VectorsCase>
{
};

// ParaView's data information lists arrays sorted by name (DISP [10]
// before DISP [1]), and filters that take a vector field start on the
// point data's vectors, else on the first of that list.
TEST_P(TheVectors, AreTheFirstDisplacementsReadOnEveryPiece)
{
  const VectorsCase& c = GetParam();
  std::string text = readertest::ReadWhole(readertest::Fixture(c.Fixture));
  const std::size_t first = text.find(" -4  DISP");
  ASSERT_NE(first, std::string::npos);
  text.replace(first + 5, 4, c.FirstField);
  auto reader = vtkSmartPointer<vtkDilatrixFrdReader>::New();
  reader->SetFileName(readertest::WriteFile(std::string("vectors-") + c.Label + ".frd", text).c_str());
  reader->UpdateInformation();
  for (const std::string& name : c.Disabled)
  {
    ASSERT_TRUE(reader->GetPointDataArraySelection()->ArrayExists(name.c_str())) << name;
    reader->SetPointArrayStatus(name.c_str(), 0);
  }
  for (int piece = 0; piece < 2; ++piece)
  {
    ASSERT_TRUE(reader->UpdatePiece(piece, 2, 0));
    vtkDataArray* vectors = reader->GetOutput()->GetPointData()->GetVectors();
    ASSERT_NE(vectors, nullptr) << "piece " << piece;
    EXPECT_STREQ(vectors->GetName(), c.Expected) << "piece " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TheVectors,
  ::testing::Values(VectorsCase{ "first_mode", "modes.frd", "DISP", {}, "DISP [1]" },
    VectorsCase{ "first_mode_read", "modes.frd", "DISP", { "DISP [1]" }, "DISP [2]" },
    VectorsCase{ "displacement_before_another_vector", "modes.frd", "FORC", {}, "DISP [2]" },
    VectorsCase{ "another_vector_without_displacement", "modes.frd", "FORC", { "DISP [2]" }, "FORC [1]" },
    VectorsCase{ "static_step", "steps.frd", "DISP", {}, "DISP" }),
  [](const ::testing::TestParamInfo<VectorsCase>& info) { return std::string(info.param.Label); });

}
