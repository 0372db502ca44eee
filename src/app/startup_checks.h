// The checks of start-up: the activity lines of a run, the safety copies, a missing USER.LOG
// and the version of the log.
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

// USER.LOG is missing: asks to create it (readable by its owner only). Yes: the first user is
// added, with LogVersion 2, and the browse loop runs (never returns). No: ends the program
// after the "NOT Found" box.
[[noreturn]] void OfferNewLog(Korva& k);

// Ends the program through the fatal box when record 1's LogVersion is below 2.
void CheckLogVersion(Korva& k);

}  // namespace korva
