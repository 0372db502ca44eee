// The centred, framed message box of every question and notice, the fatal error box, and the
// key waits that follow boxes.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

// A box with inside rows 11 to 11 + extra_lines (0..7, else to 19) and columns 23 to 58. Leaves
// the cursor hidden and black on light grey as the current colours.
void ShowMessageBox(Korva& k, const std::string& title, int extra_lines);

// Waits for one key and takes it.
void WaitForKey(Korva& k);

// Waits until a key is pressed or the seconds have passed, without taking the key.
void TimedPause(Korva& k, int seconds);

// Shows "ERROR:" with the two texts, sounds a tone, waits for a key or 60 seconds and ends the
// program with a non-zero status.
[[noreturn]] void ShowFatalError(Korva& k, const std::string& first, const std::string& second);

}  // namespace korva
