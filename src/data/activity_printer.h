// Activity lines on the printer (/LPTLOG). By default the lines of a run go to one channel on
// LPT1, opened by the first line and closed when KORVA ends: a device or a command gets each line
// as it is written, and a print queue gets the run's lines as one job. KORVA_LPTLOG=line hands
// each line over as a job of its own instead (a line printer behind a print queue prints each
// line at once). A line whose printing fails shows its box; the next line opens the printer anew.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

// Prints the text and a line end on LPT1.
void PrintActivityLine(Korva& k, const std::string& text);

// Ends the run's printing: the channel is closed and its job handed over; a failure shows as
// any device error does.
void FinishActivityPrinting(Korva& k);

}  // namespace korva
