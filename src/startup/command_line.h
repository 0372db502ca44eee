// The command-line switches, found by plain substring search in the command-line text, and the
// key table that the help shows.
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

// Why a run without a terminal cannot go on: the text held no printing switch, so the run needs
// the screen.
std::string NoPrintingSwitchMessage(std::string_view text);

// The keys of the record screen for --help: a heading, then a line for each group of keys that
// do the same (the keys separated by ", " from column 3, what they do from column 26), then a
// closing line. Every line fits 80 columns.
std::string_view BrowseKeysHelp();

}  // namespace korva
