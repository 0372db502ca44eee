// The main screen's key loop, and the normal end of a run.
#pragma once

#include "data/korva.h"

namespace korva {

// Shows the record at CurrentRecord and carries out keys until Esc; never returns.
[[noreturn]] void BrowseLoop(Korva& k);

// Clears the screen, closes USER.LOG and ends the program with status 0.
[[noreturn]] void Shutdown(Korva& k);

}  // namespace korva
