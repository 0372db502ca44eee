// What every run shares at its start and end: its activity lines and the safety copies.
#pragma once

#include "data/korva.h"

namespace korva {

// The empty line, "Brevanto started on ...", the version line and the command line.
void WriteOpeningLines(Korva& k);
// "Brevanto completed on ..." at the end of the run.
void WriteClosingLine(Korva& k);

// Removes the temporaries of safety copies that an earlier run left when it ended during a copy.
void RemoveLeftoverSafetyCopies(Korva& k);

// Starts USER.SOL (unless NoBackup) and INDEX.SOL (when INDEX.LOG exists), made while the run
// goes on. Called once the log passed the version check, so that a refused log never replaces
// the last good copy.
void MakeSafetyCopies(Korva& k);
// Waits until the safety copies are complete: before anything writes to USER.LOG or another
// program is run.
void WaitForSafetyCopies(Korva& k);

}  // namespace korva
