#include "DilatrixFrdNumbers.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace dilatrix
{
// Powers of ten a double holds exactly; multiplying or dividing a mantissa
// below 2^53 by one of them rounds once, to the nearest double.
const double detail::ExactPowersOfTen[23] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

namespace
{
inline bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

inline const char* SkipBlanks(const char* p, const char* end)
{
  while (p < end && *p == ' ')
  {
    ++p;
  }
  return p;
}
}

bool ParseFrdInteger(const char* begin, const char* end, std::int32_t& value)
{
  const char* p = SkipBlanks(begin, end);
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+'))
  {
    negative = *p == '-';
    ++p;
  }
  if (p == end || !IsDigit(*p))
  {
    return false;
  }
  std::int64_t magnitude = 0;
  while (p < end && IsDigit(*p))
  {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
    {
      return false;
    }
    ++p;
  }
  if (SkipBlanks(p, end) != end)
  {
    return false;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int32_t>::max())
  {
    return false;
  }
  value = static_cast<std::int32_t>(signedValue);
  return true;
}

bool ParseFrdReal(const char* begin, const char* end, double& value)
{
  const char* p = SkipBlanks(begin, end);
  while (end > p && end[-1] == ' ')
  {
    --end;
  }
  // Fortran's forms in C's: a D exponent is an E, and a sign straight after
  // the digits leads a three-digit exponent. std::from_chars then gives the
  // nearest double; it takes no leading '+'.
  std::string text;
  text.reserve(static_cast<std::size_t>(end - p) + 1);
  if (p < end && (*p == '+' || *p == '-'))
  {
    if (*p == '-')
    {
      text += '-';
    }
    ++p;
  }
  // A number starts with a digit or a point: no "nan", "inf" or "0x".
  if (p == end || !(IsDigit(*p) || *p == '.'))
  {
    return false;
  }
  for (const char* c = p; c < end; ++c)
  {
    if (*c == 'D' || *c == 'd' || *c == 'E' || *c == 'e')
    {
      text += 'e';
    }
    else if ((*c == '+' || *c == '-') && (IsDigit(c[-1]) || c[-1] == '.'))
    {
      text += 'e';
      text += *c;
    }
    else
    {
      text += *c;
    }
  }
  const char* first = text.data();
  const char* last = first + text.size();
  const std::from_chars_result read = std::from_chars(first, last, value);
  if (read.ptr != last || (read.ec != std::errc() && read.ec != std::errc::result_out_of_range))
  {
    return false;
  }
  if (read.ec == std::errc::result_out_of_range)
  {
    value = std::strtod(text.c_str(), nullptr); // overflow to infinity, underflow to zero
  }
  return true;
}

}
