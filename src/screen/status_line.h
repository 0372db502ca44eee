// Row 1: the date, the version line and the time of day, and its once-a-minute refresh.
#pragma once

#include "data/korva.h"

namespace korva {

inline constexpr char kVersionLine[] = "KORVA(tm) Version 1.81";

// Redraws row 1 black on light grey; the cursor stays where it was and the normal colours are
// left set.
void DrawStatusLine(Korva& k);

// Arms the event that redraws row 1 every 60 seconds from the key waits. The event puts back
// the cursor and the colours it found.
void ArmStatusLineTimer(Korva& k);

}  // namespace korva
