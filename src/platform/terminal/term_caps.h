// The strings a terminal needs to show the screen, read once from terminfo.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_codes.h"

namespace korva {

// How the cells' characters are drawn: as Unicode (UTF-8), with the terminal's alternate
// character set for lines and blocks (ASCII for the rest), or in plain ASCII.
enum class GlyphSet { kUnicode, kAcs, kAscii };

struct TermCaps {
  std::string enter;  // alternate screen, keypad mode
  // Keypad off, attributes off, the cursor shown in the terminal's own shape, the screen cleared
  // in the terminal's default colours (for terminals that ignore the alternate screen), normal
  // screen, attributes off again. Without an alternate screen: the screen cleared in light grey
  // on black.
  std::string leave;
  // What ends KORVA while another program has the terminal: attributes off; without an
  // alternate screen, the screen cleared in light grey on black (with one, the program's screen
  // stays).
  std::string hand_back;
  std::string clear;
  std::string sgr0, bold, dim, blink, reverse;
  std::string hide_cursor, show_cursor;
  std::string block_cursor, normal_cursor;  // the shape of a shown cursor
  std::string bell;
  std::vector<std::string> cup;    // row * kCupCols + col, 0-based
  std::array<std::string, 16> fg;  // by ANSI colour number; 8..15 empty below 16 colours
  std::array<std::string, 8> bg;
  bool color = false;      // colours are shown
  bool bright_fg = false;  // fg 8..15 exist
  bool utf8 = true;        // the terminal takes UTF-8 (keys and glyphs)
  GlyphSet glyphs = GlyphSet::kUnicode;
  // The alternate character set: acsc's drawing of each line-drawing letter (0 where it has
  // none), the strings that switch it on and off, and the one that makes it ready (enacs).
  std::array<unsigned char, 128> acs{};
  std::string acs_on, acs_off, acs_ready;
  std::string default_colours;  // the terminal's default colours (op)
  int u8 = -1;                  // terminfo's U8: -1 absent; 1 the alternate set fails under UTF-8
  bool xt = false;              // terminfo's XT: an xterm-like emulator
  int colors = 0;               // terminfo's colours
  std::vector<std::pair<std::string, KeyCode>> keys;

  static constexpr int kCupRows = 25;
  static constexpr int kCupCols = 80;
  const std::string& Cup(int row, int col) const { return cup[row * kCupCols + col]; }
};

/// The capabilities of term (nullptr: $TERM) from terminfo. no_color: show no colours even when
/// the terminal has them. Throws ProgramEnd with a message saying what is wrong when the
/// terminal is unknown or cannot move its cursor.
TermCaps LoadTermCaps(const char* term, bool no_color, bool utf8);

/// The capabilities of an ANSI terminal with the given number of colours (0, 8 or 256).
TermCaps AnsiTermCaps(int colors, bool utf8 = true);

}  // namespace korva
