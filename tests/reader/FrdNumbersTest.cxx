// The fixed-field number parsers against the C library on the forms the
// solver writes and on what must be refused.

#include "DilatrixFrdNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Each parameter is the text of one number field. The instantiated tests run as SolverForms/Reals,
// so the plain TESTs named Reals below form a suite of their own and do not use this fixture.
class Reals : public ::testing::TestWithParam<const char*>
{
};

TEST_P(Reals, MatchTheCLibrary)
{
  const char* text = GetParam();
  double value = 0.0;
  ASSERT_TRUE(dilatrix::ParseFrdReal(text, text + std::strlen(text), value)) << text;
  // strtod knows no D exponent, so the copy it gets has E instead: "1.5D+02" is compared with
  // "1.5E+02", which is 150.
  std::string c(text);
  for (char& ch : c)
  {
    ch = (ch == 'D' || ch == 'd') ? 'E' : ch;
  }
  // The comparison is exact: for these forms a result one ulp off already fails.
  EXPECT_EQ(value, std::strtod(c.c_str(), nullptr)) << text;
}

INSTANTIATE_TEST_SUITE_P(SolverForms, Reals,
  ::testing::Values(" 0.00000E+00", "-1.17037E+07", " 6.50937E+03", "-1.37334E-10",
    " 13096.03106", " 1.000000000", "6.770787E+09", "  -0.5", "1.5D+02", "12345678901234",
    "-0.000001", " 2.", "1.00000E-17", "4.56789E+15"));

TEST(Reals, FarExponentsAreWithinAnUlpOrSo)
{
  for (const char* text : { "1.23456E-300", "9.99999E+307", "-3.14159E-45", "2.71828E+38" })
  {
    double value = 0.0;
    ASSERT_TRUE(dilatrix::ParseFrdReal(text, text + std::strlen(text), value)) << text;
    const double expected = std::strtod(text, nullptr);
    // The tolerance is relative, about two to four ulps. std::abs keeps it positive for
    // "-3.14159E-45".
    EXPECT_NEAR(value, expected, std::abs(expected) * 4e-16) << text;
  }
}

// The whole field must be one number: a blank field is not zero, and a valid start as in "1.0 x"
// is not enough. strtod would accept "nan" and "0x10", so here the parser is stricter than the C
// library.
TEST(Reals, RefuseWhatIsNoNumber)
{
  for (const char* text : { "", "    ", "E+03", "1.0E", "1.0E+", "1.2.3", "1,5", "--1", "1.0 x",
         "nan", "0x10" })
  {
    double value = 0.0;
    EXPECT_FALSE(dilatrix::ParseFrdReal(text, text + std::strlen(text), value)) << "'" << text << "'";
  }
}

TEST(Reals, ASignAloneLeadsAThreeDigitExponent)
{
  const char* text = "1.00000-100";
  double value = 0.0;
  ASSERT_TRUE(dilatrix::ParseFrdReal(text, text + std::strlen(text), value));
  // strtod would stop at the second sign and return 1, so the expected value is written out here.
  EXPECT_NEAR(value, 1e-100, 1e-115);
}

TEST(Integers, ReadFieldsAndRefuseOverflowAndJunk)
{
  std::int32_t value = 0;
  const char* ok = "       261";
  ASSERT_TRUE(dilatrix::ParseFrdInteger(ok, ok + 10, value));
  EXPECT_EQ(value, 261);
  const char* negative = "   -3";
  ASSERT_TRUE(dilatrix::ParseFrdInteger(negative, negative + 5, value));
  EXPECT_EQ(value, -3);
  // "2147483648" is one more than a 32-bit integer holds; the largest that fits is checked below.
  for (const char* text : { "", "   ", "12a", "2147483648", "99999999999", "1 2", "+" })
  {
    EXPECT_FALSE(dilatrix::ParseFrdInteger(text, text + std::strlen(text), value)) << text;
  }
  const char* largest = "2147483647";
  ASSERT_TRUE(dilatrix::ParseFrdInteger(largest, largest + 10, value));
  EXPECT_EQ(value, 2147483647);
}

}
