// The screen program's start-up checks of USER.LOG: a missing log and the version of the log.
#pragma once

#include "data/korva.h"

namespace korva {

// USER.LOG is missing: asks to create it (readable by its owner only). Yes: the first user is
// added, with LogVersion 2, and the browse loop runs (never returns). No: ends the program
// after the "NOT Found" box.
[[noreturn]] void OfferNewLog(Korva& k);

// Ends the program through the fatal box when record 1's LogVersion is below 2.
void CheckLogVersion(Korva& k);

}  // namespace korva
