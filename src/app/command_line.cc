/*
 * Joins the arguments into one text and looks for switches in it, without splitting it into words
 * again. A switch is therefore also found inside a longer word: /NBX counts as /NB.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace korva {

std::string CommandLineText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

// Mixed case is not found: /LPT1 and /lpt1 match, /Lpt1 does not.
bool HasSwitch(std::string_view text, std::string_view upper_case_switch) {
  std::string lower(upper_case_switch);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find(upper_case_switch) != std::string_view::npos ||
         text.find(lower) != std::string_view::npos;
}

std::optional<std::string> PrintingDestination(std::string_view text) {
  constexpr std::pair<const char*, const char*> kPrintingSwitches[] = {
      {"/LPT1", "LPT1:"}, {"/LPT2", "LPT2:"}, {"/LPT3", "LPT3:"},     {"/PRN", "PRN:"},
      {"/COM1", "COM1:"}, {"/COM2", "COM2:"}, {"/FILE", "KORVA.LOG"},
  };
  // Table order decides, not the order typed: "/PRN /LPT2" gives LPT2:.
  for (const auto& [name, destination] : kPrintingSwitches) {
    if (HasSwitch(text, name)) return destination;
  }
  return std::nullopt;
}

}  // namespace korva
