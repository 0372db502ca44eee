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
  // rxvt_keypad: the keypad's application codes are the rxvt family's, which stand for the
  // cursor keys and their neighbours (ESC O w is Home) rather than for digits.
  KeyDecoder(const std::vector<std::pair<std::string, KeyCode>>& sequences, bool utf8,
             int escape_delay_ms, bool rxvt_keypad = false);

  /// Decodes one key from the bytes that source has now. kNoKey when no byte is waiting, or when
  /// the bytes were no key this program knows (an unknown sequence, a character outside code
  /// page 437); those bytes are consumed.
  /// A bracketed paste ("ESC [ 200 ~" ... "ESC [ 201 ~") is one kKeyPaste: Next reads it to its
  /// end, or until no byte of it came for half a second.
  KeyCode Next(ByteSource& source);

  /// The text of the paste the last kKeyPaste stands for, in code page 437 (characters it has
  /// no code for left out); at most kMaxPaste bytes of it.
  std::string TakePaste() { return std::move(paste_text_); }
  static constexpr std::size_t kMaxPaste = 4096;

  /// A device control string ("ESC P" ... "ESC \\") is the answer to a question sent to the
  /// terminal, not keys, from now until one has come.
  void ExpectReport() { expect_report_ = true; }
  /// What the last such answer held between "ESC P" and its end; empty when none came.
  const std::string& Report() const { return report_; }

 private:
  KeyCode DecodeEscape(ByteSource& source);
  KeyCode DecodeUtf8(ByteSource& source, int lead);
  KeyCode ContinuePaste(ByteSource& source);
  KeyCode ReadReport(ByteSource& source);

  std::map<std::string, KeyCode> sequences_;
  bool utf8_;
  int escape_delay_ms_;
  std::string paste_;       // the paste's bytes so far
  std::string paste_end_;   // its last bytes, for its end
  std::string paste_text_;  // the finished paste
  bool expect_report_ = false;
  std::string report_;
};

}  // namespace korva
