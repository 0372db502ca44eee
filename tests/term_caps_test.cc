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
    std::string leave_ends;  // the normal screen back, or the screen cleared in grey on black
    std::string block;
  };
  const Case cases[] = {
      {"xterm-256color", "\x1b[?1049l\x1b[23;0;0t", "\x1b[1 q"},
      {"tmux-256color", "\x1b[?1049l", "\x1b[1 q"},
      {"linux", "\x1b[m\x0f\x1b[37m\x1b[40m\x1b[H\x1b[J\x1b[m\x0f", "\x1b[?25h\x1b[?8c"},
      {"vt100", "\x1b[m\x0f\x1b[H\x1b[J\x1b[m\x0f", ""},  // delays dropped ($<2>, $<50>)
      {"vt220", "\x1b[m\x1b(B\x1b[H\x1b[J\x1b[m\x1b(B", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TermCaps caps = LoadTermCaps(c.term, false, true);
    for (const std::string& s : Sent(caps))
      EXPECT_EQ(s.find("$<"), std::string::npos) << s;
    EXPECT_TRUE(EndsWith(caps.leave, c.leave_ends)) << caps.leave;
    EXPECT_EQ(caps.block_cursor, c.block);
    if (!c.block.empty()) {
      EXPECT_NE(caps.leave.find(caps.normal_cursor), std::string::npos)
          << "the cursor's shape is put back";
    }
  }
}

}  // namespace
}  // namespace korva
