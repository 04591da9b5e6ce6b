#include "DilatrixFrdFileStart.h"

#include <algorithm>
#include <cstdio>

namespace dilatrix
{
namespace
{

/// What every reason ends with: what the file should have begun with.
const char* const Expected = ", not a CalculiX result file, which begins with the line '    1C'";

/// The keys a record's first line has in columns 1-6, blanks trimmed.
const char* const RecordKeys[] = { "1C", "1U", "1P", "2C", "3C", "100C", "9999" };

/// The most of a foreign line a reason quotes.
constexpr std::size_t QuotedBytes = 40;
/// The number of leading bytes a binary file's reason shows.
constexpr std::size_t ShownBytes = 8;

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// A control character no text file holds (text has tabs, line ends and
/// form feeds): the mark of binary data, as NUL is in most binary formats.
bool IsBinary(unsigned char c)
{
  return (c < 0x20 && (c < '\t' || c > '\r')) || c == 0x7f;
}

bool IsRecordKey(const char* begin, const char* end)
{
  while (begin < end && (*begin == ' ' || *begin == '\t'))
  {
    ++begin;
  }
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
  {
    --end;
  }
  const std::string key(begin, end);
  return std::find(std::begin(RecordKeys), std::end(RecordKeys), key) != std::end(RecordKeys);
}

/// The bytes as a message may show them: printable ASCII as it is, any
/// other byte as \xNN, so that no message carries raw bytes to a terminal.
std::string Printable(const char* begin, const char* end)
{
  std::string text;
  for (; begin < end; ++begin)
  {
    const unsigned char c = static_cast<unsigned char>(*begin);
    if (c >= 0x20 && c < 0x7f)
    {
      text += static_cast<char>(c);
    }
    else
    {
      char escaped[5];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

}

std::string ForeignFileReason(const char* start, std::size_t length, std::uint64_t fileSize)
{
  if (fileSize == 0)
  {
    return std::string("the file is empty (0 bytes)") + Expected;
  }
  const char* const end = start + length;
  // The first line that is not blank, and its number.
  const char* line = start;
  std::uint64_t number = 1;
  const char* at = start;
  while (at < end && IsBlank(*at))
  {
    if (*at == '\n')
    {
      line = at + 1;
      ++number;
    }
    ++at;
  }
  if (at == end)
  {
    if (length < fileSize)
    {
      return std::string(); // blank so far: the parse goes on
    }
    return "the file holds nothing but blank lines (" + std::to_string(fileSize) + " bytes)" + Expected;
  }
  const char* const lineEnd = std::find(line, end, '\n');
  if (IsRecordKey(line, std::min(lineEnd, line + 6)))
  {
    return std::string();
  }
  if (std::any_of(start, end, [](char c) { return IsBinary(static_cast<unsigned char>(c)); }))
  {
    std::string bytes;
    for (std::size_t i = 0; i < std::min(length, ShownBytes); ++i)
    {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%s%02x", i ? " " : "", static_cast<unsigned char>(start[i]));
      bytes += hex;
    }
    return "the file begins with binary data (" + bytes + (length > ShownBytes ? " ..." : "") + ")" +
      Expected;
  }
  const char* quotedEnd = lineEnd;
  while (quotedEnd > line && IsBlank(quotedEnd[-1]))
  {
    --quotedEnd;
  }
  const bool cut = quotedEnd - line > static_cast<std::ptrdiff_t>(QuotedBytes);
  return "line " + std::to_string(number) + ": the file begins with '" +
    Printable(line, cut ? line + QuotedBytes : quotedEnd) + (cut ? "..." : "") + "'" + Expected;
}

}
