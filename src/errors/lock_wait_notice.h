// What the operator sees while another program holds a lock that a change waits for.
#pragma once

#include "data/korva.h"

namespace korva {

// From now on a lock wait shows a box saying what it waits for, ends at once on Esc (other keys
// are dropped) and gives up after the device time limit; what the box covered is shown again
// when the wait is over. Unattended, it only has the limit.
void InstallLockWaitNotice(Korva& k);

// Waits until copy is complete or failed. While the copy waits for a lock that another program
// holds on its source, the same box shows (after a moment), and Esc gives the copy up.
void AwaitCopyShowingNotice(Korva& k, BackgroundCopy& copy);

}  // namespace korva
