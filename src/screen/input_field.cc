/*
 * Reads keys one at a time and echoes what it accepts, collecting the answer apart from the
 * default. The caller's text changes only on the way out, through Enter, Esc or a full field. The
 * escaped flag is set but never cleared here, so the caller must set it to false beforehand.
 */
#include "screen/input_field.h"

namespace korva {
namespace {

constexpr char kCursorLeft = 29;

void RejectionTone(Korva& k) {
  k.platform.Tone(350, 1);
}

}  // namespace

void InputField(Korva& k, bool digits_only, bool& escaped, int max_length, char fill_char,
                std::string& text, bool question) {
  ScreenBuffer& s = k.screen;
  if (max_length < 1) max_length = 1;
  const int row = s.CursorRow();
  const int col = s.CursorCol();
  s.Print(std::string(max_length, fill_char));
  s.Locate(row, col);
  const std::string default_text = text;
  if (!default_text.empty()) {
    // Only what fits in the field is shown; a longer default is still returned whole.
    s.PrintGlyphs(default_text.substr(0, max_length));
    s.Locate(row, col);
  }
  // The default is only displayed, not loaded here, so BackSpace cannot edit it.
  std::string typed;
  for (;;) {
    // Tested before each read, so a paste that fills the field ends it just as a key does; with
    // max_length 1 a single accepted key is the answer.
    if (static_cast<int>(typed.size()) >= max_length) {
      text = typed;
      return;
    }
    KeyCode key = ReadKey(k.platform);
    if (key == kKeyPaste) {
      // Taken before the test for a question, so that a question discards the paste.
      const std::string pasted = k.platform.TakePastedText();
      if (question) continue;
      bool dropped = false;
      for (char c : pasted) {
        const auto ch = static_cast<unsigned char>(c);
        const bool fits = static_cast<int>(typed.size()) < max_length;
        if (fits && (digits_only ? ch >= '0' && ch <= '9' : ch >= 32 && ch <= 126)) {
          typed += c;
          s.Print(std::string(1, c));
        } else {
          dropped = true;
        }
      }
      if (dropped) RejectionTone(k);
      continue;
    }
    if (key == kKeyEnter) {
      text = typed.empty() ? default_text : typed;
      return;
    }
    if (key == kKeyEsc) {
      escaped = true;
      text = typed;
      return;
    }
    bool accepted = digits_only ? key >= '0' && key <= '9' : key >= 32 && key <= 126;
    if (accepted) {
      typed += static_cast<char>(key);
      s.Print(std::string(1, static_cast<char>(key)));
    } else if (key == kKeyBackSpace && !typed.empty()) {
      typed.pop_back();
      // Steps back onto the last character, covers it with the fill and steps back again, since
      // printing moved the cursor on.
      s.Print(std::string{kCursorLeft, fill_char, kCursorLeft});
    } else if (digits_only) {
      RejectionTone(k);
    }
  }
}

}  // namespace korva
