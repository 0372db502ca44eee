#include "platform/text/locale_text.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(LocaleTextTest, TextBecomesCodePage437AndWhatHasNoCodeThereAQuestionMark) {
  struct Case {
    const char* text;
    bool utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"/NB /LPTLOG", true, "/NB /LPTLOG"},
      {"Jos\xc3\xa9 M\xc3\xbcller", true, "Jos\x82 M\x81ller"},
      {"\xe2\x96\x91\xc2\xbd", true, "\xb0\xab"},  // light shade, one half
      {"\xe2\x82\xac", true, "?"},                 // the euro sign has no code
      {"\xf0\x9f\x98\x80!", true, "?!"},           // nor has an emoji
      {"a\tb\x1b[2J", true, "a?b?[2J"},            // control characters have none
      {"\xc3", true, "?"},                         // cut off
      {"\xe2\x82x", true, "??x"},                  // broken: each stray byte is one character
      {"\x80", true, "?"},
      {"Jos\xe9", false, "Jos\x82"},  // Latin-1
      {"\xa4", false, "?"},           // the currency sign has no code
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleTextToCp437(c.text, c.utf8), c.cp437)
        << ::testing::PrintToString(std::string(c.text)) << (c.utf8 ? " in UTF-8" : " in Latin-1");
  }
}

}  // namespace
}  // namespace korva
