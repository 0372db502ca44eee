#include "platform/terminal/term_caps.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/program_end.h"
#include "platform/terminal/terminal_padding.h"
#include "support/output_at_speed.h"
#include "support/private_terminfo.h"
#include "support/terminfo_entries.h"

namespace korva {
namespace {

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Every string KORVA sends to the terminal.
std::vector<std::string> Sent(const TermCaps& caps) {
  std::vector<std::string> sent = {
      caps.enter,        caps.leave,         caps.clear,   caps.sgr0,        caps.bold,
      caps.dim,          caps.blink,         caps.reverse, caps.hide_cursor, caps.show_cursor,
      caps.block_cursor, caps.normal_cursor, caps.bell};
  sent.insert(sent.end(), caps.cup.begin(), caps.cup.end());
  sent.insert(sent.end(), caps.fg.begin(), caps.fg.end());
  sent.insert(sent.end(), caps.bg.begin(), caps.bg.end());
  return sent;
}

TEST(TermCapsTest, TerminfoAsTheTerminalMeansIt) {
  // The clear of every one of them: the top row erased from home, the rest from the second row,
  // never the whole screen at once (which GNU screen and tmux keep in their history).
  const std::string clear = "\x1b[1;1H\x1b[K\x1b[2;1H\x1b[J\x1b[1;1H";
  struct Case {
    const char* term;
    // The screen cleared in the default colours before the normal screen (for a terminal that
    // ignores the alternate screen), attributes off after it; or, without one, the screen
    // cleared in grey on black.
    std::string leave_ends;
    std::string block;
    std::string normal;  // the terminal's own cursor shape back
    bool paste;          // bracketed paste on the way in, off on the way out
  };
  const Case cases[] = {
      {"xterm-256color", "\x1b[39;49m" + clear + "\x1b[?1049l\x1b[23;0;0t\x1b(B\x1b[m", "\x1b[1 q",
       "\x1b[0 q", true},
      {"tmux-256color", "\x1b[39;49m" + clear + "\x1b[?1049l\x1b[m\x0f", "\x1b[1 q", "\x1b[0 q",
       true},
      {"screen", "\x1b[39;49m" + clear + "\x1b[?1049l\x1b[m\x0f", "\x1b[34l", "\x1b[34h\x1b[?25h",
       true},
      {"linux", "\x1b[m\x0f\x1b[37m\x1b[40m" + clear + "\x1b[m\x0f", "\x1b[?25h\x1b[?8c",
       "\x1b[?25h\x1b[?0c", false},
      {"vt100", "\x1b[m\x0f" + clear + "\x1b[m\x0f", "", "",
       false},  // delays dropped ($<2>, $<50>)
      {"vt220", "\x1b[m\x1b(B" + clear + "\x1b[m\x1b(B", "", "\x1b[?25h", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TermCaps caps = LoadTermCaps(c.term, false, true);
    for (const std::string& s : Sent(caps))
      EXPECT_EQ(s.find("$<"), std::string::npos) << s;
    EXPECT_EQ(caps.clear, clear);
    EXPECT_TRUE(EndsWith(caps.leave, c.leave_ends)) << ::testing::PrintToString(caps.leave);
    EXPECT_EQ(caps.block_cursor, c.block);
    EXPECT_EQ(caps.normal_cursor, c.normal);
    if (!c.block.empty()) {
      EXPECT_NE(caps.leave.find(caps.normal_cursor), std::string::npos)
          << "the cursor's shape is put back";
    }
    EXPECT_EQ(caps.leave.rfind("\x1b[?2004l", 0) == 0, c.paste)
        << ::testing::PrintToString(caps.leave);
    EXPECT_EQ(EndsWith(caps.enter, "\x1b[?2004h"), c.paste) << ::testing::PrintToString(caps.enter);
    EXPECT_FALSE(caps.built_in);
    // Whatever ran meanwhile, a signal during another program leaves the default attributes.
    EXPECT_EQ(caps.hand_back.substr(0, caps.sgr0.size()), caps.sgr0);
  }
}

TEST(TermCapsTest, TheAlternateCharacterSetAndWhatTellsAnEmulator) {
  struct Case {
    const char* term;
    int u8;
    bool xt;
    const char* acs_on;
    unsigned char hline;  // what acsc draws the horizontal line with
  };
  const Case cases[] = {
      {"xterm-256color", -1, true, "\x1b(0", 'q'}, {"tmux-256color", 1, false, "\x0e", 'q'},
      {"vt100", -1, false, "\x0e", 'q'},           {"vt220", -1, false, "\x1b(0", 'q'},
      {"ansi", -1, false, "\x1b[11m", 0xc4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TermCaps caps = LoadTermCaps(c.term, false, true);
    EXPECT_EQ(caps.u8, c.u8);
    EXPECT_EQ(caps.xt, c.xt);
    EXPECT_EQ(caps.acs_on, c.acs_on);
    EXPECT_EQ(caps.acs['q'], c.hline);
  }
}

TEST(TermCapsTest, NumericCapabilitiesThatTakeTextAreRefusedOrLeftUnused) {
  testing::PrivateTerminfo terminfo(testing::kTerminfoEntries);
  if (!terminfo.error().empty()) GTEST_SKIP() << terminfo.error();
  struct Case {
    const char* term;
    const char* refusal;  // part of the message the entry is refused with; nullptr: loaded
    bool color;
    std::string cup_2_5;  // row 2, column 5 (0-based)
    std::string block;
  };
  const char* kText = "places its cursor (cup) with text where a row and a column go";
  const char* kNoCursor = "cannot place its cursor; KORVA needs a full-screen terminal";
  const Case cases[] = {
      {"korva-cup-l", kText, false, "", ""},
      {"korva-cup-2l", kText, false, "", ""},
      {"korva-cup-s", kText, false, "", ""},
      {"korva-cup-long", "places its cursor (cup) with more than 256 bytes", false, "", ""},
      {"korva-hardcopy", kNoCursor, false, "", ""},
      {"korva-generic", kNoCursor, false, "", ""},
      {"korva-no-cup", kNoCursor, false, "", ""},
      {"korva-no-such-type", nullptr, true, "\x1b[3;6H", "\x1b[1 q"},  // the built-in set
      {"korva-setaf-s", nullptr, false, "\x1b[3;6H", "\x1b[1 q"},      // monochrome
      {"korva-setab-l", nullptr, false, "\x1b[3;6H", "\x1b[1 q"},
      {"korva-ss-s", nullptr, true, "\x1b[3;6H", ""},  // no shape for the cursor
      {"korva-constants", nullptr, true, "\x1bY\"%", "\x1b[1 q"},
      {"xterm-256color", nullptr, true, "\x1b[3;6H", "\x1b[1 q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::optional<TermCaps> caps;
    try {
      caps = LoadTermCaps(c.term, false, true);
    } catch (const ProgramEnd& end) {
      ASSERT_NE(c.refusal, nullptr) << end.message();
      EXPECT_EQ(end.status(), 2);
      EXPECT_NE(end.message().find(std::string("the terminal type ") + c.term), std::string::npos)
          << end.message();
      EXPECT_NE(end.message().find(c.refusal), std::string::npos) << end.message();
      continue;
    }
    ASSERT_EQ(c.refusal, nullptr) << "loaded";
    EXPECT_EQ(caps->color, c.color);
    EXPECT_EQ(caps->Cup(2, 5), c.cup_2_5);
    EXPECT_EQ(caps->block_cursor, c.block);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(caps->fg[i].empty(), !c.color || (i >= 8 && !caps->bright_fg)) << "fg " << i;
      if (i < 8) {
        EXPECT_EQ(caps->bg[i].empty(), !c.color) << "bg " << i;
      }
    }
    EXPECT_EQ(caps->fg[1], c.color ? "\x1b[31m" : "");
  }
}

// Every byte the loaded capabilities hold.
std::size_t HeldBytes(const TermCaps& caps) {
  std::size_t bytes = 0;
  for (const std::string& s : Sent(caps))
    bytes += s.size();
  return bytes;
}

TEST(TermCapsTest, ALongMandatoryDelayIsPaddedWithinTheLimit) {
  testing::PrivateTerminfo terminfo(testing::kTerminfoEntries);
  if (!terminfo.error().empty()) GTEST_SKIP() << terminfo.error();
  std::size_t plain = 0;
  std::size_t padded = 0;
  {
    const testing::OutputAtSpeed line(B38400);
    plain = HeldBytes(LoadTermCaps("vt100", false, true));
    TermCaps caps = LoadTermCaps("korva-padded", false, true);
    padded = HeldBytes(caps);
    EXPECT_EQ(caps.Cup(2, 5), "\x1b[3;6H" + std::string(kMaxPadding, '\0'));
    EXPECT_EQ(caps.Cup(24, 79), "\x1b[25;80H" + std::string(kMaxPadding, '\0'));
  }
  // 2,000 cursor addresses with the limit's pad characters each, and the three of the clear
  // (which the way out holds too); the rest as vt100's.
  const std::size_t cups = TermCaps::kCupRows * TermCaps::kCupCols + 2 * 3;
  EXPECT_EQ(padded, plain + cups * static_cast<std::size_t>(kMaxPadding));
  EXPECT_LT(padded, 3u << 20);
}

}  // namespace
}  // namespace korva
