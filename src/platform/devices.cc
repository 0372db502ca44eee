/*
 * Maps a device name, in upper or lower case, to one fixed spelling, or to nothing when it is not
 * in the list.
 */
#include "platform/devices.h"

#include <algorithm>
#include <cctype>

namespace korva {

std::optional<std::string> DeviceName(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Takes off one colon only: prn: becomes LPT1, while lpt1:: matches nothing.
  if (!upper.empty() && upper.back() == ':') upper.pop_back();
  if (upper == "PRN") return "LPT1";
  for (const char* device : {"LPT1", "LPT2", "LPT3", "COM1", "COM2"}) {
    if (upper == device) return std::string(device);
  }
  return std::nullopt;
}

}  // namespace korva
