// The activity log: a line for every run and every change, in Node.Log or on the printer.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

inline constexpr char kActivityLogName[] = "Node.Log";
inline constexpr int kActivityLineSize = 80;

// Appends the text as one 80-byte record of Node.Log (blank-filled or cut, no line end; a
// partial last record is overwritten), or under LptLogMode prints it on LPT1 with a line end.
void WriteLogLine(Korva& k, const std::string& text);

}  // namespace korva
