/*
 * Translates between code page 437 codes and UTF-8, and prepares text for messages. Both
 * directions share one table, built on first use by TheForms: indexed by code for writing, and
 * sorted by code point for reading. ExchangeTextToCodes decodes a character with DecodeUtf8 and
 * looks its point up there, so a character outside the table is refused rather than replaced.
 */
#include "exchange/exchange_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/text/cp437.h"

namespace korva {
namespace {

constexpr char32_t kNullSymbol = U'\u2400';

char32_t PointOf(std::uint8_t code) {
  return code == 0 ? kNullSymbol : Cp437ToUnicode(code);
}

struct Forms {
  std::array<Utf8Form, 256> utf8;
  std::array<std::pair<char32_t, std::uint8_t>, 256> by_point;  // sorted
};

const Forms& TheForms() {
  static const Forms forms = [] {
    Forms f;
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      std::string text;
      AppendUtf8(text, PointOf(c));
      f.utf8[code].length = static_cast<std::uint8_t>(text.size());
      std::copy(text.begin(), text.end(), f.utf8[code].bytes);
      f.by_point[code] = {PointOf(c), c};
    }
    // Pairs sort by point first, the order that the lower_bound in ExchangeTextToCodes depends on.
    std::sort(f.by_point.begin(), f.by_point.end());
    return f;
  }();
  return forms;
}

// Decodes one UTF-8 character at text[at]; false for a broken sequence.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& point) {
  // The lead byte gives the count of following bytes and the top bits of the point. For E2 82 AC,
  // more is 2 and point goes from 0x2 to 0x82 to 0x20AC. On failure at stays put, so the caller
  // can still name the byte.
  const auto lead = static_cast<unsigned char>(text[at]);
  int more;
  if (lead < 0x80) {
    point = lead, more = 0;
  } else if ((lead & 0xE0) == 0xC0) {
    point = lead & 0x1F, more = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    point = lead & 0x0F, more = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    point = lead & 0x07, more = 3;
  } else {
    return false;
  }
  // The size left includes the lead byte, so a character with two following bytes needs at least
  // three left.
  if (static_cast<std::size_t>(more) >= text.size() - at) return false;
  for (int i = 1; i <= more; ++i) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return false;
    point = (point << 6) | (next & 0x3F);
  }
  // Overlong forms and surrogates are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (point < kLeast[more] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
    return false;
  }
  at += static_cast<std::size_t>(more) + 1;
  return true;
}

}  // namespace

std::string_view ExchangeCharacter(std::uint8_t code) {
  const Utf8Form& form = TheForms().utf8[code];
  return {form.bytes, form.length};
}

const Utf8Form* Utf8Forms() {
  return TheForms().utf8.data();
}

void AppendExchangeText(std::string& out, std::span<const std::uint8_t> codes) {
  const std::size_t at = out.size();
  // PutExchangeText copies four bytes for a code outside printable ASCII even when its form is
  // shorter, so the last code may write one byte past its three. The second resize cuts the string
  // back to the real end.
  out.resize(at + 3 * codes.size() + 1);
  out.resize(static_cast<std::size_t>(PutExchangeText(out.data() + at, codes) - out.data()));
}

bool ExchangeTextToCodes(std::string_view text, std::string& codes, std::string& bad) {
  const Forms& forms = TheForms();
  codes.clear();
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // Byte 127 and the control bytes take the long way and are refused there, since their codes
    // are written as pictures: a raw line feed ends as U+000A in bad.
    if (byte >= 32 && byte < 127) {
      codes += static_cast<char>(byte);
      ++at;
      continue;
    }
    char32_t point;
    if (!DecodeUtf8(text, at, point)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", byte);
      bad = std::string("a byte that is not UTF-8 (") + hex + ")";
      return false;
    }
    // Code 0 is the least second member, so the search lands on the first pair with this point, if
    // there is one.
    auto it = std::lower_bound(forms.by_point.begin(), forms.by_point.end(),
                               std::pair<char32_t, std::uint8_t>{point, 0});
    if (it == forms.by_point.end() || it->first != point) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
      bad = name;
      // Control characters are named by number alone, which keeps them out of the message.
      if (point >= 32 && point != 127 && !(point >= 0x80 && point < 0xA0)) {
        std::string shown;
        AppendUtf8(shown, point);
        bad += " (" + shown + ")";
      }
      return false;
    }
    codes += static_cast<char>(it->second);
  }
  return true;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace korva

namespace korva {

std::string ShownSafely(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f) {
      escape(b);
    } else if (b == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // C2 80 to C2 9F are the C1 controls in UTF-8. Both bytes are escaped and the second is
      // consumed here, so C2 9B becomes \xc2\x9b; other bytes from 0x80 up pass unchanged.
      escape(b);
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace korva
