// The strings a terminal needs to show the screen, read once from terminfo.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_codes.h"

namespace korva {

struct TermCaps {
  std::string enter;  // alternate screen, keypad mode
  // Keypad off, attributes off, cursor shown in its normal shape, normal screen (without one:
  // the screen cleared in light grey on black).
  std::string leave;
  // What ends KORVA while another program has the terminal: without an alternate screen, the
  // screen cleared in light grey on black; with one, nothing (the program's screen stays).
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
  bool utf8 = true;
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
