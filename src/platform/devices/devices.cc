/*
 * Turns text into fixed choices: a device name into its DOS spelling, and KORVA_LPTLOG into a way
 * of printing activity lines. Both are compared in upper case.
 */
#include "platform/devices/devices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace korva {

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

}  // namespace

std::optional<ActivityPrinting> ActivityPrintingMode(std::string& problem) {
  const char* setting = std::getenv("KORVA_LPTLOG");
  const std::string value = Upper(setting ? setting : "");
  // An unset variable counts as empty and returns here, so setting is not null where the problem
  // text is built.
  if (value.empty() || value == "RUN") return ActivityPrinting::kOneJobARun;
  if (value == "LINE") return ActivityPrinting::kJobALine;
  problem = "KORVA_LPTLOG is \"" + std::string(setting).substr(0, 40) +
            "\", neither run (the activity lines of a run as one job) nor line (a job a line)";
  return std::nullopt;
}

std::optional<std::string> DeviceName(std::string_view name) {
  std::string upper = Upper(name);
  // One colon is dropped, no more: "prn:" gives LPT1, but "LPT1::" matches nothing.
  if (!upper.empty() && upper.back() == ':') upper.pop_back();
  if (upper == "PRN") return "LPT1";
  for (const char* device : {"LPT1", "LPT2", "LPT3", "COM1", "COM2"}) {
    if (upper == device) return std::string(device);
  }
  return std::nullopt;
}

}  // namespace korva
