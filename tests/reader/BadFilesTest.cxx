// Damaged and foreign files: each gets one error that names where the
// fault is and what was expected there, and an empty output; none crashes
// or hangs. The text cases are the tetrahedron of modes.frd with one
// change each; the binary cases are written here.

#include "ReaderFixtures.h"

#include "DilatrixFrdContents.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

/// The user and group id of "nobody", whose rights a test takes on where
/// root's would open any file.
constexpr unsigned NobodyId = 65534;

struct BadFile
{
  const char* Label;
  /// Replace the first occurrence of Find with Replace in modes.frd; an
  /// empty Find cuts the file at Replace's length in bytes.
  const char* Find;
  const char* Replace;
  /// What the error must say.
  const char* Expected;
};

std::ostream& operator<<(std::ostream& os, const BadFile& c)
{
  return os << c.Label;
}

class BadTextFiles : public ::testing::TestWithParam<BadFile>
{
};

TEST_P(BadTextFiles, GetOneClearErrorAndAnEmptyOutput)
{
  const BadFile& c = GetParam();
  std::string text = readertest::ReadWhole(readertest::Fixture("modes.frd"));
  ASSERT_FALSE(text.empty());
  if (!*c.Find)
  {
    text.resize(std::strlen(c.Replace));
  }
  else
  {
    const std::size_t at = text.find(c.Find);
    ASSERT_NE(at, std::string::npos) << c.Find;
    text.replace(at, std::strlen(c.Find), c.Replace);
  }
  const std::string path = readertest::WriteFile(std::string("bad-") + c.Label + ".frd", text);
  const readertest::ReadResult result = readertest::Read(path);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_NE(result.Errors.find(c.Expected), std::string::npos)
    << "expected '" << c.Expected << "' in:\n" << result.Errors;
  EXPECT_NE(result.Errors.find(path), std::string::npos) << "the message names the file";
  EXPECT_EQ(result.Output->GetNumberOfPoints(), 0);
  EXPECT_EQ(result.Output->GetPointData()->GetNumberOfArrays(), 0);
}

// Line 3 is the node header, 4-7 the nodes, 10-11 the element, 17 the
// first result header, 22-25 its records.
const char* const Truncated = "    1C\n    1UDILATRIX  a tetrahedron\n"
                              "    2C                             4                                     1\n"
                              " -1         1 0.00000E+00 0.00000E+00 0.00000E+00\n"
                              " -1         2 2.000";

INSTANTIATE_TEST_SUITE_P(Faults, BadTextFiles,
  ::testing::Values(
    BadFile{ "truncated_in_nodes", "", Truncated,
      "line 3: the header announces 4 nodes, of 49 bytes or more each, but only 69 bytes follow" },
    BadFile{ "no_closing_record", " 9999\n", "", "without the closing ' 9999' record" },
    BadFile{ "more_nodes_announced",
      "    2C                             4", "    2C                             5",
      "line 8: expected a ' -1' line, found ' -3'" },
    BadFile{ "fewer_nodes_announced",
      "    2C                             4", "    2C                             3",
      "line 7: expected the ' -3' line that ends the node block" },
    BadFile{ "absurd_node_count", "    2C                             4",
      "    2C                    2000000000", "line 3: the header announces 2000000000 nodes" },
    BadFile{ "unknown_element_type", " -1         7    3    0    1", " -1         7   13    0    1",
      "line 10: element 7 has the type 13; expected a type from 1 to 12" },
    BadFile{ "element_with_missing_node", " -2         1         2         3         4",
      " -2         1         2         3        44",
      "line 10: element 7 (te4, type 3) refers to node 44, which the node block does not hold" },
    BadFile{ "element_lacking_nodes", " -2         1         2         3         4",
      " -2         1         2         3", "line 11: element 7 (te4) needs 4 nodes" },
    BadFile{ "result_for_missing_node", " -1         4 4.00000E-01", " -1         9 4.00000E-01",
      "line 26: block DISP gives values for node 9, which the node block does not hold" },
    BadFile{ "bad_number", " -1         2 2.00000E+00", " -1         2 2.0000xE+00",
      "line 5: expected coordinate 1 of node 2 as a real number in columns 14-25" },
    BadFile{ "duplicate_node", " -1         2 2.00000E+00", " -1         1 2.00000E+00",
      "node number 1 appears twice" },
    BadFile{ "unknown_record", "    3C", "    7C", "line 9: found '7C' where a record begins" },
    BadFile{ "bad_form", "    2C                             4                                     1",
      "    2C                             4                                     7",
      "line 3: the block's form is 7" },
    BadFile{ "element_location_results", " -4  DISP        4    1", " -4  DISP        4    3",
      "only nodal results (1) are read" }),
  [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.Label); });

/// A binary file of the tetrahedron: nodes in doubles, elements, one
/// float block; `cut` bytes are taken off its end, `elementType`,
/// `resultCount` and the element's last node replace what the records say.
std::string BinaryTetrahedron(
  std::size_t cut, std::int32_t elementType, int resultCount, std::int32_t lastNode = 4)
{
  std::string file = "    1C\n";
  file += "    2C                             4                                     3\n";
  for (std::int32_t n = 1; n <= 4; ++n)
  {
    const double xyz[3] = { n == 2 ? 2.0 : 0.0, n == 3 ? 3.0 : 0.0, n == 4 ? 4.0 : 0.0 };
    file.append(reinterpret_cast<const char*>(&n), 4);
    file.append(reinterpret_cast<const char*>(xyz), 24);
  }
  file += "    3C                             1                                     2\n";
  const std::int32_t element[8] = { 7, elementType, 0, 1, 1, 2, 3, lastNode };
  file.append(reinterpret_cast<const char*>(element), sizeof(element));
  char header[80];
  std::snprintf(header, sizeof(header), "  100CL  101    97.30000%12d                     2    1MODAL      2\n",
    resultCount);
  file += header;
  file += " -4  DISP        4    1\n -5  D1          1    2    1    0\n"
          " -5  D2          1    2    2    0\n -5  D3          1    2    3    0\n"
          " -5  ALL         1    2    0    0    1ALL\n";
  for (std::int32_t n = 1; n <= 4; ++n)
  {
    const float d[3] = { 0.5f * n, 0.0f, -1.0f };
    file.append(reinterpret_cast<const char*>(&n), 4);
    file.append(reinterpret_cast<const char*>(d), 12);
  }
  file += " 9999\n";
  file.resize(file.size() - std::min(cut, file.size()));
  return file;
}

TEST(BinaryFiles, AWellFormedOneIsRead)
{
  const std::string path = readertest::WriteFile("binary-good.frd", BinaryTetrahedron(0, 3, 4));
  const readertest::ReadResult result = readertest::Read(path);
  ASSERT_TRUE(result.Succeeded) << result.Errors;
  EXPECT_EQ(result.Output->GetNumberOfPoints(), 4);
  EXPECT_EQ(result.Output->GetNumberOfCells(), 1);
  double x[3];
  result.Output->GetPoint(3, x);
  EXPECT_EQ(x[2], 4.0);
  vtkDataArray* disp = result.Output->GetPointData()->GetArray("DISP [1]");
  ASSERT_NE(disp, nullptr);
  EXPECT_EQ(disp->GetComponent(2, 0), 1.5);
  EXPECT_EQ(disp->GetComponent(2, 2), -1.0);
}

struct BadBinary
{
  const char* Label;
  std::size_t Cut;
  std::int32_t ElementType;
  int ResultCount;
  std::int32_t LastNode;
  const char* Expected;
};

std::ostream& operator<<(std::ostream& os, const BadBinary& c)
{
  return os << c.Label;
}

class BadBinaryFiles : public ::testing::TestWithParam<BadBinary>
{
};

TEST_P(BadBinaryFiles, GetOneClearErrorAndAnEmptyOutput)
{
  const BadBinary& c = GetParam();
  const std::string path = readertest::WriteFile(
    std::string("bad-binary-") + c.Label + ".frd", BinaryTetrahedron(c.Cut, c.ElementType, c.ResultCount, c.LastNode));
  const readertest::ReadResult result = readertest::Read(path);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_NE(result.Errors.find(c.Expected), std::string::npos)
    << "expected '" << c.Expected << "' in:\n" << result.Errors;
  EXPECT_EQ(result.Output->GetNumberOfPoints(), 0);
}

// The results take 4 x 16 bytes, " 9999\n" 6 more: a cut of 16 ends the
// file inside the last record.
INSTANTIATE_TEST_SUITE_P(Faults, BadBinaryFiles,
  ::testing::Values(BadBinary{ "truncated_in_results", 16, 3, 4, 4, "only 54 bytes follow" },
    BadBinary{ "unknown_element_type", 0, 99, 4, 4, "has the type 99; expected a type from 1 to 12" },
    BadBinary{ "element_with_missing_node", 0, 3, 4, 44,
      "byte 269: element 7 (te4, type 3) refers to node 44, which the node block does not hold" },
    BadBinary{ "more_results_than_nodes", 0, 3, 5, 4, "the block lists 5 nodes, but the mesh has 4" },
    BadBinary{ "absurd_result_count", 0, 3, 2000000000, 4, "the block lists 2000000000 nodes" }),
  [](const ::testing::TestParamInfo<BadBinary>& info) { return std::string(info.param.Label); });

TEST(BinaryFiles, AnElementCutOffByTheEndIsAnErrorNotAHang)
{
  // The element record begins at byte 269 and takes 32 bytes; 24 are left.
  const std::string path =
    readertest::WriteFile("bad-binary-element-cut.frd", BinaryTetrahedron(0, 3, 4).substr(0, 269 + 24));
  const readertest::ReadResult result = readertest::Read(path);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_NE(result.Errors.find("inside element record 1 of 1, which begins at byte 269"), std::string::npos)
    << result.Errors;
}

TEST(TextFiles, AResultBlockCutOffByTheEndIsAnErrorNotACrash)
{
  // The file ends in the first block's third record, a line without its
  // end but long enough for the block's announced size: the pass over the
  // records for the pipeline information meets the end of the file with a
  // record still to come.
  const std::string text = readertest::ReadWhole(readertest::Fixture("modes.frd"));
  const std::size_t second = text.find(" -1         2 2.00000E-01");
  ASSERT_NE(second, std::string::npos);
  const std::string path = readertest::WriteFile(
    "bad-result-cut.frd", text.substr(0, text.find('\n', second) + 1) + " -1" + std::string(300, ' '));
  const readertest::ReadResult result = readertest::Read(path);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_NE(result.Errors.find("the file ends at line 25, inside a block: expected a ' -1' line"), std::string::npos)
    << result.Errors;
}

TEST(ForeignFiles, CanReadFileTellsResultFilesFromOthers)
{
  vtkNew<vtkDilatrixFrdReader> reader;
  EXPECT_EQ(reader->CanReadFile(readertest::Fixture("modes.frd").c_str()), 1);
  EXPECT_EQ(reader->CanReadFile(readertest::WriteFile("not-frd.txt", "hello\n").c_str()), 0);
  EXPECT_EQ(reader->CanReadFile("/no/such/file.frd"), 0);
  EXPECT_EQ(reader->CanReadFile(nullptr), 0);
}

TEST(ForeignFiles, AMissingFileIsAnError)
{
  const readertest::ReadResult result = readertest::Read("/no/such/file.frd");
  EXPECT_FALSE(result.Succeeded);
  EXPECT_NE(result.Errors.find("no such file"), std::string::npos) << result.Errors;
}

struct ForeignFile
{
  const char* Label;
  std::string Bytes;
  /// What the error must say after "Cannot read PATH: ".
  std::string Expected;
};

std::ostream& operator<<(std::ostream& os, const ForeignFile& c)
{
  return os << c.Label;
}

class ForeignContents : public ::testing::TestWithParam<ForeignFile>
{
};

/// The line of `errors` that holds `text`, or an empty string.
std::string LineHolding(const std::string& errors, const std::string& text)
{
  const std::size_t at = errors.find(text);
  if (at == std::string::npos)
  {
    return std::string();
  }
  const std::size_t before = errors.rfind('\n', at);
  const std::size_t begin = before == std::string::npos ? 0 : before + 1;
  return errors.substr(begin, errors.find('\n', at) - begin);
}

// ParaView's reader factory offers the reader every file named .frd and
// says "no reader found" where CanReadFile refuses one: the reader takes
// them, and its one error line says what the file is instead, in text a
// terminal shows as it is.
TEST_P(ForeignContents, AreTakenAndGetOneLineThatSaysWhatTheFileIs)
{
  const ForeignFile& c = GetParam();
  const std::string path = readertest::WriteFile(std::string("foreign-") + c.Label + ".frd", c.Bytes);
  vtkNew<vtkDilatrixFrdReader> reader;
  EXPECT_EQ(reader->CanReadFile(path.c_str()), 1);
  const readertest::ReadResult result = readertest::Read(path);
  EXPECT_FALSE(result.Succeeded);
  const std::string line = LineHolding(result.Errors, "Cannot read " + path + ": " + c.Expected);
  ASSERT_FALSE(line.empty()) << "expected 'Cannot read " << path << ": " << c.Expected << "' in:\n"
                             << result.Errors;
  EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char b) { return b >= 0x20 && b < 0x7f; }))
    << line;
  EXPECT_EQ(result.Output->GetNumberOfPoints(), 0);
}

const char* const NotAResultFile = ", not a CalculiX result file, which begins with the line '    1C'";

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignContents,
  ::testing::Values(
    ForeignFile{ "zero_bytes", "", "the file is empty (0 bytes), not a CalculiX result file" },
    ForeignFile{ "blank_lines", "\n   \n\t\r\n", "the file holds nothing but blank lines (8 bytes)" },
    ForeignFile{ "other_text", "\n# a mesh of my own\nnode 1 0 0 0\n",
      "line 2: the file begins with '# a mesh of my own', not a CalculiX" },
    ForeignFile{ "long_line", std::string(100, 'x') + "\n",
      "line 1: the file begins with '" + std::string(40, 'x') + "...', not a CalculiX" },
    ForeignFile{ "non_ascii_text", "Gr\xc3\xbc\xc3\x9f" "e\n",
      "line 1: the file begins with 'Gr\\xc3\\xbc\\xc3\\x9fe', not a CalculiX" },
    ForeignFile{ "binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
      std::string("the file begins with binary data (89 50 4e 47 0d 0a 1a 0a ...)") + NotAResultFile },
    ForeignFile{ "binary_without_line_ends", std::string(std::size_t(1) << 20, '\0'),
      "the file begins with binary data (00 00 00 00 00 00 00 00 ...)" }),
  [](const ::testing::TestParamInfo<ForeignFile>& info) { return std::string(info.param.Label); });

TEST(ForeignFiles, BlankLinesBeforeTheHeaderLeaveAResultFileOne)
{
  const std::string path = readertest::WriteFile(
    "blank-lines-first.frd", "\n  \n" + readertest::ReadWhole(readertest::Fixture("modes.frd")));
  const readertest::ReadResult result = readertest::Read(path);
  ASSERT_TRUE(result.Succeeded) << result.Errors;
  EXPECT_EQ(result.Output->GetNumberOfPoints(), 4);
}

TEST(ForeignFiles, ADirectoryNamedAsAResultFileIsSaidToBeOne)
{
  const std::string path = "folder.frd";
  ::mkdir(path.c_str(), 0755);
  vtkNew<vtkDilatrixFrdReader> reader;
  EXPECT_EQ(reader->CanReadFile(path.c_str()), 1);
  const readertest::ReadResult result = readertest::Read(path);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_NE(result.Errors.find("Cannot read folder.frd: it is a directory, not a file"), std::string::npos)
    << result.Errors;
}

TEST(ForeignFiles, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
  const std::string path = "pipe.frd";
  std::remove(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  vtkNew<vtkDilatrixFrdReader> reader;
  reader->CanReadFile(path.c_str());
  const readertest::ReadResult result = readertest::Read(path);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_NE(result.Errors.find("Cannot read pipe.frd: it is not a regular file"), std::string::npos)
    << result.Errors;
}

TEST(ForeignFiles, AFileThatCannotBeOpenedSaysWhy)
{
  const std::string path = "locked.frd";
  std::remove(path.c_str()); // a run before left it unwritable
  readertest::WriteFile(path, readertest::ReadWhole(readertest::Fixture("modes.frd")));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // Root opens any file: the parse runs in a child that gives up root's
  // rights first, and sends back what it was told.
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    ::close(channel[0]);
    std::string told = "read";
    if (::geteuid() != 0 || (::setgid(NobodyId) == 0 && ::setuid(NobodyId) == 0))
    {
      try
      {
        dilatrix::ReadFrdFile(path, true);
      }
      catch (const std::exception& error)
      {
        told = error.what();
      }
    }
    else
    {
      told = "could not give up root's rights";
    }
    const ssize_t written = ::write(channel[1], told.data(), told.size());
    ::_exit(written == static_cast<ssize_t>(told.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string told;
  char buffer[256];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof(buffer))) > 0;)
  {
    told.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(told, "the file cannot be opened: Permission denied");
}

}
