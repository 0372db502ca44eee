// The record screen kept to the log that other programs change while it waits for a key.
#pragma once

#include "data/korva.h"

namespace korva {

// Shows the record on screen afresh when another program changed it, or changed the number of
// records. What the last command wrote on row 4 after the numbers (" - Updated ", " - Stopped ")
// stays while the screen shows the same user at the same number; otherwise nothing is drawn
// (such as after KORVA's own writes).
void FollowLog(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount);

}  // namespace korva
