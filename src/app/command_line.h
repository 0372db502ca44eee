// The command-line switches, found by plain substring search in the command-line text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

// The arguments joined by single blanks.
std::string CommandLineText(const std::vector<std::string>& args);

// True when the switch, in its upper-case or its lower-case form, occurs anywhere in the text.
bool HasSwitch(std::string_view text, std::string_view upper_case_switch);

// The destination of the first printing switch in table order (/LPT1, /LPT2, /LPT3, /PRN,
// /COM1, /COM2, /FILE), or nullopt for an interactive run.
std::optional<std::string> PrintingDestination(std::string_view text);

}  // namespace korva
