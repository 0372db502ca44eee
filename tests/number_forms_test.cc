#include "screen/number_forms.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace korva {
namespace {

// A blank or the minus sign before the digits, and one blank after them in the printed form;
// the most negative number too.
TEST(NumberFormsTest, NumbersAreWrittenWithTheirSignPlace) {
  struct Case {
    std::int64_t n;
    const char* text;
  };
  const Case cases[] = {
      {0, " 0"},
      {7, " 7"},
      {-3, "-3"},
      {1440, " 1440"},
      {std::numeric_limits<std::int64_t>::max(), " 9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumericText(c.n), c.text) << c.n;
    EXPECT_EQ(NumericPrint(c.n), std::string(c.text) + " ") << c.n;
  }
}

TEST(NumberFormsTest, EveryTextHasAFiniteValue) {
  struct Case {
    std::string text;
    double value;
  };
  const std::string many_nines(400, '9');
  const Case cases[] = {
      // Empty, blanks and no number at all.
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {"e5", 0},
      {"x12", 0},
      // Digits, signs and blanks before them.
      {"7", 7},
      {"  42", 42},
      {"-3", -3},
      {"+3", 3},
      {"- 3", 0},
      {"12abc", 12},
      {"1 2", 1},
      {"007", 7},
      {"32768", 32768},
      // Decimal points.
      {"2.5", 2.5},
      {".5", 0.5},
      {"5.", 5},
      {"-0.25", -0.25},
      {"0.3", 0.3},
      {"1.2.3", 1.2},
      // Exponents, with E or D, signed or not, and ones that are not there.
      {"1e3", 1000},
      {"1E3", 1000},
      {"2d2", 200},
      {"2D+2", 200},
      {"5e-1", 0.5},
      {"1e", 1},
      {"1e+", 1},
      {"1e-", 1},
      {"1ex", 1},
      {"1.5e1", 15},
      // A zero stays zero whatever its exponent says.
      {"0e999", 0},
      {"0E99999999999999999999", 0},
      {"-0e999", 0},
      {"0.000e400", 0},
      {".0d999", 0},
      {"-0", 0},
      // Beyond the range of a double: the largest one, with its sign; below it: 0.
      {"1e999", DBL_MAX},
      {"-1e999", -DBL_MAX},
      {"1e99999999999999999999", DBL_MAX},
      {many_nines, DBL_MAX},
      {"-" + many_nines, -DBL_MAX},
      {many_nines + "e-400", 9.999999999999999e-1},
      {"1e-999", 0},
      {"-1e-99999999999999999999", 0},
      {"0." + std::string(400, '0') + "1e400", 0.1},
      {"1" + std::string(30, '0'), 1e30},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : cases) {
    const double v = NumberValue(c.text);
    EXPECT_TRUE(std::isfinite(v)) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    EXPECT_FALSE(std::signbit(v) && v == 0) << c.text << " gives -0";
  }
}

}  // namespace
}  // namespace korva
