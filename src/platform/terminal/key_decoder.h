// Turns the bytes a terminal sends into DOS key codes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_codes.h"

namespace korva {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// The next byte, waiting at most timeout_ms for it; -1 when none came.
  virtual int Get(int timeout_ms) = 0;
  /// Puts a byte back, to be read first.
  virtual void Unget(std::uint8_t byte) = 0;
};

class KeyDecoder {
 public:
  // sequences: escape sequences of the terminal (from terminfo) and their keys, taken on top of
  // the common ones. utf8: the terminal sends UTF-8; otherwise bytes above 127 are Latin-1.
  // escape_delay_ms: how long after ESC the rest of a sequence may take; a byte that comes that
  // soon and starts no sequence makes one key with the ESC, Alt and that key.
  KeyDecoder(const std::vector<std::pair<std::string, KeyCode>>& sequences, bool utf8,
             int escape_delay_ms);

  /// Decodes one key from the bytes that source has now. kNoKey when no byte is waiting, or when
  /// the bytes were no key this program knows (an unknown sequence, a character outside code
  /// page 437); those bytes are consumed.
  KeyCode Next(ByteSource& source);

 private:
  KeyCode DecodeEscape(ByteSource& source);
  KeyCode DecodeUtf8(ByteSource& source, int lead);

  std::map<std::string, KeyCode> sequences_;
  bool utf8_;
  int escape_delay_ms_;
};

}  // namespace korva
