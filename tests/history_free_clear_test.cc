// GNU screen and tmux copy what a whole-screen clear erases (ESC [ 2 J, or ESC [ J from the top
// left corner) into their history. Nothing KORVA sends erases the screen that way: not a repaint,
// the notice of a small terminal, the hand-over to another program, nor any way out.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen_buffer.h"
#include "platform/terminal/term_caps.h"
#include "platform/terminal/terminal_encoder.h"

namespace korva {
namespace {

// Why the bytes would put the screen into a history; empty when they would not.
std::string WholeScreenClear(const std::string& out, const TermCaps& caps) {
  for (const char* clear : {"\x1b[2J", "\x1b[3J"}) {
    if (out.find(clear) != std::string::npos) return std::string("sends ") + (clear + 1);
  }
  // Every erase to the end of the screen starts at the second row.
  const std::string second_row = caps.Cup(1, 0);
  for (const char* ed : {"\x1b[J", "\x1b[0J"}) {
    for (std::size_t at = out.find(ed); at != std::string::npos; at = out.find(ed, at + 1)) {
      if (at < second_row.size() ||
          out.compare(at - second_row.size(), second_row.size(), second_row) != 0) {
        return "erases to the end of the screen from elsewhere than the second row";
      }
    }
  }
  return {};
}

TEST(HistoryFreeClearTest, NothingClearsTheWholeScreenAtOnce) {
  ScreenBuffer screen;
  screen.Clear();
  screen.Print("User Password : SECRET");
  for (const char* term :
       {"xterm-256color", "tmux-256color", "screen", "vt220", "vt100", "linux", "rxvt-unicode"}) {
    SCOPED_TRACE(term);
    const TermCaps caps = LoadTermCaps(term, false, true);
    TerminalEncoder encoder(caps);
    std::string repaint, notice, hand_over, back;
    encoder.Encode(screen, repaint);
    encoder.SetSize(20, 70);
    encoder.Encode(screen, notice);
    encoder.SetSize(25, 80);
    encoder.Encode(screen, back);
    encoder.EncodeHandOver(screen, hand_over);
    EXPECT_NE(repaint.find("SECRET"), std::string::npos) << "the repaint was drawn";
    EXPECT_NE(notice.find("please enlarge it"), std::string::npos) << "the notice was drawn";
    EXPECT_NE(back.find("SECRET"), std::string::npos) << "the screen came back";
    const std::pair<const char*, const std::string*> sent[] = {
        {"the repaint", &repaint},       {"the notice", &notice},
        {"the repaint after it", &back}, {"the hand-over", &hand_over},
        {"the way out", &caps.leave},    {"the end during another program", &caps.hand_back},
        {"the clear", &caps.clear},
    };
    for (const auto& [what, out] : sent)
      EXPECT_EQ(WholeScreenClear(*out, caps), "") << what << ": " << ::testing::PrintToString(*out);
  }
  // Without the erases of a row and of the screen's rest, the terminal's own clear is all there
  // is.
  EXPECT_EQ(ClearWithoutHistory("\x1b[H", "\x1b[2;1H", "", "\x1b[J", "\x1b[H\x1b[2J"),
            "\x1b[H\x1b[2J");
  EXPECT_EQ(ClearWithoutHistory("\x1b[H", "\x1b[2;1H", "\x1b[K", "\x1b[J", "\x1b[H\x1b[2J"),
            "\x1b[H\x1b[K\x1b[2;1H\x1b[J\x1b[H");
}

}  // namespace
}  // namespace korva
