#include "platform/term_caps.h"

#include <gtest/gtest.h>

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
  struct Case {
    const char* term;
    // The screen cleared in the default colours before the normal screen (for a terminal that
    // ignores the alternate screen), attributes off after it; or, without one, the screen
    // cleared in grey on black.
    std::string leave_ends;
    std::string block;
    std::string normal;  // the terminal's own cursor shape back
  };
  const Case cases[] = {
      {"xterm-256color", "\x1b[39;49m\x1b[H\x1b[2J\x1b[?1049l\x1b[23;0;0t\x1b(B\x1b[m", "\x1b[1 q",
       "\x1b[0 q"},
      {"tmux-256color", "\x1b[39;49m\x1b[H\x1b[J\x1b[?1049l\x1b[m\x0f", "\x1b[1 q", "\x1b[0 q"},
      {"screen", "\x1b[39;49m\x1b[H\x1b[J\x1b[?1049l\x1b[m\x0f", "\x1b[34l", "\x1b[34h\x1b[?25h"},
      {"linux", "\x1b[m\x0f\x1b[37m\x1b[40m\x1b[H\x1b[J\x1b[m\x0f", "\x1b[?25h\x1b[?8c",
       "\x1b[?25h\x1b[?0c"},
      {"vt100", "\x1b[m\x0f\x1b[H\x1b[J\x1b[m\x0f", "", ""},  // delays dropped ($<2>, $<50>)
      {"vt220", "\x1b[m\x1b(B\x1b[H\x1b[J\x1b[m\x1b(B", "", "\x1b[?25h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TermCaps caps = LoadTermCaps(c.term, false, true);
    for (const std::string& s : Sent(caps))
      EXPECT_EQ(s.find("$<"), std::string::npos) << s;
    EXPECT_TRUE(EndsWith(caps.leave, c.leave_ends)) << ::testing::PrintToString(caps.leave);
    EXPECT_EQ(caps.block_cursor, c.block);
    EXPECT_EQ(caps.normal_cursor, c.normal);
    if (!c.block.empty()) {
      EXPECT_NE(caps.leave.find(caps.normal_cursor), std::string::npos)
          << "the cursor's shape is put back";
    }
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

}  // namespace
}  // namespace korva
