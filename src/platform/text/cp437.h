// Code page 437: the glyph of every character code, and the code of a typed character.
#pragma once

#include <cstdint>
#include <string>

namespace korva {

// The Unicode code point shown for a code page 437 code; codes 1..31 and 127 are their glyphs,
// code 0 is a blank.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a code point, or -1 when it has none. Only printable characters map
// (32..126 and the glyphs of 128..255); control characters never do.
int UnicodeToCp437(char32_t point);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t point);

// A plain ASCII character that stands for a code on a terminal without UTF-8: the line and
// block drawing characters become + - | #, the arrows ^ v < >, anything else non-ASCII '?'.
char Cp437ToAscii(std::uint8_t code);

// The letter of the alternate character set (terminfo's acsc, VT100 line drawing) that stands
// for a code, or 0 when it has none: double lines become the single ones, the shades the
// checkerboard.
char Cp437ToAcs(std::uint8_t code);

}  // namespace korva
