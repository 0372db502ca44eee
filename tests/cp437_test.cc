/*
 * Checks the two-way conversion between CP437 codes and Unicode, and the UTF-8 encoder. The two
 * directions are not full inverses: codes below 32 have glyphs, as 7 gives U+2022, but a control
 * character or one outside the set, such as the euro sign, maps to -1.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(Cp437Test, GlyphsOfTheCodesThisProgramDraws) {
  struct Case {
    int code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {13, U'\u266A'},  {24, U'\u2191'},
      {25, U'\u2193'},  {26, U'\u2192'},  {27, U'\u2190'},  {65, U'A'},       {127, U'\u2302'},
      {128, U'\u00C7'}, {176, U'\u2591'}, {179, U'\u2502'}, {184, U'\u2555'}, {186, U'\u2551'},
      {190, U'\u255B'}, {196, U'\u2500'}, {205, U'\u2550'}, {212, U'\u2558'}, {213, U'\u2552'},
      {219, U'\u2588'}, {224, U'\u03B1'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << c.code;
}

TEST(Cp437Test, PrintableCodesRoundTripAndControlsDoNot) {
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(code)), code) << code;
  }
  for (char32_t control : {U'\0', U'\x07', U'\x1b', U'\x7f', U'\x9b'}) {
    EXPECT_EQ(UnicodeToCp437(control), -1);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign
}

TEST(Cp437Test, Utf8Encoding) {
  std::string out;
  // One code point for each UTF-8 length, so out gains 1, 2, 3 and then 4 bytes, 10 in all.
  for (char32_t p : {U'A', U'\u00E9', U'\u2591', U'\U0001F600'})
    AppendUtf8(out, p);
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x96\x91\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace korva
