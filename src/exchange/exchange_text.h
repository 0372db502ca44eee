// USER.LOG's texts in the files other tools read: every code page 437 code is one character of
// its own in UTF-8, and each such character is that code again.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace korva {

// The UTF-8 form of a code: its glyph (codes 1 to 31 and 127 as their pictures, 255 the
// no-break space), and code 0 the symbol for null (U+2400), which no other code has.
std::string_view ExchangeCharacter(std::uint8_t code);

// Appends the UTF-8 form of each code.
void AppendExchangeText(std::string& out, std::span<const std::uint8_t> codes);
// A code's UTF-8 form: length bytes of bytes.
struct Utf8Form {
  char bytes[4];
  std::uint8_t length;
};
// The forms of the 256 codes.
const Utf8Form* Utf8Forms();

// The UTF-8 form of each code at out, which has room for three bytes a code and one more;
// returns the end.
inline char* PutExchangeText(char* out, std::span<const std::uint8_t> codes,
                             const Utf8Form* forms = Utf8Forms()) {
  for (const std::uint8_t c : codes) {
    if (c >= 32 && c < 127) {  // printable ASCII is its own UTF-8
      *out++ = static_cast<char>(c);
    } else {
      std::memcpy(out, forms[c].bytes, 4);
      out += forms[c].length;
    }
  }
  return out;
}

// The codes of a UTF-8 text. False when a character has none (or the text is not UTF-8): bad
// then says which character, as in "U+20AC (€)".
bool ExchangeTextToCodes(std::string_view text, std::string& codes, std::string& bad);

// The text between double quotes, as findings and refusals show a value.
std::string Quoted(std::string_view text);

}  // namespace korva

namespace korva {

// Text for the terminal: control bytes (and the C1 controls of UTF-8) written as \x1b.
std::string ShownSafely(std::string_view text);

}  // namespace korva
