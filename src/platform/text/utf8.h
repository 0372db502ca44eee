// The lead byte of a UTF-8 sequence.
#pragma once

#include <cstdint>

namespace korva {

/// How many continuation bytes follow lead, and the bits of the code point it holds; false for
/// a byte that leads no sequence (a continuation byte, or one beyond 4-byte forms).
inline bool Utf8Lead(std::uint8_t lead, int& more, char32_t& bits) {
  if (lead < 0x80) {
    more = 0;
    bits = lead;
  } else if ((lead & 0xe0) == 0xc0) {
    more = 1;
    bits = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    more = 2;
    bits = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    more = 3;
    bits = lead & 0x07;
  } else {
    return false;
  }
  return true;
}

}  // namespace korva
