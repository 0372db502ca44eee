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
  // The screen erased and the cursor at home, never by a whole-screen clear: GNU screen and tmux
  // copy what such a clear erases into their history. The top row is erased from home, the rest
  // from the start of the second row.
  std::string clear;
  std::string sgr0, bold, dim, blink, reverse;
  std::string hide_cursor, show_cursor;
  std::string block_cursor, normal_cursor;  // the shape of a shown cursor
  // The cursor's shape is set with DECSCUSR ("ESC [ n SP q"): the terminal may say which shape
  // it has (DECRQSS), to be given back on the way out.
  bool decscusr = false;
  std::string shape_back;  // what the way out sends for the shape (in leave)
  // Bracketed paste on and off; empty where the terminal has none.
  std::string paste_on, paste_off;
  // No terminfo entry was found for the terminal: these are the built-in ANSI ones.
  bool built_in = false;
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
  // The keypad's application codes are the rxvt family's, which stand for the keys that
  // NumLock off gives (ESC O w is Home), not the DEC terminals' digits.
  bool rxvt_keypad = false;

  static constexpr int kCupRows = 25;
  static constexpr int kCupCols = 80;
  const std::string& Cup(int row, int col) const { return cup[row * kCupCols + col]; }
};

/// The capabilities of term (nullptr: $TERM) from terminfo. no_color: show no colours even when
/// the terminal has them. A terminal without an entry gets the built-in ANSI set (built_in set).
/// Throws ProgramEnd with a message saying what is wrong when TERM is unset or names a dumb
/// terminal, or the terminal cannot move its cursor.
TermCaps LoadTermCaps(const char* term, bool no_color, bool utf8);

/// The capabilities of an ANSI terminal with the given number of colours (0, 8 or 256).
TermCaps AnsiTermCaps(int colors, bool utf8 = true);

/// The clear of TermCaps::clear made of the cursor's addresses of the first two rows and the
/// erase to the end of the line and of the screen; the whole-screen clear when one is missing.
std::string ClearWithoutHistory(const std::string& home, const std::string& second_row,
                                const std::string& el, const std::string& ed,
                                const std::string& whole_screen);

/// Bracketed paste for a terminal named term whose entry has BE and BD (be, bd) or says it is
/// xterm-like (xt): the strings that turn it on and off, or none.
std::pair<std::string, std::string> BracketedPaste(const std::string& term, const std::string& be,
                                                   const std::string& bd, bool xt);

/// The bytes that give the cursor the shape a DECRQSS answer names ("ESC P 1 $ r n SP q ESC \",
/// reply being what lies between "ESC P" and the string terminator); empty when it names none.
std::string CursorShapeFromReply(const std::string& reply);

/// Gives the terminal's cursor shape back as shape on the way out and wherever KORVA's block
/// is put back.
void UseCursorShape(TermCaps& caps, const std::string& shape);

}  // namespace korva
