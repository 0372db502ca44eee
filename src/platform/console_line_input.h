// The console's own line input: a prompt at the cursor, the typed line echoed behind it.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korva {

// Writes the prompt at the cursor in the current colours and reads a line: printable characters
// are echoed (as far as the row reaches), BackSpace takes the last one back, Esc clears the
// line, Enter ends it. Other keys are ignored. A paste is typed as far as the row has room, the
// rest dropped with the rejection tone; at a question (answered by a letter: y/N) a paste does
// nothing. The cursor is shown while the line is read and afterwards is shown or hidden as
// before.
std::string ConsoleLineInput(Platform& platform, std::string_view prompt, bool question = false);

}  // namespace korva
