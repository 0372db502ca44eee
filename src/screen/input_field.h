// The one routine that reads a typed answer: a fixed-width field at the cursor.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

inline constexpr char kFieldFill = '\xb0';  // the light-shade block shown in empty cells

// Reads an answer into text, whose value on entry is the default. digits_only accepts only
// 0..9 (other keys sound the rejection tone); otherwise blank to tilde are accepted and other
// keys ignored. Ends on Enter (the typed text, or the default when nothing was typed), on Esc
// (the typed text; escaped is set true) or when max_length characters were typed.
// A paste is typed into this field only: what the field accepts, as far as it has room; the
// rest is dropped with the rejection tone. A question (answered by a letter: y/N, a menu's
// choice) takes no paste: it does nothing there.
void InputField(Korva& k, bool digits_only, bool& escaped, int max_length, char fill_char,
                std::string& text, bool question = false);

}  // namespace korva
