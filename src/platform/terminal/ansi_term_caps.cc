/*
 * Builds a TermCaps from fixed ANSI and xterm sequences, without consulting terminfo. The colour
 * count decides which colour strings are filled, and the UTF-8 flag picks the glyph set. The order
 * of assignments matters: enter and leave are put together from paste_on, paste_off, shape_back
 * and clear, which must be set by then.
 */
#include "platform/terminal/term_caps.h"

#include <string>

namespace korva {

TermCaps AnsiTermCaps(int colors, bool utf8) {
  TermCaps caps;
  caps.clear = ClearWithoutHistory("\x1b[1;1H", "\x1b[2;1H", "\x1b[K", "\x1b[J", "\x1b[H\x1b[2J");
  caps.paste_on = "\x1b[?2004h";
  caps.paste_off = "\x1b[?2004l";
  caps.shape_back = "\x1b[0 q";
  caps.decscusr = true;
  caps.enter = "\x1b[?1049h\x1b[?1h\x1b=" + caps.paste_on;
  caps.leave = caps.paste_off + "\x1b[?1l\x1b>\x1b[0m" + caps.shape_back + "\x1b[?25h\x1b[39;49m" +
               caps.clear + "\x1b[?1049l\x1b[0m";
  caps.hand_back = "\x1b[0m";
  caps.sgr0 = "\x1b[0m";
  caps.bold = "\x1b[1m";
  caps.dim = "\x1b[2m";
  caps.blink = "\x1b[5m";
  caps.reverse = "\x1b[7m";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  caps.block_cursor = "\x1b[1 q";
  caps.normal_cursor = "\x1b[0 q";
  caps.default_colours = "\x1b[39;49m";
  caps.bell = "\x07";
  caps.utf8 = utf8;
  caps.glyphs = utf8 ? GlyphSet::kUnicode : GlyphSet::kAscii;
  caps.colors = colors;
  caps.xt = true;
  for (int r = 0; r < TermCaps::kCupRows; ++r) {
    for (int c = 0; c < TermCaps::kCupCols; ++c) {
      // The sequence counts from 1 and the table from 0, so Cup(0, 0) is "ESC [ 1 ; 1 H".
      caps.cup.push_back("\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H");
    }
  }
  caps.color = colors >= 8;
  caps.bright_fg = colors >= 16;
  if (caps.color) {
    for (int i = 0; i < 8; ++i) {
      caps.fg[i] = "\x1b[3" + std::to_string(i) + "m";
      caps.bg[i] = "\x1b[4" + std::to_string(i) + "m";
      // Bright colours have codes of their own, 90 to 97: fg[9] is "ESC [ 91 m".
      if (caps.bright_fg) caps.fg[8 + i] = "\x1b[9" + std::to_string(i) + "m";
    }
  }
  return caps;
}

}  // namespace korva
