#include "platform/terminal/terminal_encoder.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace korva {
namespace {

// The text of the output with the ANSI control sequences taken out.
std::string WithoutSequences(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      text += out[i];
      continue;
    }
    if (i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e))
        ++i;
    } else {
      ++i;  // ESC = and ESC >
    }
  }
  return text;
}

class EncoderTest : public ::testing::Test {
 protected:
  std::string Encode() {
    std::string out;
    encoder_.Encode(screen_, out);
    return out;
  }

  TermCaps caps_ = AnsiTermCaps(256);
  TerminalEncoder encoder_{caps_};
  ScreenBuffer screen_;
};

TEST_F(EncoderTest, EveryCodeShowsAsItsGlyphAndNeverAsAControl) {
  for (int i = 0; i < 25 * 80; ++i) {
    screen_.WriteCells(std::string(1, static_cast<char>(i % 256)), 1 + i / 80, 1 + i % 80, 7);
  }
  screen_.SetCursorVisible(false);
  std::string text = WithoutSequences(Encode());
  std::string expected;
  for (int i = 0; i < 25 * 80; ++i)
    AppendUtf8(expected, Cp437ToUnicode(i % 256));
  EXPECT_EQ(text, expected);
  for (char c : text) {
    auto b = static_cast<std::uint8_t>(c);
    ASSERT_TRUE(b >= 0x20 && b != 0x7f) << "control byte " << int(b);
  }
}

TEST_F(EncoderTest, WithoutUtf8TheGlyphsArePlainAscii) {
  TermCaps ascii = AnsiTermCaps(256, false);
  TerminalEncoder encoder(ascii);
  screen_.Clear();
  screen_.WriteCells("\xc9\xcd\xbb\xba\xb0\x18\x19\x1a\x1b\x82", 1, 1, 7);
  screen_.SetCursorVisible(false);
  std::string out;
  encoder.Encode(screen_, out);
  EXPECT_EQ(WithoutSequences(out).substr(0, 10), "+-+|#^v><?");
}

TEST_F(EncoderTest, OnlyChangedCellsAreSent) {
  screen_.SetCursorVisible(false);
  Encode();
  EXPECT_EQ(Encode(), "");
  screen_.WriteCells("ABC", 6, 44, 7);
  screen_.WriteCells("Z", 6, 50, 0x1f);  // a short gap is sent again rather than jumped
  screen_.WriteCells("Y", 6, 70, 0x1f);  // a long one is jumped
  EXPECT_EQ(Encode(), "\x1b[6;44HABC   \x1b[0m\x1b[97m\x1b[44mZ\x1b[6;70HY");
  EXPECT_EQ(Encode(), "");
}

TEST_F(EncoderTest, TheCursorIsPlacedAndShownLast) {
  screen_.SetCursorVisible(false);
  Encode();
  screen_.Locate(11, 30);
  screen_.SetCursorVisible(true);
  EXPECT_EQ(Encode(), "\x1b[11;30H\x1b[?25h");
  screen_.SetCursorVisible(false);
  EXPECT_EQ(Encode(), "\x1b[?25l");
}

TEST_F(EncoderTest, ABlockCursorIsSetEachTimeItIsShownAndPutBack) {
  screen_.SetCursorVisible(false);
  Encode();
  screen_.Locate(6, 44);
  screen_.SetCursorVisible(true);
  screen_.SetCursorBlock(true);
  EXPECT_EQ(Encode(), "\x1b[6;44H\x1b[?25h\x1b[1 q");
  EXPECT_EQ(Encode(), "");
  screen_.SetCursorVisible(false);
  EXPECT_EQ(Encode(), "\x1b[?25l");
  screen_.SetCursorVisible(true);  // showing it may have put the normal shape back
  EXPECT_EQ(Encode(), "\x1b[?25h\x1b[1 q");
  screen_.SetCursorBlock(false);
  EXPECT_EQ(Encode(), "\x1b[0 q");  // the terminal's own shape
  EXPECT_EQ(Encode(), "");
}

TEST_F(EncoderTest, WhereTheCursorCannotBeHiddenItStandsWhereTheAnswerIsTyped) {
  TermCaps caps = AnsiTermCaps(0);
  caps.hide_cursor.clear();  // vt100
  TerminalEncoder encoder(caps);
  std::string out;
  encoder.Encode(screen_, out);
  // A box hides the cursor, and the answer's field is written after the prompt's text.
  screen_.SetCursorVisible(false);
  screen_.WriteCells("Delete This Record (y/N)? ", 14, 24, 0x70);
  screen_.Locate(14, 50);
  screen_.WriteCells(std::string(25, '\xb0'), 20, 30, 0x08);
  out.clear();
  encoder.Encode(screen_, out);
  EXPECT_TRUE(out.size() >= 8 && out.compare(out.size() - 8, 8, "\x1b[14;50H") == 0)
      << ::testing::PrintToString(out);
  out.clear();
  encoder.Encode(screen_, out);
  EXPECT_EQ(out, "");
  // Where it can be hidden, it is, and stays where the last write left it.
  screen_.WriteCells("x", 3, 3, 7);
  out = Encode();
  EXPECT_EQ(out.find("\x1b[14;50H"), std::string::npos);
}

TEST_F(EncoderTest, TheAlternateCharacterSetDrawsTheLinesWhereItIsChosen) {
  TermCaps caps = AnsiTermCaps(8, false);
  caps.glyphs = GlyphSet::kAcs;
  for (char letter : std::string("lqkxmjtuvwna"))
    caps.acs[static_cast<unsigned char>(letter)] = static_cast<unsigned char>(letter);
  caps.acs['-'] = 0x18;  // ansi's up arrow: a control byte, never sent
  caps.acs_on = "\x1b(0";
  caps.acs_off = "\x1b(B";
  ScreenBuffer screen;
  screen.SetCursorVisible(false);
  // Double lines are drawn single, the shade as the checkerboard, what the set lacks (or has
  // only as a control byte) in ASCII.
  screen.WriteCells("\xd5\xcd\xb8 A\xb0\x18\xb3", 1, 1, 0x07);
  screen.WriteCells("B", 1, 9, 0x70);
  struct Case {
    std::string sgr0;
    std::string before_b;       // what ends the set after a pen
    std::string hand_over_end;  // the normal set for the program that follows
  };
  const Case cases[] = {
      {"\x1b(B\x1b[m", "", "\x1b[39;49m\r\n"},         // sgr0 ends the set (xterm's)
      {"\x1b[0m", "\x1b(B", "\x1b[39;49m\r\n\x1b(B"},  // it does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sgr0));
    caps.sgr0 = c.sgr0;
    TerminalEncoder encoder(caps);
    std::string out;
    encoder.Encode(screen, out);
    const std::string row = "\x1b[1;1H" + c.sgr0 + "\x1b[37m\x1b[40m" +
                            "\x1b(0lqk\x1b(B A\x1b(0a\x1b(B^\x1b(0x" + c.sgr0 + "\x1b[30m\x1b[47m" +
                            c.before_b + "B";
    EXPECT_NE(out.find(row), std::string::npos) << ::testing::PrintToString(out);
    for (char ch : out)
      ASSERT_LT(static_cast<unsigned char>(ch), 0x80);
    out.clear();
    encoder.EncodeHandOver(screen, out);
    EXPECT_TRUE(
        out.size() > c.hand_over_end.size() &&
        out.compare(out.size() - c.hand_over_end.size(), std::string::npos, c.hand_over_end) == 0)
        << ::testing::PrintToString(out);
  }
}

TEST_F(EncoderTest, ANormalCursorSendsNoShape) {
  screen_.Locate(3, 3);
  screen_.SetCursorVisible(true);
  std::string out = Encode();
  EXPECT_EQ(out.find(" q"), std::string::npos) << "the terminal's own cursor shape stays";
}

TEST_F(EncoderTest, TheHandOverClearsInTheDefaultColoursAndShowsTheScreensText) {
  screen_.SetCursorVisible(false);
  Encode();
  screen_.SetAttribute(0x07);
  screen_.Clear();
  screen_.Print("Type ");
  screen_.SetAttribute(0x0f);
  screen_.Print("EXIT");
  screen_.SetAttribute(0x07);
  screen_.Print(" to return");
  std::string out;
  encoder_.EncodeHandOver(screen_, out);
  const std::string grey = "\x1b[0m\x1b[37m\x1b[40m";
  // The clear leaves nothing in a terminal's history; the program's own output comes in the
  // terminal's default colours.
  const std::string plain = "\x1b[0m\x1b[39;49m";
  const std::string clear = "\x1b[1;1H\x1b[K\x1b[2;1H\x1b[J\x1b[1;1H";
  EXPECT_EQ(out, plain + clear + grey + "Type \x1b[0m\x1b[97m\x1b[40mEXIT" + grey + " to return" +
                     plain + "\r\n");
  // Afterwards the terminal's contents are unknown: everything is sent again.
  screen_.SetAttribute(0x17);
  screen_.Clear();
  EXPECT_NE(WithoutSequences(Encode()).find(std::string(80, ' ')), std::string::npos);
  // A screen of blanks (in any colours) leaves just the cleared terminal.
  out.clear();
  encoder_.EncodeHandOver(screen_, out);
  EXPECT_EQ(out, plain + clear);
}

TEST_F(EncoderTest, OnTwentyFourRowsRowTwoIsLeftOut) {
  encoder_.SetSize(24, 80);
  screen_.Clear();
  screen_.WriteCells(std::string(80, 'X'), 2, 1, 7);
  screen_.WriteCells("Y", 3, 1, 7);
  screen_.WriteCells("W", 25, 80, 7);
  screen_.SetCursorVisible(false);
  std::string out = Encode();
  EXPECT_EQ(out.find('X'), std::string::npos);
  EXPECT_NE(out.find("\x1b[2;1H"
                     "Y"),
            std::string::npos)
      << "row 3 is the terminal's row 2";
  screen_.WriteCells("V", 25, 80, 7);
  screen_.WriteCells("U", 2, 5, 7);
  EXPECT_EQ(Encode(), "\x1b[24;80HV");
  EXPECT_EQ(encoder_.TerminalRow(1), 0);
  EXPECT_EQ(encoder_.TerminalRow(2), -1);
  EXPECT_EQ(encoder_.TerminalRow(25), 23);
}

TEST_F(EncoderTest, ATerminalTooSmallGetsANoticeUntilEnlarged) {
  for (auto [rows, cols] : {std::pair{23, 80}, {40, 79}}) {
    encoder_.SetSize(rows, cols);
    screen_.WriteCells("Q", 5, 5, 7);
    std::string out = Encode();
    EXPECT_NE(WithoutSequences(out).find("at least 80 columns and 24 rows"), std::string::npos);
    EXPECT_EQ(out.find('Q'), std::string::npos);
    EXPECT_EQ(Encode(), "");
  }
  encoder_.SetSize(25, 80);
  EXPECT_NE(Encode().find('Q'), std::string::npos);
}

TEST_F(EncoderTest, TheNoticeSaysTheSizeAndWhatToDoInTmux) {
  encoder_.SetSize(23, 80);
  std::string text = WithoutSequences(Encode());
  EXPECT_NE(text.find("This one has 80 columns and 23 rows"), std::string::npos) << text;
  EXPECT_EQ(text.find("tmux"), std::string::npos);
  encoder_.SetMultiplexer(TerminalEncoder::Multiplexer::kTmux);
  encoder_.SetSize(23, 80);
  text = WithoutSequences(Encode());
  EXPECT_NE(text.find("In tmux the status line takes a row: make the window larger,\r\n"
                      "or turn the status line off (Ctrl+B, then :set status off)."),
            std::string::npos)
      << text;
}

TEST(EncoderColoursTest, DosColoursMapToTheTerminalsColours) {
  struct Case {
    int colors;
    std::uint8_t attr;
    const char* pen;
  };
  const Case cases[] = {
      {256, 0x17, "\x1b[0m\x1b[37m\x1b[44m"},         // light grey on blue
      {256, 0x70, "\x1b[0m\x1b[30m\x1b[47m"},         // black on light grey
      {256, 0x74, "\x1b[0m\x1b[31m\x1b[47m"},         // red on light grey
      {256, 0x1f, "\x1b[0m\x1b[97m\x1b[44m"},         // white on blue
      {256, 0x94, "\x1b[0m\x1b[5m\x1b[31m\x1b[44m"},  // blinking red on blue
      {8, 0x1f, "\x1b[0m\x1b[1m\x1b[37m\x1b[44m"},    // bright as bold
      {8, 0x08, "\x1b[0m\x1b[1m\x1b[30m\x1b[40m"},
      {0, 0x70, "\x1b[0m\x1b[7m"},  // dark on light: reverse
      {0, 0x07, "\x1b[0m"},
      {0, 0x0f, "\x1b[0m\x1b[1m"},
      {0, 0x08, "\x1b[0m\x1b[2m"},         // a shadow: dim, never bold
      {0, 0x78, "\x1b[0m\x1b[7m\x1b[2m"},  // dark grey on light grey
  };
  for (const Case& c : cases) {
    TermCaps caps = AnsiTermCaps(c.colors);
    TerminalEncoder encoder(caps);
    ScreenBuffer screen;
    screen.SetAttribute(0x42);
    screen.Clear();
    screen.SetCursorVisible(false);
    std::string out;
    encoder.Encode(screen, out);
    screen.WriteCells("x", 1, 1, c.attr);
    out.clear();
    encoder.Encode(screen, out);
    EXPECT_EQ(out, std::string("\x1b[1;1H") + c.pen + "x")
        << c.colors << " colours, attribute " << int(c.attr);
  }
}

}  // namespace
}  // namespace korva
