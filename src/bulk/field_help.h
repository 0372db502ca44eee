// The reference box on the left of the screen for the access and security levels.
#pragma once

#include "data/korva.h"

namespace korva {

// Draws the box (inside rows 6 to 19, columns 4 to 20) and its texts; leaves black on light
// grey set and the cursor hidden.
void ShowFieldHelp(Korva& k);

}  // namespace korva
