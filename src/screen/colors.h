// Attribute bytes and the current colours of console output.
#pragma once

#include <cstdint>

#include "data/korva.h"

namespace korva {

// Foreground in bits 0-3, background in bits 4-7, and bit 7 also for foregrounds 16..31
// (blinking).
constexpr std::uint8_t PackAttribute(int fg, int bg) {
  int attr = (fg & 15) | ((bg & 15) << 4);
  if (fg & 16) attr |= 128;
  return static_cast<std::uint8_t>(attr);
}

inline void SetColors(Korva& k, int fg, int bg) {
  k.screen.SetAttribute(PackAttribute(fg, bg));
}

// The normal foreground on the background of the colour scheme.
inline void SetNormalColors(Korva& k) {
  SetColors(k, k.ColorScheme.NormalForeground, k.ColorScheme.Background);
}

}  // namespace korva
