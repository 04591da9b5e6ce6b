// Result blocks: modes as sibling arrays with their frequencies, static
// steps as time steps, blocks that list nodes out of order or leave some
// out, and the empty pieces of the other ranks.

#include "ReaderFixtures.h"

#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkInformation.h>
#include <vtkInformationDoubleKey.h>
#include <vtkInformationIntegerKey.h>
#include <vtkPointData.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <gtest/gtest.h>

namespace
{

// Both modes come out of a single read as sibling arrays, so no time is asked for.
TEST(Modes, EachModeIsAnArrayNamedByFieldAndModeWithItsFrequency)
{
  const readertest::ReadResult result = readertest::Read(readertest::Fixture("modes.frd"));
  ASSERT_TRUE(result.Succeeded) << result.Errors;
  vtkPointData* points = result.Output->GetPointData();
  const double frequencies[] = { 97.3, 211.25 };
  const double eigenvalues[] = { 373756.5, 1761749.0 };
  for (int mode = 1; mode <= 2; ++mode)
  {
    const std::string name = "DISP [" + std::to_string(mode) + "]";
    vtkDataArray* array = points->GetArray(name.c_str());
    ASSERT_NE(array, nullptr) << name;
    ASSERT_EQ(array->GetNumberOfComponents(), 3) << "ALL is computed, not stored";
    EXPECT_STREQ(array->GetComponentName(0), "D1");
    // Node n of mode m holds (0.1 m n, -0.2 n, 0.05 m).
    for (vtkIdType n = 1; n <= 4; ++n)
    {
      // Node n sits in tuple n - 1. For mode 2 and node 3 the three components are 0.6, -0.6 and
      // 0.1. The products are formed in double and cast, because the comparison is between floats.
      EXPECT_FLOAT_EQ(array->GetComponent(n - 1, 0), static_cast<float>(0.1 * mode * n));
      EXPECT_FLOAT_EQ(array->GetComponent(n - 1, 1), static_cast<float>(-0.2 * n));
      EXPECT_FLOAT_EQ(array->GetComponent(n - 1, 2), static_cast<float>(0.05 * mode));
    }
    // The keys belong to the array's own information, so each mode carries its own values. Has
    // comes first because Get on an absent key returns 0, which would look like a wrong frequency
    // rather than a missing one.
    vtkInformation* keys = array->GetInformation();
    ASSERT_TRUE(keys->Has(vtkDilatrixFrdReader::FREQUENCY()));
    EXPECT_DOUBLE_EQ(keys->Get(vtkDilatrixFrdReader::FREQUENCY()), frequencies[mode - 1]);
    EXPECT_EQ(keys->Get(vtkDilatrixFrdReader::MODE()), mode);
    EXPECT_NEAR(keys->Get(vtkDilatrixFrdReader::EIGENVALUE()), eigenvalues[mode - 1], 1.0);
  }
  // The field data lists the same values once more with one tuple per mode, so tuple 1 belongs to
  // mode 2.
  vtkFieldData* field = result.Output->GetFieldData();
  ASSERT_NE(field->GetArray("Frequency"), nullptr);
  ASSERT_EQ(field->GetArray("Frequency")->GetNumberOfTuples(), 2);
  EXPECT_DOUBLE_EQ(field->GetArray("Frequency")->GetTuple1(1), 211.25);
  EXPECT_EQ(field->GetArray("Mode")->GetTuple1(1), 2);
  EXPECT_NEAR(field->GetArray("Eigenvalue")->GetTuple1(0), 373756.5, 1.0);
}

TEST(Modes, ASecondFrequencyStepNamesItsModesByItsStep)
{
  // modes.frd's two modes once more, as analysis step 2.
  std::string text = readertest::ReadWhole(readertest::Fixture("modes.frd"));
  const std::size_t first = text.find("    1PSTEP");
  const std::size_t end = text.find(" 9999");
  ASSERT_NE(first, std::string::npos);
  // The copy starts at the first step record and stops before the closing record, so it repeats
  // the results but not the mesh.
  std::string again = text.substr(first, end - first);
  // The line end and the 1PGM after it pin the match to the number that closes the line before
  // 1PGM; other ones in the text stay as they are. The replacement is 12 characters wide like the
  // field it covers, so no column shifts.
  for (std::size_t at = again.find("           1\n    1PGM"); at != std::string::npos;
       at = again.find("           1\n    1PGM", at + 1))
  {
    again.replace(at, 12, "           2");
  }
  text.insert(end, again);
  const std::string path = readertest::WriteFile("two-frequency-steps.frd", text);
  const readertest::ReadResult result = readertest::Read(path);
  ASSERT_TRUE(result.Succeeded) << result.Errors;
  vtkPointData* points = result.Output->GetPointData();
  // Mode numbers repeat across the steps, so the step is added to the later names, while the first
  // step's arrays keep their plain ones.
  EXPECT_NE(points->GetArray("DISP [2]"), nullptr);
  ASSERT_NE(points->GetArray("DISP [2] step 2"), nullptr);
  // The key still holds the mode's number within its step, 2, and not its place among all four
  // blocks.
  EXPECT_EQ(points->GetArray("DISP [2] step 2")->GetInformation()->Get(vtkDilatrixFrdReader::MODE()), 2);
}

// Modes are told apart by array name. The information pass alone must show that no times are
// announced, so no data is requested.
TEST(Modes, AModalFileHasNoTimeSteps)
{
  vtkNew<vtkDilatrixFrdReader> reader;
  reader->SetFileName(readertest::Fixture("modes.frd").c_str());
  reader->UpdateInformation();
  EXPECT_FALSE(reader->GetOutputInformation(0)->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()));
}

TEST(Steps, StaticStepsAreTimeSteps)
{
  vtkNew<vtkDilatrixFrdReader> reader;
  reader->SetFileName(readertest::Fixture("steps.frd").c_str());
  reader->UpdateInformation();
  vtkInformation* info = reader->GetOutputInformation(0);
  // These are assertions because the lines below index the list of times, which is null when the
  // key is absent.
  ASSERT_TRUE(info->Has(vtkStreamingDemandDrivenPipeline::TIME_STEPS()));
  ASSERT_EQ(info->Length(vtkStreamingDemandDrivenPipeline::TIME_STEPS()), 2);
  EXPECT_DOUBLE_EQ(info->Get(vtkStreamingDemandDrivenPipeline::TIME_STEPS())[0], 0.5);
  EXPECT_DOUBLE_EQ(info->Get(vtkStreamingDemandDrivenPipeline::TIME_STEPS())[1], 1.0);
}

// Asked is the time requested and Shown the time of the step that must answer it.
struct TimeCase
{
  double Asked;
  double Shown;
  // DISP x of nodes 1 to 4 at that time.
  double X[4];
};

class StepsAtTime : public ::testing::TestWithParam<TimeCase>
{
};

// The time asked is rounded down to a step: 0.9 shows the step at 0.5, and 7.0 shows the last one,
// at 1.0. A time before the first step, such as -1.0, has none at or before it and gets the first.
TEST_P(StepsAtTime, ShowsTheLastStepAtOrBeforeTheTimeAsked)
{
  const TimeCase& c = GetParam();
  const readertest::ReadResult result =
    readertest::Read(readertest::Fixture("steps.frd"), 0, 1, &c.Asked);
  ASSERT_TRUE(result.Succeeded) << result.Errors;
  // The output must state the time of the step it holds, not the time asked: a request for 0.9
  // reports 0.5.
  EXPECT_DOUBLE_EQ(result.Output->GetInformation()->Get(vtkDataObject::DATA_TIME_STEP()), c.Shown);
  vtkDataArray* disp = result.Output->GetPointData()->GetArray("DISP");
  ASSERT_NE(disp, nullptr);
  for (int n = 0; n < 4; ++n)
  {
    // Values must be placed by node number, not by their order in the file. At time 1.0 the block
    // gives node 3 before node 1, so filling in file order would put 3.0 on node 1. Nodes the
    // block leaves out must read 0, not keep the first step's 1.0 and 2.0.
    EXPECT_FLOAT_EQ(disp->GetComponent(n, 0), static_cast<float>(c.X[n])) << "node " << n + 1;
  }
}

// The second step lists nodes 3 and 1 only, in that order: 2 and 4 are 0.
INSTANTIATE_TEST_SUITE_P(Times, StepsAtTime,
  ::testing::Values(TimeCase{ 0.5, 0.5, { 0.5, 1.0, 1.5, 2.0 } },
    TimeCase{ 0.9, 0.5, { 0.5, 1.0, 1.5, 2.0 } }, TimeCase{ 1.0, 1.0, { 1.0, 0.0, 3.0, 0.0 } },
    TimeCase{ 7.0, 1.0, { 1.0, 0.0, 3.0, 0.0 } }, TimeCase{ -1.0, 0.5, { 0.5, 1.0, 1.5, 2.0 } }));

// The mesh is not divided: piece 0 of 2 holds all four nodes, and piece 1 must succeed with none.
TEST(Pieces, OtherPiecesAreEmptyWithTheSameArrays)
{
  const readertest::ReadResult whole = readertest::Read(readertest::Fixture("modes.frd"), 0, 2);
  const readertest::ReadResult other = readertest::Read(readertest::Fixture("modes.frd"), 1, 2);
  ASSERT_TRUE(whole.Succeeded && other.Succeeded) << whole.Errors << other.Errors;
  EXPECT_EQ(whole.Output->GetNumberOfPoints(), 4);
  EXPECT_EQ(other.Output->GetNumberOfPoints(), 0);
  EXPECT_EQ(other.Output->GetNumberOfCells(), 0);
  vtkPointData* a = whole.Output->GetPointData();
  vtkPointData* b = other.Output->GetPointData();
  // The loop uses one index for both sides, so the counts must agree first. It also means that the
  // arrays must come in the same order, not just under the same names.
  ASSERT_EQ(a->GetNumberOfArrays(), b->GetNumberOfArrays());
  for (int i = 0; i < a->GetNumberOfArrays(); ++i)
  {
    EXPECT_STREQ(a->GetArrayName(i), b->GetArrayName(i));
    EXPECT_EQ(a->GetArray(i)->GetNumberOfComponents(), b->GetArray(i)->GetNumberOfComponents());
  }
}

}
