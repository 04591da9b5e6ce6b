// Numbers in the fixed-width fields of the result format's text form.
//
// Every field is parsed where it stands, without copying and without the
// C library's locale-aware conversions: the text form holds millions of
// them, and a value is written in one of a few Fortran edit descriptors
// (I5, I10, E12.5, F12.x). A field is right-aligned, may be led by blanks
// and may be followed by blanks; anything else in it makes it invalid.

#ifndef DilatrixFrdNumbers_h
#define DilatrixFrdNumbers_h

#include <cstdint>

namespace dilatrix
{

/**
 * The integer in [begin, end), or false when the field holds no integer,
 * holds anything besides it and blanks, or overflows 32 bits.
 */
bool ParseFrdInteger(const char* begin, const char* end, std::int32_t& value);

/**
 * The real number in [begin, end): an optional sign, digits with an
 * optional decimal point, and an optional exponent led by E, e, D or d (or
 * by a bare sign, as Fortran writes exponents of three digits). False when
 * the field holds anything else or nothing. The value is the nearest double
 * to the decimal text (std::from_chars); beyond the range of doubles it is
 * infinite or zero.
 */
bool ParseFrdReal(const char* begin, const char* end, double& value);

namespace detail
{
/// Exact powers of ten, 10^-22 to 10^22 as divisions and multiplications.
extern const double ExactPowersOfTen[23];
}

/**
 * ParseFrdReal for a field of 12 characters, with a fast path for the form
 * the solver writes (E12.5: " d.dddddE+dd" or "-d.dddddE-dd") that gives
 * the same value.
 */
inline bool ParseFrdReal12(const char* field, double& value)
{
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
  if ((field[0] == ' ' || field[0] == '-') && field[2] == '.' && field[8] == 'E' &&
    (field[9] == '+' || field[9] == '-'))
  {
    const unsigned d[8] = { digit(field[1]), digit(field[3]), digit(field[4]), digit(field[5]),
      digit(field[6]), digit(field[7]), digit(field[10]), digit(field[11]) };
    if ((d[0] | d[1] | d[2] | d[3] | d[4] | d[5] | d[6] | d[7]) < 10)
    {
      const unsigned mantissa = ((((d[0] * 10 + d[1]) * 10 + d[2]) * 10 + d[3]) * 10 + d[4]) * 10 + d[5];
      const int written = static_cast<int>(d[6] * 10 + d[7]);
      const int exponent = (field[9] == '-' ? -written : written) - 5;
      if (exponent >= -22 && exponent <= 22)
      {
        const double m = static_cast<double>(mantissa);
        const double magnitude = exponent >= 0 ? m * detail::ExactPowersOfTen[exponent]
                                               : m / detail::ExactPowersOfTen[-exponent];
        value = field[0] == '-' ? -magnitude : magnitude;
        return true;
      }
    }
  }
  return ParseFrdReal(field, field + 12, value);
}

}

#endif
