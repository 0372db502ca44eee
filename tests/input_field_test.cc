/*
 * Runs the input field on scripted keys and checks the text it gives back, its Esc flag, the keys
 * it consumes, the tones it sounds and the cells it leaves on screen. The text argument goes in as
 * the default and comes out as the result. The table test builds a platform for each case, while
 * the other tests share the fixture's, so tones and screen contents carry over from one run to the
 * next within a test.
 */
#include "screen/input_field.h"

#include "support/screen_fixture.h"

namespace korva {
namespace {

class InputFieldTest : public testing::ScreenTest {
 protected:
  struct Outcome {
    std::string text;
    bool escaped = false;
  };
  // Runs the field at row 11, column 30 with the keys.
  Outcome Input(bool digits, int width, const std::string& default_text,
                std::initializer_list<KeyCode> keys) {
    platform_.Keys(keys);
    k_.screen.Locate(11, 30);
    // The default must be in the text before the call, since the field reads it there and
    // overwrites it with the result.
    Outcome out{default_text};
    InputField(k_, digits, out.escaped, width, kFieldFill, out.text);
    return out;
  }
};

TEST_F(InputFieldTest, Outcomes) {
  struct Case {
    const char* name;
    bool digits;
    int width;
    std::string default_text;
    std::vector<KeyCode> keys;
    std::string text;
    bool escaped;
  };
  // Enter on an empty field gives the default, but Esc gives just what was typed, so "N" becomes
  // "". In the case of ignored codes, the first BackSpace removes the 'a', the second finds
  // nothing, and 'b' is left.
  const std::vector<Case> cases = {
      {"Enter alone gives the default", false, 2, "N", {kKeyEnter}, "N", false},
      {"typed text is not upper-cased", false, 2, "N", {'y', kKeyEnter}, "y", false},
      {"Esc alone gives empty", false, 2, "N", {kKeyEsc}, "", true},
      {"Esc keeps what was typed", false, 25, "OLD", {'a', 'b', kKeyEsc}, "ab", true},
      {"erased to nothing gives the default",
       false,
       25,
       "OLD",
       {'a', 'b', kKeyBackSpace, kKeyBackSpace, kKeyEnter},
       "OLD",
       false},
      {"BackSpace drops the last",
       false,
       25,
       "",
       {'a', 'b', kKeyBackSpace, 'c', kKeyEnter},
       "ac",
       false},
      {"full field ends by itself", false, 2, "", {'a', 'b'}, "ab", false},
      {"four digits end a number field", true, 4, "60", {'1', '4', '4', '0'}, "1440", false},
      {"digits mode takes only digits", true, 4, "", {'1', 'x', '2', kKeyEnter}, "12", false},
      {"text mode ignores codes above 126, controls and extended keys",
       false,
       25,
       "",
       {'a', 130, 200, 1, kKeyUp, kKeyBackSpace, kKeyBackSpace, 'b', kKeyEnter},
       "b",
       false},
      {"nothing typed, no default", false, 25, "", {kKeyEnter}, "", false},
      {"one letter over a longer default", false, 25, "HELLO", {'J', kKeyEnter}, "J", false},
      {"a default longer than the field is kept", true, 4, "123456", {kKeyEnter}, "123456", false},
  };
  for (const Case& c : cases) {
    // A new platform for each case keeps unread keys of a failed case out of the next one's input.
    VirtualPlatform platform(board_.path());
    Korva k(platform);
    for (KeyCode key : c.keys)
      platform.Keys({key});
    k.screen.Locate(11, 30);
    std::string text = c.default_text;
    bool escaped = false;
    InputField(k, c.digits, escaped, c.width, kFieldFill, text);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(escaped, c.escaped) << c.name;
    EXPECT_TRUE(platform.ScriptDone()) << c.name << ": keys left over";
  }
}

TEST_F(InputFieldTest, TheFieldEndsWhenFullWithoutReadingMore) {
  // One key more than the width of 25, and no Enter: the spare key must still be waiting
  // afterwards.
  std::vector<KeyCode> keys(26, 'k');
  for (KeyCode key : keys)
    platform_.Keys({key});
  k_.screen.Locate(11, 30);
  std::string text;
  bool escaped = false;
  InputField(k_, false, escaped, 25, kFieldFill, text);
  EXPECT_EQ(text, std::string(25, 'k'));
  EXPECT_EQ(platform_.ReadKeyNoWait(), 'k') << "the 26th key was read";
}

TEST_F(InputFieldTest, TheRejectionToneSoundsOnlyInDigitsMode) {
  Input(true, 4, "", {'1', '2', 'x', kKeyEnter});
  EXPECT_EQ(platform_.Tones(), (std::vector<RecordedTone>{{350, 1}}));
  Input(true, 4, "", {kKeyBackSpace, kKeyUp, kKeyEnter});
  // Tones add up over the runs: one for 'x', then two more here.
  EXPECT_EQ(platform_.Tones().size(), 3u) << "BackSpace on nothing and an arrow are rejected";
  Input(false, 4, "", {kKeyBackSpace, 'x', 200, kKeyEnter});
  EXPECT_EQ(platform_.Tones().size(), 3u) << "text mode ignores silently";
}

TEST_F(InputFieldTest, TheScreenShowsTheFieldTheDefaultAndTheErasedCells) {
  k_.screen.SetAttribute(0x70);
  Input(false, 8, "HELLO", {'J', 'o', kKeyBackSpace, kKeyEnter});
  // Columns 30 to 37 are the field. 'J' replaces H, 'o' replaces E and is erased to a fill cell,
  // LLO stays, and the blank at column 38 lies outside.
  EXPECT_EQ(Text(11, 30, 9), "J\xb0LLO\xb0\xb0\xb0 ") << "typed over the default, one cell erased";
  EXPECT_EQ(Attr(11, 30), 0x70);
  EXPECT_EQ(k_.screen.CursorRow(), 11);
  EXPECT_EQ(k_.screen.CursorCol(), 31) << "the cursor stands on the erased cell";

  Input(true, 4, "123456", {kKeyEnter});
  // The O and the fill cell at columns 34 and 35 remain from the run before, which shows that a
  // field of width 4 writes nothing past column 33.
  EXPECT_EQ(Text(11, 30, 6), "1234O\xb0") << "a longer default is shown only in the field";
  EXPECT_EQ(k_.screen.CursorCol(), 30);

  Input(false, 3, "", {'a', kKeyBackSpace, kKeyEnter});
  EXPECT_EQ(Text(11, 30, 3), "\xb0\xb0\xb0");
}

}  // namespace
}  // namespace korva
