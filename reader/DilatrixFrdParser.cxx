// The record grammar of the result format, text and binary.
//
// A file is a sequence of records, each led by a text line whose first six
// columns hold a key: "    1C" and "    1U" (the model's header), "    1P"
// (parameters of the next result block: step, mode, generalised mass and
// stiffness), "    2C" (the nodes), "    3C" (the elements), "  100C" (a
// result block) and " 9999" (the end). The header line of the nodes, the
// elements and each result block says how many records follow and in which
// form: 0 and 1 as text lines with short or long integer fields, ending in
// a " -3" line; 2 and 3 as binary records of 4-byte integers and 4-byte
// (2) or 8-byte (3) reals in the machine's byte order, ending with the
// last record.
//
// Counts in headers are checked against the bytes the file has left before
// anything is allocated for them, so a damaged header cannot ask for more
// memory than the file could fill.

#include "DilatrixFrdContents.h"
#include "DilatrixFrdElementTypes.h"
#include "DilatrixFrdError.h"
#include "DilatrixFrdFileStart.h"
#include "DilatrixFrdInput.h"
#include "DilatrixFrdNumbers.h"
#include "DilatrixFrdParallel.h"

#include "DilatrixHugePageMemory.h"

#include <vtkCellType.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>

#include <sys/stat.h>

namespace dilatrix
{
namespace
{

/// Width of the record key (" -1", " -2", " -3") of a data line.
constexpr int KeyWidth = 3;
/// Width of a real in the text form (E12.5).
constexpr int RealWidth = 12;
/// Reals on one text line of a node or result record.
constexpr int RealsPerLine = 6;
/// Width of the element type, group and material fields (I5).
constexpr int SmallIntegerWidth = 5;
/// Columns of the block headers' fields.
constexpr int CountBegin = 24, CountEnd = 36;
// The mesh headers give the form in one column (I1, column 74), result
// headers in two (I2, columns 74-75).
constexpr int FormatBegin = 73, MeshFormatEnd = 74, ResultFormatEnd = 75;
constexpr int ValueBegin = 12, ValueEnd = 24;
constexpr int AnalysisTypeBegin = 56, AnalysisTypeEnd = 58;
constexpr int StepBegin = 58, StepEnd = 63;
/// Columns of the name and integer fields of " -4" and " -5" lines.
constexpr int NameBegin = 5, NameEnd = 13;
/// Analysis type of an eigenmode in a result header.
constexpr int ModalAnalysisType = 2;
/// The "exists" flag of a component the file does not store (such as the
/// magnitude ALL, which the post-processor computes itself).
constexpr int ComputedComponent = 1;

enum class Form
{
  ShortText = 0,
  LongText = 1,
  BinaryFloat = 2,
  BinaryDouble = 3
};

std::string Trimmed(const char* begin, const char* end)
{
  while (begin < end && (*begin == ' ' || *begin == '\t'))
  {
    ++begin;
  }
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
  {
    --end;
  }
  return std::string(begin, end);
}

/// Copy one tuple of `bytes` bytes; the common sizes (three or six floats)
/// as fixed-size copies the compiler makes a few moves of, not a call.
inline void CopyTuple(char* target, const char* source, std::size_t bytes)
{
  switch (bytes)
  {
    case 12:
      std::memcpy(target, source, 12);
      break;
    case 24:
      std::memcpy(target, source, 24);
      break;
    default:
      std::memcpy(target, source, bytes);
  }
}

/// The parse of one file.
class Parser
{
public:
  Parser(const std::string& path, bool headersOnly, std::vector<bool> wanted)
    : Input(path)
    , HeadersOnly(headersOnly)
    , Wanted(std::move(wanted))
  {
  }

  FrdContents Run();

private:
  [[noreturn]] void FailAtLine(const std::string& what) const
  {
    throw FrdError("line " + std::to_string(this->Input.LineNumber()) + ": " + what);
  }
  [[noreturn]] void FailAtByte(std::uint64_t offset, const std::string& what) const
  {
    throw FrdError("byte " + std::to_string(offset) + ": " + what);
  }

  /// The integer in columns [first, last) of the current line.
  std::int32_t Integer(int first, int last, const char* what) const;
  /// The form number of a block header line, in columns [74, end].
  Form HeaderForm(int end) const;
  /// A text data line, which must begin with `key`; false when it is " -3".
  void DataLine(const char* key);
  void ExpectBlockEnd(const std::string& block);
  /**
   * Pass over `records` text records of `linesPerRecord` lines each (" -1"
   * and " -2" lines) without reading them. The solver writes a block's
   * records at one length: while they are so, a window of them is passed
   * over at once, its first record and the line after it checked, its
   * bytes never touched (and its lines counted, so that later errors name
   * the right line); elsewhere record by record.
   */
  void PassOverRecords(std::uint64_t records, int linesPerRecord);
  /// Stop with an error when `count` records of at least `bytesEach`
  /// bytes do not fit in what the file has left.
  void CheckCount(std::int64_t count, std::uint64_t bytesEach, const char* what) const;

  /**
   * Parse, on several threads, up to `count` records of one text line each
   * where they lie in the input's buffer, record `first` onwards: as many
   * as the buffer holds, when every line has the first one's length and
   * `line(record, text, length)` accepts it. Consumes and returns the
   * records parsed before the first line that is not so; `attempted` is
   * how many were tried. The caller parses the rest of those one by one,
   * which reports any fault in full.
   */
  template <typename Line>
  std::int64_t ParallelLines(std::int64_t first, std::int64_t count, std::int64_t& attempted, Line&& line);

  void ReadParameter();
  void ReadNodes();
  void ReadElements();
  void ReadResults();
  void BuildNodeIndex();
  /// The point index of node `number`, or -1.
  vtkIdType PointOf(std::int32_t number) const
  {
    if (!this->DenseIndex.empty())
    {
      return number >= 0 && static_cast<std::size_t>(number) < this->DenseIndex.size()
        ? this->DenseIndex[number]
        : -1;
    }
    const auto found = this->SparseIndex.find(number);
    return found == this->SparseIndex.end() ? -1 : found->second;
  }

  /// Whether the result block of this index keeps its values.
  bool WantsValues(std::size_t block) const
  {
    return !this->HeadersOnly && (this->Wanted.empty() || (block < this->Wanted.size() && this->Wanted[block]));
  }

  FrdInput Input;
  bool HeadersOnly;
  /// Per result block in the file's order, whether its values are read;
  /// empty: every block's.
  std::vector<bool> Wanted;
  const char* Begin = nullptr;
  const char* End = nullptr;
  FrdContents Contents;
  bool HaveNodes = false;
  bool HaveElements = false;
  vtkIdType PointCount = 0;
  std::vector<vtkIdType> DenseIndex;
  std::unordered_map<std::int32_t, vtkIdType> SparseIndex;
  // Parameters given by "1P" lines for the next result block.
  int PendingMode = 0;
  int PendingAnalysisStep = 0;
  double PendingStiffness = std::numeric_limits<double>::quiet_NaN();
  double PendingMass = std::numeric_limits<double>::quiet_NaN();
};

std::int32_t Parser::Integer(int first, int last, const char* what) const
{
  const int length = static_cast<int>(this->End - this->Begin);
  std::int32_t value = 0;
  if (length < last || !ParseFrdInteger(this->Begin + first, this->Begin + last, value))
  {
    this->FailAtLine(std::string("expected ") + what + " as an integer in columns " +
      std::to_string(first + 1) + "-" + std::to_string(last) + ", found '" +
      std::string(this->Begin + std::min(first, length), this->Begin + std::min(last, length)) +
      "'");
  }
  return value;
}

Form Parser::HeaderForm(int end) const
{
  const std::int32_t form = this->Integer(FormatBegin, end, "the block's form (0 to 3)");
  if (form < 0 || form > 3)
  {
    this->FailAtLine("the block's form is " + std::to_string(form) +
      "; expected 0 or 1 (text) or 2 or 3 (binary)");
  }
  return static_cast<Form>(form);
}

void Parser::DataLine(const char* key)
{
  if (!this->Input.NextLine(this->Begin, this->End))
  {
    throw FrdError("the file ends at line " + std::to_string(this->Input.LineNumber()) +
      ", inside a block: expected a '" + key + "' line");
  }
  if (this->End - this->Begin < KeyWidth || std::memcmp(this->Begin, key, KeyWidth) != 0)
  {
    this->FailAtLine("expected a '" + std::string(key) + "' line, found '" +
      std::string(this->Begin, std::min<std::ptrdiff_t>(this->End - this->Begin, 20)) + "'");
  }
}

void Parser::PassOverRecords(std::uint64_t records, int linesPerRecord)
{
  while (records > 0)
  {
    const char* at = nullptr;
    const std::size_t have = this->Input.Peek(FrdInput::BufferBytes, at);
    std::size_t length = 0;
    for (int line = 0; line < linesPerRecord && length < have; ++line)
    {
      const void* end = std::memchr(at + length, '\n', have - length);
      length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - at) + 1 : have + 1;
    }
    const std::uint64_t whole = length > 0 && length <= have ? std::min<std::uint64_t>(records, have / length) : 0;
    const std::size_t span = static_cast<std::size_t>(whole) * length;
    const auto startsWith = [&](std::size_t offset, const char* key)
    { return offset + KeyWidth <= have && std::memcmp(at + offset, key, KeyWidth) == 0; };
    if (whole > 1 && startsWith(0, " -1") && at[span - 1] == '\n' &&
      (span == have || startsWith(span, whole == records ? " -3" : " -1")))
    {
      this->Input.Consume(span, whole * static_cast<std::uint64_t>(linesPerRecord));
      records -= whole;
      continue;
    }
    for (int line = 0; line < linesPerRecord; ++line)
    {
      this->DataLine(line == 0 ? " -1" : " -2");
    }
    --records;
  }
}

void Parser::ExpectBlockEnd(const std::string& block)
{
  if (!this->Input.NextLine(this->Begin, this->End))
  {
    throw FrdError("the file ends at line " + std::to_string(this->Input.LineNumber()) +
      ": expected the ' -3' line that ends the " + block);
  }
  if (Trimmed(this->Begin, this->End) != "-3")
  {
    this->FailAtLine("expected the ' -3' line that ends the " + block +
      " (more records than its header announces?), found '" +
      std::string(this->Begin, std::min<std::ptrdiff_t>(this->End - this->Begin, 20)) + "'");
  }
}

void Parser::CheckCount(std::int64_t count, std::uint64_t bytesEach, const char* what) const
{
  if (count < 0)
  {
    this->FailAtLine(std::string("the header announces a negative number of ") + what);
  }
  const std::uint64_t remaining = this->Input.Remaining();
  if (static_cast<std::uint64_t>(count) > remaining / bytesEach)
  {
    this->FailAtLine("the header announces " + std::to_string(count) + " " + what + ", of " +
      std::to_string(bytesEach) + " bytes or more each, but only " + std::to_string(remaining) +
      " bytes follow (truncated file or wrong count)");
  }
}

template <typename Line>
std::int64_t Parser::ParallelLines(
  std::int64_t first, std::int64_t count, std::int64_t& attempted, Line&& line)
{
  attempted = 0;
  const char* at = nullptr;
  const std::size_t have = this->Input.Peek(FrdInput::BufferBytes, at);
  const char* newline = static_cast<const char*>(std::memchr(at, '\n', have));
  if (!newline)
  {
    return 0;
  }
  const std::size_t stride = static_cast<std::size_t>(newline - at) + 1;
  const std::size_t length = stride - 1 - (stride >= 2 && at[stride - 2] == '\r');
  const std::int64_t records = std::min<std::int64_t>(count, static_cast<std::int64_t>(have / stride));
  attempted = records;
  if (records < 2 * FrdRecordsPerThread)
  {
    return 0; // not worth the threads
  }
  std::atomic<std::int64_t> firstIrregular(records);
  ForEachSlice(records, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t j = begin; j < end; ++j)
    {
      if (j >= firstIrregular.load(std::memory_order_relaxed))
      {
        return;
      }
      const char* text = at + static_cast<std::size_t>(j) * stride;
      if (text[stride - 1] != '\n' || !line(first + j, text, length))
      {
        std::int64_t seen = firstIrregular.load();
        while (j < seen && !firstIrregular.compare_exchange_weak(seen, j))
        {
        }
        return;
      }
    }
  });
  const std::int64_t regular = firstIrregular.load();
  this->Input.Consume(static_cast<std::size_t>(regular) * stride, static_cast<std::uint64_t>(regular));
  return regular;
}

void Parser::ReadParameter()
{
  // "    1PNAME value ...": a name and a value separated by blanks.
  const char* p = this->Begin + 6;
  const char* nameEnd = p;
  while (nameEnd < this->End && *nameEnd != ' ')
  {
    ++nameEnd;
  }
  const std::string name(p, nameEnd);
  const char* valueBegin = nameEnd;
  while (valueBegin < this->End && *valueBegin == ' ')
  {
    ++valueBegin;
  }
  const char* valueEnd = valueBegin;
  while (valueEnd < this->End && *valueEnd != ' ')
  {
    ++valueEnd;
  }
  if (name == "STEP")
  {
    // "1PSTEP  block  increment  step": the third number is the *STEP.
    const char* p = valueBegin;
    std::int32_t numbers[3] = { 0, 0, 0 };
    for (int k = 0; k < 3 && p < this->End; ++k)
    {
      while (p < this->End && *p == ' ')
      {
        ++p;
      }
      const char* q = p;
      while (q < this->End && *q != ' ')
      {
        ++q;
      }
      if (q > p && !ParseFrdInteger(p, q, numbers[k]))
      {
        this->FailAtLine("expected three integers after 1PSTEP");
      }
      p = q;
    }
    this->PendingAnalysisStep = numbers[2];
  }
  else if (name == "MODE")
  {
    std::int32_t mode = 0;
    if (!ParseFrdInteger(valueBegin, valueEnd, mode))
    {
      this->FailAtLine("expected a mode number after 1PMODE");
    }
    this->PendingMode = mode;
  }
  else if (name == "GK" || name == "GM")
  {
    double value = 0.0;
    if (!ParseFrdReal(valueBegin, valueEnd, value))
    {
      this->FailAtLine("expected a real number after 1P" + name);
    }
    (name == "GK" ? this->PendingStiffness : this->PendingMass) = value;
  }
}

void Parser::ReadNodes()
{
  if (this->HaveNodes)
  {
    this->FailAtLine("a second node block; files whose mesh changes between steps are not read");
  }
  this->HaveNodes = true;
  const std::int32_t count = this->Integer(CountBegin, CountEnd, "the number of nodes");
  const Form form = this->HeaderForm(MeshFormatEnd);
  const int numberWidth = form == Form::ShortText ? 5 : 10;
  const std::uint64_t recordBytes = form == Form::BinaryDouble ? 4 + 3 * 8
    : form == Form::BinaryFloat                                 ? 4 + 3 * 4
                                : KeyWidth + numberWidth + 3 * RealWidth;
  this->CheckCount(count, recordBytes, "nodes");
  this->PointCount = count;

  auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
  coordinates->SetNumberOfComponents(3);
  auto numbers = vtkSmartPointer<vtkIntArray>::New();
  numbers->SetName("Node Number");
  if (!this->HeadersOnly)
  {
    AllocateTuples(coordinates, count);
    numbers->SetNumberOfValues(count);
  }
  double* xyz = this->HeadersOnly ? nullptr : coordinates->GetPointer(0);
  int* ids = this->HeadersOnly ? nullptr : numbers->GetPointer(0);

  if (form == Form::BinaryFloat || form == Form::BinaryDouble)
  {
    if (this->HeadersOnly)
    {
      this->Input.Skip(recordBytes * static_cast<std::uint64_t>(count));
    }
    else
    {
      const std::size_t perChunk = FrdInput::BufferBytes / recordBytes;
      for (std::int64_t done = 0; done < count;)
      {
        const std::size_t now = static_cast<std::size_t>(std::min<std::int64_t>(perChunk, count - done));
        const char* records = this->Input.Take(now * recordBytes);
        ForEachSlice(static_cast<std::int64_t>(now), [&](std::int64_t begin, std::int64_t end) {
          for (std::int64_t i = begin; i < end; ++i)
          {
            const char* record = records + i * recordBytes;
            const std::int64_t point = done + i;
            std::int32_t number;
            std::memcpy(&number, record, 4);
            ids[point] = number;
            if (form == Form::BinaryDouble)
            {
              std::memcpy(xyz + 3 * point, record + 4, 24);
            }
            else
            {
              float values[3];
              std::memcpy(values, record + 4, 12);
              xyz[3 * point] = values[0];
              xyz[3 * point + 1] = values[1];
              xyz[3 * point + 2] = values[2];
            }
          }
        });
        done += static_cast<std::int64_t>(now);
      }
    }
  }
  else
  {
    const int lineLength = KeyWidth + numberWidth + 3 * RealWidth;
    auto regularLine = [&](std::int64_t i, const char* text, std::size_t length) {
      std::int32_t number;
      if (length < static_cast<std::size_t>(lineLength) || std::memcmp(text, " -1", KeyWidth) != 0 ||
        !ParseFrdInteger(text + KeyWidth, text + KeyWidth + numberWidth, number))
      {
        return false;
      }
      ids[i] = number;
      const char* field = text + KeyWidth + numberWidth;
      return ParseFrdReal12(field, xyz[3 * i]) && ParseFrdReal12(field + RealWidth, xyz[3 * i + 1]) &&
        ParseFrdReal12(field + 2 * RealWidth, xyz[3 * i + 2]);
    };
    for (std::int64_t i = 0; i < count;)
    {
      std::int64_t attempted = 0;
      if (!this->HeadersOnly)
      {
        i += this->ParallelLines(i, count - i, attempted, regularLine);
      }
      // One by one: what the threads did not take, and at least one line.
      for (std::int64_t end = std::min<std::int64_t>(count, i + std::max<std::int64_t>(attempted, 1));
           i < end; ++i)
      {
        this->DataLine(" -1");
        if (this->HeadersOnly)
        {
          continue;
        }
        if (this->End - this->Begin < lineLength)
        {
          this->FailAtLine("a node line has " + std::to_string(this->End - this->Begin) +
            " characters, expected " + std::to_string(lineLength));
        }
        std::int32_t number;
        const char* field = this->Begin + KeyWidth;
        if (!ParseFrdInteger(field, field + numberWidth, number))
        {
          this->FailAtLine("expected a node number in columns 4-" + std::to_string(3 + numberWidth));
        }
        ids[i] = number;
        field += numberWidth;
        for (int c = 0; c < 3; ++c, field += RealWidth)
        {
          if (!ParseFrdReal12(field, xyz[3 * i + c]))
          {
            this->FailAtLine("expected coordinate " + std::to_string(c + 1) + " of node " +
              std::to_string(number) + " as a real number in columns " +
              std::to_string(field - this->Begin + 1) + "-" +
              std::to_string(field - this->Begin + RealWidth));
          }
        }
      }
    }
    this->ExpectBlockEnd("node block");
  }

  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetData(coordinates);
  this->Contents.Points = points;
  this->Contents.NodeNumbers = numbers;
  if (!this->HeadersOnly)
  {
    this->BuildNodeIndex();
  }
}

void Parser::BuildNodeIndex()
{
  const int* ids = this->Contents.NodeNumbers->GetPointer(0);
  std::int32_t largest = 0;
  for (vtkIdType i = 0; i < this->PointCount; ++i)
  {
    if (ids[i] <= 0)
    {
      throw FrdError("node " + std::to_string(i + 1) + " of the node block has the number " +
        std::to_string(ids[i]) + "; node numbers are positive");
    }
    largest = std::max(largest, ids[i]);
  }
  // Numbering with few gaps, the usual case, is indexed by a table; a
  // sparse numbering through a hash map.
  const bool dense = static_cast<std::int64_t>(largest) <= 4 * this->PointCount + 1024;
  if (dense)
  {
    this->DenseIndex.assign(static_cast<std::size_t>(largest) + 1, -1);
  }
  for (vtkIdType i = 0; i < this->PointCount; ++i)
  {
    vtkIdType& slot = dense ? this->DenseIndex[ids[i]] : this->SparseIndex[ids[i]];
    if (dense ? slot >= 0 : this->SparseIndex.size() != static_cast<std::size_t>(i + 1))
    {
      throw FrdError("node number " + std::to_string(ids[i]) + " appears twice in the node block");
    }
    slot = i;
  }
}

void Parser::ReadElements()
{
  if (this->HaveElements)
  {
    this->FailAtLine("a second element block; files whose mesh changes between steps are not read");
  }
  if (!this->HaveNodes)
  {
    this->FailAtLine("the element block comes before the node block");
  }
  this->HaveElements = true;
  const std::int32_t count = this->Integer(CountBegin, CountEnd, "the number of elements");
  const Form form = this->HeaderForm(MeshFormatEnd);
  const bool binary = form == Form::BinaryFloat || form == Form::BinaryDouble;
  const int numberWidth = form == Form::ShortText ? 5 : 10;
  // The least an element can take: a binary header and one node, or a
  // text header line and one node line.
  this->CheckCount(count, binary ? 5 * 4 : 2 * (KeyWidth + numberWidth) + 3 * SmallIntegerWidth,
    "elements");

  auto types = vtkSmartPointer<vtkUnsignedCharArray>::New();
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  auto numbers = vtkSmartPointer<vtkIntArray>::New();
  numbers->SetName("Element Number");
  if (!this->HeadersOnly)
  {
    types->SetNumberOfValues(count);
    offsets->SetNumberOfValues(static_cast<vtkIdType>(count) + 1);
    numbers->SetNumberOfValues(count);
    // Room for the largest elements; the pages beyond what the elements
    // fill are never touched, and the array is cut to size below.
    AllocateTuples(connectivity, static_cast<vtkIdType>(count) * FrdMaxElementNodes);
  }
  unsigned char* cellTypes = this->HeadersOnly ? nullptr : types->GetPointer(0);
  vtkIdType* cellOffsets = this->HeadersOnly ? nullptr : offsets->GetPointer(0);
  vtkIdType* cellPoints = this->HeadersOnly ? nullptr : connectivity->GetPointer(0);
  int* ids = this->HeadersOnly ? nullptr : numbers->GetPointer(0);
  vtkIdType filled = 0;

  // Cell i from the solver's node list `nodes`, its points from position
  // `at` of the connectivity on. Returns 0 when it is stored, else the
  // first node number the node block does not hold.
  auto store = [&](std::int64_t i, std::int32_t number, const FrdElementType* type,
                 const std::int32_t* nodes, vtkIdType at) -> std::int32_t {
    ids[i] = number;
    cellTypes[i] = static_cast<unsigned char>(type->CellType);
    cellOffsets[i] = at;
    for (int k = 0; k < type->NodeCount; ++k)
    {
      const std::int32_t node = nodes[type->VtkFromFrd[k]];
      const vtkIdType point = this->PointOf(node);
      if (point < 0)
      {
        return node == 0 ? -1 : node;
      }
      cellPoints[at + k] = point;
    }
    return 0;
  };
  // The same, with the fault reported; `where` is the line number of a
  // text record or the byte offset of a binary one.
  auto storeOrFail = [&](std::int64_t i, std::int32_t number, std::int32_t typeNumber,
                       const FrdElementType* type, const std::int32_t* nodes, vtkIdType at,
                       std::uint64_t where) {
    const std::int32_t missing = store(i, number, type, nodes, at);
    if (missing != 0)
    {
      throw FrdError((binary ? "byte " : "line ") + std::to_string(where) + ": element " +
        std::to_string(number) + " (" + type->Name + ", type " + std::to_string(typeNumber) +
        ") refers to node " + std::to_string(missing == -1 ? 0 : missing) +
        ", which the node block does not hold");
    }
  };

  if (binary)
  {
    // Piece by piece: one pass finds where each record of the buffered
    // piece begins (its size follows from its type), then the threads
    // store the cells.
    std::vector<std::size_t> starts;
    std::vector<vtkIdType> firstPoints;
    for (std::int64_t i = 0; i < count;)
    {
      const char* at = nullptr;
      std::size_t have = this->Input.Peek(FrdInput::BufferBytes, at);
      // A mesh of one element type, the usual case, has records of one
      // size: the threads take them where they lie, as long as the type
      // stays the same and every node is known. What they leave goes
      // through the walk below, which reports any fault.
      std::int32_t firstHead[2] = { 0, 0 };
      const FrdElementType* uniform = nullptr;
      if (!this->HeadersOnly && have >= 16)
      {
        std::memcpy(firstHead, at, 8);
        uniform = FindFrdElementType(firstHead[1]);
      }
      if (uniform)
      {
        const std::size_t bytes = 16 + 4 * static_cast<std::size_t>(uniform->NodeCount);
        const std::int64_t records =
          std::min<std::int64_t>(count - i, static_cast<std::int64_t>(have / bytes));
        std::atomic<std::int64_t> firstIrregular(records);
        ForEachSlice(records, [&](std::int64_t begin, std::int64_t end) {
          for (std::int64_t j = begin; j < end && j < firstIrregular.load(std::memory_order_relaxed); ++j)
          {
            const char* record = at + static_cast<std::size_t>(j) * bytes;
            std::int32_t head[4];
            std::memcpy(head, record, 16);
            std::int32_t nodes[FrdMaxElementNodes];
            std::memcpy(nodes, record + 16, bytes - 16);
            if (head[1] != firstHead[1] ||
              store(i + j, head[0], uniform, nodes, filled + j * uniform->NodeCount) != 0)
            {
              std::int64_t seen = firstIrregular.load();
              while (j < seen && !firstIrregular.compare_exchange_weak(seen, j))
              {
              }
              return;
            }
          }
        });
        const std::int64_t regular = firstIrregular.load();
        filled += regular * uniform->NodeCount;
        this->Input.Consume(static_cast<std::size_t>(regular) * bytes, 0);
        i += regular;
        // Each round takes a record at least, or leaves the walk to say
        // why none could be taken (a record cut off by the file's end).
        if (regular > 0 && regular == records)
        {
          continue;
        }
        have = this->Input.Peek(FrdInput::BufferBytes, at);
      }
      const std::uint64_t pieceOffset = this->Input.Offset();
      starts.clear();
      firstPoints.clear();
      std::size_t used = 0;
      while (i + static_cast<std::int64_t>(starts.size()) < count && used + 16 <= have)
      {
        std::int32_t head[2];
        std::memcpy(head, at + used, 8);
        const FrdElementType* type = FindFrdElementType(head[1]);
        if (!type)
        {
          this->FailAtByte(pieceOffset + used, "element " + std::to_string(head[0]) +
            " has the type " + std::to_string(head[1]) + "; expected a type from 1 to 12");
        }
        const std::size_t bytes = 16 + 4 * static_cast<std::size_t>(type->NodeCount);
        if (used + bytes > have)
        {
          break;
        }
        starts.push_back(used);
        firstPoints.push_back(filled);
        filled += type->NodeCount;
        used += bytes;
      }
      if (starts.empty())
      {
        throw FrdError("the file ends at byte " + std::to_string(this->Input.FileSize()) +
          ", inside element record " + std::to_string(i + 1) + " of " + std::to_string(count) +
          ", which begins at byte " + std::to_string(pieceOffset));
      }
      if (!this->HeadersOnly)
      {
        ForEachSlice(static_cast<std::int64_t>(starts.size()), [&](std::int64_t begin, std::int64_t end) {
          for (std::int64_t j = begin; j < end; ++j)
          {
            const char* record = at + starts[j];
            std::int32_t head[4];
            std::memcpy(head, record, 16);
            const FrdElementType* type = FindFrdElementType(head[1]);
            std::int32_t nodes[FrdMaxElementNodes];
            std::memcpy(nodes, record + 16, 4 * static_cast<std::size_t>(type->NodeCount));
            storeOrFail(i + j, head[0], head[1], type, nodes, firstPoints[j], pieceOffset + starts[j]);
          }
        });
      }
      this->Input.Consume(used, 0);
      i += static_cast<std::int64_t>(starts.size());
    }
  }
  else
  {
    const int perLine = form == Form::ShortText ? 15 : 10;
    std::int32_t nodes[FrdMaxElementNodes];
    for (std::int64_t i = 0; i < count; ++i)
    {
      this->DataLine(" -1");
      const int typeColumn = KeyWidth + numberWidth;
      const std::int32_t number = this->Integer(KeyWidth, typeColumn, "an element number");
      const std::int32_t typeNumber =
        this->Integer(typeColumn, typeColumn + SmallIntegerWidth, "an element type");
      const FrdElementType* type = FindFrdElementType(typeNumber);
      if (!type)
      {
        this->FailAtLine("element " + std::to_string(number) + " has the type " +
          std::to_string(typeNumber) + "; expected a type from 1 to 12");
      }
      const std::uint64_t where = this->Input.LineNumber();
      for (int k = 0; k < type->NodeCount;)
      {
        this->DataLine(" -2");
        const int onLine = std::min(perLine, type->NodeCount - k);
        if (this->End - this->Begin < KeyWidth + onLine * numberWidth)
        {
          this->FailAtLine("element " + std::to_string(number) + " (" + type->Name + ") needs " +
            std::to_string(type->NodeCount) + " nodes; this line is too short for the " +
            std::to_string(onLine) + " expected on it");
        }
        for (int j = 0; j < onLine; ++j, ++k)
        {
          const char* field = this->Begin + KeyWidth + j * numberWidth;
          if (!ParseFrdInteger(field, field + numberWidth, nodes[k]))
          {
            this->FailAtLine("expected node " + std::to_string(k + 1) + " of element " +
              std::to_string(number) + " as an integer in columns " +
              std::to_string(field - this->Begin + 1) + "-" +
              std::to_string(field - this->Begin + numberWidth));
          }
        }
      }
      if (!this->HeadersOnly)
      {
        storeOrFail(i, number, typeNumber, type, nodes, filled, where);
        filled += type->NodeCount;
      }
    }
    this->ExpectBlockEnd("element block");
  }

  if (!this->HeadersOnly)
  {
    cellOffsets[count] = filled;
    connectivity->Resize(filled);
    connectivity->SetNumberOfValues(filled);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivity);
    this->Contents.Cells = cells;
  }
  this->Contents.CellTypes = types;
  this->Contents.ElementNumbers = numbers;
}

void Parser::ReadResults()
{
  if (!this->HaveNodes)
  {
    this->FailAtLine("a result block comes before the node block");
  }
  FrdResultBlock block;
  {
    const int length = static_cast<int>(this->End - this->Begin);
    if (length < ValueEnd || !ParseFrdReal(this->Begin + ValueBegin, this->Begin + ValueEnd, block.Value))
    {
      this->FailAtLine("expected the block's time or frequency as a real number in columns 13-24");
    }
  }
  const std::int32_t count = this->Integer(CountBegin, CountEnd, "the number of nodes");
  const std::int32_t analysis =
    this->Integer(AnalysisTypeBegin, AnalysisTypeEnd, "the analysis type");
  block.Step = this->Integer(StepBegin, StepEnd, "the step number");
  const Form form = this->HeaderForm(ResultFormatEnd);
  block.Modal = analysis == ModalAnalysisType;
  block.Mode = block.Modal ? (this->PendingMode > 0 ? this->PendingMode : block.Step) : 0;
  block.Eigenvalue = this->PendingStiffness / this->PendingMass;
  block.AnalysisStep = this->PendingAnalysisStep;
  this->PendingMode = 0;
  this->PendingAnalysisStep = 0;
  this->PendingStiffness = this->PendingMass = std::numeric_limits<double>::quiet_NaN();
  if (count > this->PointCount)
  {
    this->FailAtLine("the block lists " + std::to_string(count) + " nodes, but the mesh has " +
      std::to_string(this->PointCount));
  }

  // " -4  NAME    ncomp irtype", then one " -5" line per component.
  this->DataLine(" -4");
  if (this->End - this->Begin < NameEnd)
  {
    this->FailAtLine("expected the block's name in columns 6-13");
  }
  block.Name = Trimmed(this->Begin + NameBegin, this->Begin + NameEnd);
  const std::int32_t components = this->Integer(NameEnd, NameEnd + 5, "the number of components");
  const std::int32_t location = this->Integer(NameEnd + 5, NameEnd + 10, "the result's location");
  if (location != 1)
  {
    this->FailAtLine("block " + block.Name + " holds results of location " +
      std::to_string(location) + "; only nodal results (1) are read");
  }
  if (components < 1)
  {
    this->FailAtLine("block " + block.Name + " announces " + std::to_string(components) +
      " components; expected at least 1");
  }
  this->CheckCount(components, 6, "components");
  for (std::int32_t c = 0; c < components; ++c)
  {
    this->DataLine(" -5");
    if (this->End - this->Begin < NameEnd)
    {
      this->FailAtLine("expected a component name in columns 6-13");
    }
    std::int32_t exists = 0;
    const int length = static_cast<int>(this->End - this->Begin);
    if (length >= NameEnd + 25)
    {
      exists = this->Integer(NameEnd + 20, NameEnd + 25, "the component's existence flag");
    }
    if (exists != ComputedComponent)
    {
      block.ComponentNames.push_back(Trimmed(this->Begin + NameBegin, this->Begin + NameEnd));
    }
  }
  const int stored = static_cast<int>(block.ComponentNames.size());
  if (stored == 0)
  {
    this->FailAtLine("block " + block.Name + " stores no component");
  }

  const bool binary = form == Form::BinaryFloat || form == Form::BinaryDouble;
  const int numberWidth = form == Form::ShortText ? 5 : 10;
  const int linesPerRecord = (stored + RealsPerLine - 1) / RealsPerLine;
  const std::uint64_t recordBytes = form == Form::BinaryDouble
    ? 4 + 8 * static_cast<std::uint64_t>(stored)
    : form == Form::BinaryFloat
    ? 4 + 4 * static_cast<std::uint64_t>(stored)
    : static_cast<std::uint64_t>(linesPerRecord) * (KeyWidth + numberWidth) +
      RealWidth * static_cast<std::uint64_t>(stored);
  this->CheckCount(count, recordBytes, "nodes");

  vtkSmartPointer<vtkDataArray> values;
  if (form == Form::BinaryDouble)
  {
    values = vtkSmartPointer<vtkDoubleArray>::New();
  }
  else
  {
    values = vtkSmartPointer<vtkFloatArray>::New();
  }
  values->SetNumberOfComponents(stored);
  for (int c = 0; c < stored; ++c)
  {
    values->SetComponentName(c, block.ComponentNames[c].c_str());
  }

  if (!this->WantsValues(this->Contents.Blocks.size()))
  {
    if (binary)
    {
      this->Input.Skip(recordBytes * static_cast<std::uint64_t>(count));
    }
    else
    {
      this->PassOverRecords(static_cast<std::uint64_t>(count), linesPerRecord);
      this->ExpectBlockEnd("result block " + block.Name);
    }
    this->Contents.Blocks.push_back(std::move(block));
    return;
  }

  AllocateTuples(values, this->PointCount);
  const int* order = this->Contents.NodeNumbers->GetPointer(0);
  // The solver lists a block's nodes in the order of the node block; while
  // it does, record i fills point i and every point is written once. A
  // block that lists nodes otherwise, or fewer, is tracked point by point,
  // and the points it leaves out are zeroed.
  std::vector<char> written;
  // `where` is the line number of a text record or the byte offset of a
  // binary one, for the message.
  auto pointFor = [&](std::int64_t i, std::int32_t number, std::uint64_t where) -> vtkIdType {
    if (written.empty() && i < this->PointCount && order[i] == number)
    {
      return i;
    }
    const vtkIdType point = this->PointOf(number);
    if (point < 0)
    {
      throw FrdError((binary ? "byte " : "line ") + std::to_string(where) + ": block " +
        block.Name + " gives values for node " + std::to_string(number) +
        ", which the node block does not hold");
    }
    if (written.empty())
    {
      written.assign(static_cast<std::size_t>(this->PointCount), 0);
      std::fill(written.begin(), written.begin() + i, 1);
    }
    written[point] = 1;
    return point;
  };

  if (binary)
  {
    const std::size_t perChunk = FrdInput::BufferBytes / recordBytes;
    const std::size_t valueBytes = form == Form::BinaryDouble ? 8 : 4;
    char* target = static_cast<char*>(values->GetVoidPointer(0));
    const std::size_t tupleBytes = valueBytes * stored;
    for (std::int64_t done = 0; done < count;)
    {
      const std::uint64_t chunkOffset = this->Input.Offset();
      const std::size_t now = static_cast<std::size_t>(std::min<std::int64_t>(perChunk, count - done));
      const char* records = this->Input.Take(now * recordBytes);
      // In the solver's order the threads copy the records where they
      // belong; the first record out of that order sends the piece to the
      // one-by-one path, which tracks points.
      std::atomic<bool> inOrder(written.empty());
      if (inOrder)
      {
        ForEachSlice(static_cast<std::int64_t>(now), [&](std::int64_t begin, std::int64_t end) {
          for (std::int64_t i = begin; i < end && inOrder.load(std::memory_order_relaxed); ++i)
          {
            const char* record = records + i * recordBytes;
            const std::int64_t point = done + i;
            std::int32_t number;
            std::memcpy(&number, record, 4);
            if (point >= this->PointCount || order[point] != number)
            {
              inOrder = false;
              return;
            }
            CopyTuple(target + point * tupleBytes, record + 4, tupleBytes);
          }
        });
      }
      if (inOrder)
      {
        done += static_cast<std::int64_t>(now);
        continue;
      }
      for (std::size_t i = 0; i < now; ++i, ++done)
      {
        const char* record = records + i * recordBytes;
        std::int32_t number;
        std::memcpy(&number, record, 4);
        const vtkIdType point = pointFor(done, number, chunkOffset + i * recordBytes);
        CopyTuple(target + point * tupleBytes, record + 4, tupleBytes);
      }
    }
  }
  else
  {
    float* target = static_cast<vtkFloatArray*>(values.GetPointer())->GetPointer(0);
    const std::size_t lineLength = KeyWidth + numberWidth + RealWidth * static_cast<std::size_t>(stored);
    // A record of one line in the solver's order, parsed by the threads.
    auto regularLine = [&](std::int64_t i, const char* text, std::size_t length) {
      std::int32_t number;
      if (length < lineLength || std::memcmp(text, " -1", KeyWidth) != 0 ||
        !ParseFrdInteger(text + KeyWidth, text + KeyWidth + numberWidth, number) ||
        i >= this->PointCount || order[i] != number)
      {
        return false;
      }
      const char* field = text + KeyWidth + numberWidth;
      float* tuple = target + i * stored;
      for (int c = 0; c < stored; ++c, field += RealWidth)
      {
        double value;
        if (!ParseFrdReal12(field, value))
        {
          return false;
        }
        tuple[c] = static_cast<float>(value);
      }
      return true;
    };
    // Records below this one go one by one: the threads declined them.
    std::int64_t serialUntil = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
      if (linesPerRecord == 1 && written.empty() && i >= serialUntil)
      {
        std::int64_t attempted = 0;
        const std::int64_t regular = this->ParallelLines(i, count - i, attempted, regularLine);
        serialUntil = i + std::max<std::int64_t>(attempted, 1);
        i += regular;
        if (i >= count)
        {
          break;
        }
      }
      vtkIdType point = 0;
      for (int line = 0, c = 0; line < linesPerRecord; ++line)
      {
        this->DataLine(line == 0 ? " -1" : " -2");
        const int onLine = std::min(RealsPerLine, stored - c);
        if (this->End - this->Begin < KeyWidth + numberWidth + onLine * RealWidth)
        {
          this->FailAtLine("a line of block " + block.Name + " has " +
            std::to_string(this->End - this->Begin) + " characters, expected " +
            std::to_string(KeyWidth + numberWidth + onLine * RealWidth));
        }
        if (line == 0)
        {
          std::int32_t number;
          if (!ParseFrdInteger(this->Begin + KeyWidth, this->Begin + KeyWidth + numberWidth, number))
          {
            this->FailAtLine("expected a node number in columns 4-" + std::to_string(3 + numberWidth));
          }
          point = pointFor(i, number, this->Input.LineNumber());
        }
        const char* field = this->Begin + KeyWidth + numberWidth;
        for (int j = 0; j < onLine; ++j, ++c, field += RealWidth)
        {
          double value;
          if (!ParseFrdReal12(field, value))
          {
            this->FailAtLine("expected component " + std::to_string(c + 1) + " of block " +
              block.Name + " as a real number in columns " + std::to_string(field - this->Begin + 1) +
              "-" + std::to_string(field - this->Begin + RealWidth));
          }
          target[point * stored + c] = static_cast<float>(value);
        }
      }
    }
    this->ExpectBlockEnd("result block " + block.Name);
  }

  if (count < this->PointCount && written.empty())
  {
    written.assign(static_cast<std::size_t>(this->PointCount), 0);
    std::fill(written.begin(), written.begin() + count, 1);
  }
  if (!written.empty())
  {
    for (vtkIdType p = 0; p < this->PointCount; ++p)
    {
      if (!written[p])
      {
        for (int c = 0; c < stored; ++c)
        {
          values->SetComponent(p, c, 0.0);
        }
      }
    }
  }
  block.Values = values;
  this->Contents.Blocks.push_back(std::move(block));
}

FrdContents Parser::Run()
{
  // A file that begins as no result file does is said to be what it is
  // (empty, binary, other text), not met with what its first record lacks.
  const char* start = nullptr;
  const std::size_t length = this->Input.Peek(FrdFileStartBytes, start);
  const std::string foreign = ForeignFileReason(start, length, this->Input.FileSize());
  if (!foreign.empty())
  {
    throw FrdError(foreign);
  }
  bool ended = false;
  while (!ended && this->Input.NextLine(this->Begin, this->End))
  {
    const std::string key = Trimmed(this->Begin, this->Begin + std::min<std::ptrdiff_t>(6, this->End - this->Begin));
    if (key.empty())
    {
      continue; // a blank line
    }
    if (key == "1C" || key == "1U")
    {
      continue; // the model's name, date and the like
    }
    if (key == "1P")
    {
      this->ReadParameter();
    }
    else if (key == "2C")
    {
      this->ReadNodes();
    }
    else if (key == "3C")
    {
      this->ReadElements();
    }
    else if (key == "100C")
    {
      this->ReadResults();
    }
    else if (key == "9999")
    {
      ended = true;
    }
    else
    {
      this->FailAtLine("found '" + key +
        "' where a record begins; expected 1C, 1U, 1P, 2C, 3C, 100C or 9999 in columns 1-6");
    }
  }
  if (!ended)
  {
    throw FrdError("the file ends at line " + std::to_string(this->Input.LineNumber()) +
      " without the closing ' 9999' record (truncated, still being written, or left by a solver"
      " run that stopped before its end)");
  }
  if (!this->HaveNodes)
  {
    throw FrdError("the file holds no node block (2C)");
  }
  if (!this->HaveElements && !this->HeadersOnly)
  {
    // Nodes alone: one vertex-free mesh of points.
    this->Contents.CellTypes = vtkSmartPointer<vtkUnsignedCharArray>::New();
    this->Contents.Cells = vtkSmartPointer<vtkCellArray>::New();
    this->Contents.ElementNumbers = vtkSmartPointer<vtkIntArray>::New();
    this->Contents.ElementNumbers->SetName("Element Number");
  }
  return std::move(this->Contents);
}

} // namespace

FrdContents ReadFrdFile(const std::string& path, bool headersOnly, std::vector<bool> wanted)
{
  Parser parser(path, headersOnly, std::move(wanted));
  return parser.Run();
}

bool LooksLikeFrdFile(const std::string& path)
{
  // Regular files only: opening a named pipe would wait for its writer.
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
  {
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  char head[6] = {};
  if (!file.read(head, sizeof(head)))
  {
    return false;
  }
  return std::string(head, sizeof(head)) == "    1C";
}

}
