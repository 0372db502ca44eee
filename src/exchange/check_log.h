// korva --check: what in USER.LOG the board, KORVA or another tool would trip over, one line a
// finding with the record and the field. Read-only.
#pragma once

#include <cstddef>

#include "data/korva.h"
#include "platform/files/text_output.h"

namespace korva {

// Writes the findings to out, in record order; the exit status: 0 none, 1 some. A log that
// cannot be read ends the run through the error handler. The users that share a name or a stem
// are found within memory bytes (twice over) whatever the size of the log, the rest set aside
// in a temporary file.
inline constexpr std::size_t kCheckMemory = 4 << 20;
int CheckUserLog(Korva& k, TextOutput& out, std::size_t memory = kCheckMemory);

}  // namespace korva
