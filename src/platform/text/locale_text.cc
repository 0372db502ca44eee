#include "platform/text/locale_text.h"

#include <cstdint>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace korva {
namespace {

constexpr char kNoForm = '?';

// The code point of the UTF-8 sequence at text[at], which it steps past; -1 for a broken one
// (of which only the first byte is taken).
long NextPoint(std::string_view text, std::size_t& at) {
  int more;
  char32_t point;
  if (!Utf8Lead(static_cast<std::uint8_t>(text[at++]), more, point)) return -1;
  std::size_t next = at;
  for (int i = 0; i < more; ++i, ++next) {
    if (next >= text.size() || (static_cast<std::uint8_t>(text[next]) & 0xc0) != 0x80) return -1;
    point = (point << 6) | (static_cast<std::uint8_t>(text[next]) & 0x3f);
  }
  at = next;
  return point;
}

}  // namespace

std::string LocaleTextToCp437(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const long point = utf8 ? NextPoint(text, at) : static_cast<std::uint8_t>(text[at++]);
    const int code = point < 0 ? -1 : UnicodeToCp437(static_cast<char32_t>(point));
    out += code < 0 ? kNoForm : static_cast<char>(code);
  }
  return out;
}

}  // namespace korva
