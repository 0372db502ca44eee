/*
 * Translates single code page 437 bytes to Unicode and back, writes code points as UTF-8, and
 * picks plainer characters for output that cannot show the glyphs themselves. Two constant tables
 * hold the glyphs, and the way back searches a sorted copy of the upper one, so both directions
 * follow from the same data. The functions keep no other state and can be called in any order.
 * Bytes to Unicode succeeds for every code, while the way back and the line-drawing letters have a
 * value that means no match.
 */
#include "platform/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korva {
namespace {

// Indexed by the code itself. Code 0 shows as a blank, so it comes back from UnicodeToCp437 as 32,
// not 0.
constexpr std::array<char16_t, 32> kLowGlyphs = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};

// Indexed by code - 128, so an entry's place is its meaning: one inserted or dropped would shift
// all that follow, in both directions. The values must stay distinct, or the reverse look-up would
// find only one of the codes sharing a glyph.
constexpr std::array<char16_t, 128> kHighGlyphs = {
    // 128
    u'\u00C7',
    u'\u00FC',
    u'\u00E9',
    u'\u00E2',
    u'\u00E4',
    u'\u00E0',
    u'\u00E5',
    u'\u00E7',
    u'\u00EA',
    u'\u00EB',
    u'\u00E8',
    u'\u00EF',
    u'\u00EE',
    u'\u00EC',
    u'\u00C4',
    u'\u00C5',
    // 144
    u'\u00C9',
    u'\u00E6',
    u'\u00C6',
    u'\u00F4',
    u'\u00F6',
    u'\u00F2',
    u'\u00FB',
    u'\u00F9',
    u'\u00FF',
    u'\u00D6',
    u'\u00DC',
    u'\u00A2',
    u'\u00A3',
    u'\u00A5',
    u'\u20A7',
    u'\u0192',
    // 160
    u'\u00E1',
    u'\u00ED',
    u'\u00F3',
    u'\u00FA',
    u'\u00F1',
    u'\u00D1',
    u'\u00AA',
    u'\u00BA',
    u'\u00BF',
    u'\u2310',
    u'\u00AC',
    u'\u00BD',
    u'\u00BC',
    u'\u00A1',
    u'\u00AB',
    u'\u00BB',
    // 176
    u'\u2591',
    u'\u2592',
    u'\u2593',
    u'\u2502',
    u'\u2524',
    u'\u2561',
    u'\u2562',
    u'\u2556',
    u'\u2555',
    u'\u2563',
    u'\u2551',
    u'\u2557',
    u'\u255D',
    u'\u255C',
    u'\u255B',
    u'\u2510',
    // 192
    u'\u2514',
    u'\u2534',
    u'\u252C',
    u'\u251C',
    u'\u2500',
    u'\u253C',
    u'\u255E',
    u'\u255F',
    u'\u255A',
    u'\u2554',
    u'\u2569',
    u'\u2566',
    u'\u2560',
    u'\u2550',
    u'\u256C',
    u'\u2567',
    // 208
    u'\u2568',
    u'\u2564',
    u'\u2565',
    u'\u2559',
    u'\u2558',
    u'\u2552',
    u'\u2553',
    u'\u256B',
    u'\u256A',
    u'\u2518',
    u'\u250C',
    u'\u2588',
    u'\u2584',
    u'\u258C',
    u'\u2590',
    u'\u2580',
    // 224
    u'\u03B1',
    u'\u00DF',
    u'\u0393',
    u'\u03C0',
    u'\u03A3',
    u'\u03C3',
    u'\u00B5',
    u'\u03C4',
    u'\u03A6',
    u'\u0398',
    u'\u03A9',
    u'\u03B4',
    u'\u221E',
    u'\u03C6',
    u'\u03B5',
    u'\u2229',
    // 240
    u'\u2261',
    u'\u00B1',
    u'\u2265',
    u'\u2264',
    u'\u2320',
    u'\u2321',
    u'\u00F7',
    u'\u2248',
    u'\u00B0',
    u'\u2219',
    u'\u00B7',
    u'\u221A',
    u'\u207F',
    u'\u00B2',
    u'\u25A0',
    u'\u00A0',
};

// Code points of 128..255, sorted, for the reverse look-up.
using ReverseTable = std::array<std::pair<char16_t, std::uint8_t>, 128>;

ReverseTable MakeReverseTable() {
  ReverseTable table{};
  for (int i = 0; i < 128; ++i)
    table[i] = {kHighGlyphs[i], static_cast<std::uint8_t>(128 + i)};
  // Pairs sort by code point first, the order the binary search relies on.
  std::sort(table.begin(), table.end());
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) {
  if (code < 32) return kLowGlyphs[code];
  // Tested before the ASCII range below, which would otherwise hand out the DEL control character.
  if (code == 127) return U'\u2302';
  if (code < 128) return code;
  return kHighGlyphs[code - 128];
}

// Returns -1 for a point without a code here. That includes the glyphs of codes 1 to 31 and 127:
// code 1 becomes U+263A, but U+263A gives -1.
int UnicodeToCp437(char32_t point) {
  if (point >= 32 && point < 127) return static_cast<int>(point);
  // Built once, on the first call that gets past the ASCII range, which the table does not hold.
  static const ReverseTable table = MakeReverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), point,
                             [](const auto& entry, char32_t p) { return entry.first < p; });
  // lower_bound gives the first entry not below the point, which may be a larger one or the end,
  // so equality is checked too.
  if (it != table.end() && it->first == point) return it->second;
  return -1;
}

// The lead byte carries the length and the top bits, each further byte six more bits: U+2502 is
// appended as E2 94 82.
void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

char Cp437ToAscii(std::uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  // The single cases must come before the ranges below: 186, 196 and 205 lie within 180 to 218 and
  // would turn into '+'.
  switch (code) {
    case 0:
    case 255:
      return ' ';
    case 24:
    case 30:
      return '^';
    case 25:
    case 31:
      return 'v';
    case 26:
    case 16:
      return '>';
    case 27:
    case 17:
      return '<';
    case 179:
    case 186:
      return '|';
    case 196:
    case 205:
      return '-';
    default:
      break;
  }
  if (code >= 176 && code <= 178) return '#';
  if (code >= 219 && code <= 223) return '#';
  // What is left of the line-drawing codes, the corners, tees and crossings.
  if (code >= 180 && code <= 218) return '+';
  return '?';
}

// The result is a letter of the VT100 line-drawing set, which shows as a line or symbol only while
// the terminal has that set switched on. 0 means the set has nothing for the code, as for plain
// letters or the half blocks 220 to 223.
char Cp437ToAcs(std::uint8_t code) {
  // Lines by the sides they join (up, down, left, right), single and double alike.
  struct Line {
    std::uint8_t codes[4];
    char letter;
  };
  // Together the rows cover each code from 179 to 218 once. The set has no double lines, so 201
  // and 218 both give 'l'.
  static constexpr Line kLines[] = {
      {{179, 186, 0, 0}, 'x'},     {{196, 205, 0, 0}, 'q'},     {{218, 201, 213, 214}, 'l'},
      {{191, 187, 184, 183}, 'k'}, {{192, 200, 212, 211}, 'm'}, {{217, 188, 190, 189}, 'j'},
      {{195, 204, 198, 199}, 't'}, {{180, 185, 181, 182}, 'u'}, {{193, 202, 207, 208}, 'v'},
      {{194, 203, 209, 210}, 'w'}, {{197, 206, 216, 215}, 'n'},
  };
  for (const Line& line : kLines) {
    for (std::uint8_t c : line.codes) {
      // Zeros only fill up the short rows; without the first test code 0 would match one and come
      // out as 'x'.
      if (c != 0 && c == code) return line.letter;
    }
  }
  switch (code) {
    case 176:
    case 177:
    case 178:
      return 'a';  // checkerboard
    case 219:
      return '0';  // solid block
    case 4:
      return '`';  // diamond
    case 248:
      return 'f';  // degree
    case 241:
      return 'g';  // plus or minus
    case 249:
    case 250:
      return '~';  // bullet
    case 243:
      return 'y';  // less or equal
    case 242:
      return 'z';  // greater or equal
    case 227:
      return '{';  // pi
    case 156:
      return '}';  // pound
    case 24:
      return '-';  // arrows
    case 25:
      return '.';
    case 26:
      return '+';
    case 27:
      return ',';
    default:
      return 0;
  }
}

}  // namespace korva
