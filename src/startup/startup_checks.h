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
// the last good copy. held: made and synced, they take their names only once KeepSafetyCopies
// is called (for a run that may yet find it has nothing to write); let go of before, they are
// dropped and the previous copies stay.
void MakeSafetyCopies(Korva& k, bool held = false);
// Held copies of a log replaced at its name since (a pack) are dropped and made again.
void KeepSafetyCopies(Korva& k);
// Waits until the safety copies are complete: before anything writes to USER.LOG or another
// program is run. On the screen a copy that waits for another program's lock shows the
// " Please Wait " box; without a screen, a copy that was not made is said on standard error.
void WaitForSafetyCopies(Korva& k);

}  // namespace korva
