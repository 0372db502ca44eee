/*
 * Turns listing bytes into UTF-8 lines, holding each CR across calls until the next byte or Finish
 * settles it.
 */
#include "platform/text/printer_text.h"

#include <cstdint>
#include <utility>

#include "platform/text/cp437.h"

namespace korva {

std::string PrinterText::Convert(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size() + cp437.size() / 8);
  for (const char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code == '\n') {
      held_cr_ = false;
      text += '\n';
      continue;
    }
    // The held CR was a line end of its own, so "A\r\r\nB" becomes A, an empty line and B.
    if (held_cr_) text += '\n';
    held_cr_ = code == '\r';
    if (held_cr_) continue;
    if (code == '\f') {
      text += '\f';  // a new page stays one
    } else if (code < 32 || code == 127) {
      text += ' ';  // no other control code reaches the driver
    } else if (code < 128) {
      text += c;
    } else {
      AppendUtf8(text, Cp437ToUnicode(code));
    }
  }
  return text;
}

std::string PrinterText::Finish() {
  return std::exchange(held_cr_, false) ? "\n" : "";
}

}  // namespace korva
