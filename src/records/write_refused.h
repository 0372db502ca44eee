// The notice that a change was not written because the log changed under it.
#pragma once

#include "data/korva.h"

namespace korva {

// Shows why nothing was written, drops the keys typed before the box (they were meant for the
// change that did not happen), and waits for a key. The caller redraws. A run over the log that
// was cut short says, in place of "Nothing was written.", that the users after it were not marked;
// over_log: the refusal ended a run over the log, not a change of one user.
void ShowWriteRefused(Korva& k, WriteRefusal why, bool cut_short = false, bool over_log = false);

}  // namespace korva
