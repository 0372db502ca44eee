/*
 * Joins the arguments into one text and looks for switches in it by substring. The printing lookup
 * and the message for a missing switch read the same table, so a switch added there is both
 * recognised and named. The key help is a separate fixed text.
 */
#include "startup/command_line.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace korva {

// The borders between arguments are lost: one argument holding a blank reads like two. Empty
// arguments at the start add no blank.
std::string CommandLineText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

// Only the two pure forms match: "/PRN" and "/prn" are found, "/Prn" is not. As no word end is
// required, "/LPT10" also counts as "/LPT1".
bool HasSwitch(std::string_view text, std::string_view upper_case_switch) {
  std::string lower(upper_case_switch);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find(upper_case_switch) != std::string_view::npos ||
         text.find(lower) != std::string_view::npos;
}

namespace {

// The printing switches in the order they are looked for, each with its destination.
constexpr std::pair<const char*, const char*> kPrintingSwitches[] = {
    {"/LPT1", "LPT1:"}, {"/LPT2", "LPT2:"}, {"/LPT3", "LPT3:"},     {"/PRN", "PRN:"},
    {"/COM1", "COM1:"}, {"/COM2", "COM2:"}, {"/FILE", "KORVA.LOG"},
};

}  // namespace

std::optional<std::string> PrintingDestination(std::string_view text) {
  // Table order decides, not the order typed: "/FILE /PRN" gives "PRN:", because /PRN stands
  // earlier in the table.
  for (const auto& [name, destination] : kPrintingSwitches) {
    if (HasSwitch(text, name)) return destination;
  }
  return std::nullopt;
}

std::string NoPrintingSwitchMessage(std::string_view text) {
  std::string names;
  const std::size_t count = std::size(kPrintingSwitches);
  for (std::size_t i = 0; i < count; ++i) {
    // The separator goes before a name, so the first gets none and the last gets " or ": the list
    // ends "/COM2 or /FILE".
    if (i > 0) names += i + 1 < count ? ", " : " or ";
    names += kPrintingSwitches[i].first;
  }
  return "korva: no printing switch (" + names + ", in capitals or in small letters) was " +
         "found in the command line \"" + std::string(text) +
         "\", and without one KORVA opens its screen, which needs a terminal: standard input " +
         "or output is not one";
}

// The view refers to a string literal, so it stays valid for the whole run. Unlike the switches,
// the keys listed depend on case: N adds a user while n runs a program, so both entries must be
// kept apart when the table changes.
std::string_view BrowseKeysHelp() {
  return "Keys on the record screen:\n"
         "  PgUp, Up, Enter        next record (after the last comes the first)\n"
         "  PgDn, Down, BackSpace  previous record (before the first comes the last)\n"
         "  Home                   first record\n"
         "  End                    last record\n"
         "  G, g                   a user by number (0: the first, past the end: the last)\n"
         "  E, e, Ins              edit the user on screen; every Enter writes at once\n"
         "  +, N, a                add a user; it ends only once a first name is typed\n"
         "  Del                    delete the user on screen, or undelete a deleted one\n"
         "  Right                  search forward in a group of fields\n"
         "  Left                   search backward in a group of fields\n"
         "  Tab                    tag for deletion every user with few calls\n"
         "  Shift+Tab              untag every user, which undeletes deleted users too\n"
         "  S, s                   step through the log as a slide show (Esc stops)\n"
         "  *                      print the listing to a printer, a port or KORVA.LOG\n"
         "  Space                  the other key legend\n"
         "  V, v                   the version of the log\n"
         "  n                      run DELVRAN.EXE of the board's directory, if any\n"
         "  D, d, \\                a shell in the board's directory (EXIT comes back)\n"
         "  Esc                    leave KORVA\n"
         "Any other key does nothing: capital A adds no user.\n";
}

}  // namespace korva
