/*
 * Reads one line in a loop over ReadKey, keeping the string and the screen in step: a character
 * accepted is both appended and printed, one taken back is both erased and popped.
 */
#include "platform/console_line_input.h"

#include <algorithm>

namespace korva {

std::string ConsoleLineInput(Platform& platform, std::string_view prompt, bool question) {
  ScreenBuffer& s = platform.Screen();
  s.Print(prompt);
  // The cursor shows where the line is typed, and goes back as it was.
  const bool was_visible = s.CursorVisible();
  s.SetCursorVisible(true);
  // Measured after the prompt is printed, as the prompt uses up part of the row.
  const int room = std::max(0, ScreenBuffer::kCols - s.CursorCol());
  std::string line;
  auto erase = [&](std::size_t n) {
    for (; n > 0; --n)
      s.Print("\x1d \x1d");
  };
  for (;;) {
    KeyCode key = ReadKey(platform);
    if (key == kKeyEnter) {
      s.SetCursorVisible(was_visible);
      return line;
    }
    if (key == kKeyPaste) {
      // Taken before the test for a question, so that a paste there is fetched and thrown away.
      const std::string pasted = platform.TakePastedText();
      if (question) continue;
      bool dropped = false;
      for (char c : pasted) {
        const auto ch = static_cast<unsigned char>(c);
        // Each character is tested on its own: with room for 3, pasting ab, a newline and cd types
        // abc, drops the newline and d, and sounds one tone.
        if (ch >= 32 && ch <= 126 && static_cast<int>(line.size()) < room) {
          line += c;
          s.Print(std::string(1, c));
        } else {
          dropped = true;
        }
      }
      if (dropped) platform.Tone(350, 1);  // the rejection tone
      continue;
    }
    if (key == kKeyEsc) {
      erase(line.size());
      line.clear();
    } else if (key == kKeyBackSpace && !line.empty()) {
      erase(1);
      line.pop_back();
    } else if (key >= 32 && key <= 126 && static_cast<int>(line.size()) < room) {
      line += static_cast<char>(key);
      s.Print(std::string(1, static_cast<char>(key)));
    }
  }
}

}  // namespace korva
