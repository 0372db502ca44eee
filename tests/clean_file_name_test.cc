/*
 * Runs CleanFileName over a table of names and checks that each refused character becomes one X,
 * while the others, lower case included, stay.
 */
#include "records/clean_file_name.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(CleanFileNameTest, InvalidCharactersBecomeX) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ALPB1234", "ALPB1234"},
      {"A PB1234", "AXPB1234"},
      {"A.:\\1234", "AXXX1234"},
      {"\"*+,/;<=", "XXXXXXXX"},
      {">?[]|abc", "XXXXXabc"},
      {std::string("\r\x01\x7f\x82\xff", 5), "XXXXX"},
      {"!#$%&'()", "!#$%&'()"},
      {"-@^_`{}~", "-@^_`{}~"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // A copy, because CleanFileName changes its argument in place.
    std::string text = c.in;
    CleanFileName(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace korva
