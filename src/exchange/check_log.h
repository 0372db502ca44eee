// korva --check: what in USER.LOG the board, KORVA or another tool would trip over, one line a
// finding with the record and the field. Read-only.
#pragma once

#include "data/korva.h"
#include "platform/files/text_output.h"

namespace korva {

// Writes the findings to out; the exit status: 0 none, 1 some. A log that cannot be read ends
// the run through the error handler.
int CheckUserLog(Korva& k, TextOutput& out);

}  // namespace korva
