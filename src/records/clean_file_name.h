// File-name stems made safe: every character a file name may not hold becomes "X".
#pragma once

#include <string>

namespace korva {

// Replaces, in place, the blank, * + , . / : ; < = > ? [ \ ] | and the double quote, and every
// code below 33 or above 126, by "X". The length never changes.
void CleanFileName(std::string& text);

}  // namespace korva
