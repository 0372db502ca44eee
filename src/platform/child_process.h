// The state every program KORVA starts begins with.
#pragma once

namespace korva {

/// In a child between fork and exec: every signal back to its default action, none blocked, and
/// no descriptor open but 0, 1 and 2. Safe to call after fork.
void ResetChildProcess();

}  // namespace korva
