/*
 * Keeps a record of the cells, pen, cursor and character set the terminal is believed to have, and
 * appends the bytes that lead from there to the wanted screen. Encode compares each cell with
 * shown_ and passes a difference through FillGap and PutCell, which settle the cursor and the pen,
 * and on to PutGlyph, which settles the character set. While valid_ is false the record counts for
 * nothing, and a repaint or the notice replaces it. The record holds true only if the caller sends
 * all the appended bytes, in order.
 */
#include "platform/terminal/terminal_encoder.h"

#include "platform/text/cp437.h"

namespace korva {
namespace {

// DOS colour numbers to ANSI ones.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// DOS colours from dark to light, for a display without colours.
constexpr int kLightness[8] = {0, 1, 4, 6, 2, 3, 5, 7};

// A pen starts from sgr0, so it does not depend on the one before. Attribute 0x1E has foreground
// 14 and background 1: with colours that becomes fg[11], or bold plus fg[3] without bright
// colours, and then bg[4].
std::string PenFor(const TermCaps& caps, int attr) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  std::string pen = caps.sgr0;
  if (attr & 128) pen += caps.blink;
  if (!caps.color) {
    // Without colours only relative lightness is left: 0x70 compares 7 with 0 and is reversed,
    // 0x07 is not, and equal colours stay unreversed.
    if (kLightness[bg] > kLightness[fg & 7]) pen += caps.reverse;
    // Dark grey (a shadow) is dim, never brighter than normal text; the other bright ones bold.
    if (fg == 8) {
      pen += caps.dim;
    } else if (fg & 8) {
      pen += caps.bold;
    }
    return pen;
  }
  if (fg & 8) {
    if (caps.bright_fg) {
      pen += caps.fg[8 + kAnsiColor[fg & 7]];
    } else {
      pen += caps.bold + caps.fg[kAnsiColor[fg & 7]];
    }
  } else {
    pen += caps.fg[kAnsiColor[fg]];
  }
  pen += caps.bg[kAnsiColor[bg]];
  return pen;
}

bool IsBlank(const Cell& cell) {
  return cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
}

constexpr char kNotice[] = "KORVA needs a terminal of at least 80 columns and 24 rows.";
constexpr char kTmuxHint[] =
    "In tmux the status line takes a row: make the window larger,\r\n"
    "or turn the status line off (Ctrl+B, then :set status off).";
constexpr char kScreenHint[] =
    "In GNU screen a caption or hard status line takes a row:\r\n"
    "make the window larger, or turn that line off.";

}  // namespace

// The glyph and pen tables are built once here, but caps_ stays a reference: the caller's TermCaps
// must outlive the encoder, and later changes to its cursor strings take effect while changes to
// fg and bg do not.
TerminalEncoder::TerminalEncoder(const TermCaps& caps) : caps_(caps) {
  for (int code = 0; code < 256; ++code) {
    std::uint8_t c = static_cast<std::uint8_t>(code);
    const char letter = caps.glyphs == GlyphSet::kAcs ? Cp437ToAcs(c) : 0;
    const unsigned char drawn = letter ? caps.acs[static_cast<unsigned char>(letter)] : 0;
    if (caps.glyphs == GlyphSet::kUnicode) {
      AppendUtf8(glyphs_[code], Cp437ToUnicode(c));
    } else if (drawn >= 0x20 && drawn != 0x7f) {  // never a control byte
      glyphs_[code] = std::string(1, static_cast<char>(drawn));
      acs_[code] = true;
    } else {
      glyphs_[code] = std::string(1, Cp437ToAscii(c));
    }
    pens_[code] = PenFor(caps, code);
  }
  // Every pen starts with sgr0, which on most terminals also ends the alternate set.
  if (caps.glyphs == GlyphSet::kAcs && caps.sgr0.find(caps.acs_off) == std::string::npos) {
    // Unknown equals neither on nor off, so the first glyph after a pen sends a switch.
    acs_after_pen_ = -1;
  }
}

void TerminalEncoder::PutGlyph(std::uint8_t ch, std::string& out) {
  const int acs = acs_[ch] ? 1 : 0;
  if (acs != acs_shown_) {
    out += acs ? caps_.acs_on : caps_.acs_off;
    acs_shown_ = acs;
  }
  out += glyphs_[ch];
}

void TerminalEncoder::PutPen(int attr, std::string& out) {
  out += pens_[attr];
  acs_shown_ = acs_after_pen_;
}

void TerminalEncoder::SetSize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  too_small_ = rows < 24 || cols < 80;
  skip_row_2_ = rows == 24;
  valid_ = false;
}

// With row 2 dropped, screen row 3 lands on terminal row 1 and screen row 25 on 23, the last of
// 24.
int TerminalEncoder::TerminalRow(int row) const {
  if (!skip_row_2_) return row - 1;
  if (row == 2) return -1;
  return row == 1 ? 0 : row - 2;
}

void TerminalEncoder::PutCell(int row, int col, const Cell& cell, std::string& out) {
  int trow = TerminalRow(row);
  if (trow < 0) return;
  int tcol = col - 1;
  if (at_row_ != trow || at_col_ != tcol) out += caps_.Cup(trow, tcol);
  if (pen_ != cell.attr) {
    PutPen(cell.attr, out);
    pen_ = cell.attr;
  }
  PutGlyph(cell.ch, out);
  at_row_ = trow;
  // After the last column the terminal's cursor waits to wrap: its place is unknown.
  at_col_ = tcol + 1 < ScreenBuffer::kCols && tcol + 1 < cols_ ? tcol + 1 : -1;
}

void TerminalEncoder::FillGap(const ScreenBuffer& screen, int row, int col, std::string& out) {
  int trow = TerminalRow(row);
  if (trow < 0 || at_row_ != trow || at_col_ < 0 || at_col_ >= col - 1) return;
  // Sending the unchanged cells up to col again is shorter than moving the cursor there.
  std::size_t bytes = 0;
  // at_col_ counts from 0 and col from 1, so the gap is the screen columns at_col_ + 1 to col - 1.
  // With at_col_ 10 and col 14, three ASCII cells cost 3 bytes, which beats a cursor address of 7.
  for (int c = at_col_ + 1; c < col; ++c) {
    const Cell& cell = screen.At(row, c);
    // A cell that needs another pen or character set ends the attempt. Nothing has been appended
    // yet, so PutCell simply moves the cursor instead.
    if (cell.attr != pen_ || (acs_[cell.ch] ? 1 : 0) != acs_shown_) return;
    bytes += glyphs_[cell.ch].size();
  }
  if (bytes >= caps_.Cup(trow, col - 1).size()) return;
  for (int c = at_col_ + 1; c < col; ++c)
    out += glyphs_[screen.At(row, c).ch];
  at_col_ = col - 1;
}

void TerminalEncoder::EncodeNotice(std::string& out) {
  out += caps_.sgr0 + caps_.clear + caps_.hide_cursor;
  // The notice's text bypasses PutGlyph, so the alternate set is switched off here when sgr0 may
  // have left it on.
  if (acs_after_pen_ != 0) out += caps_.acs_off;
  acs_shown_ = 0;
  out += kNotice;
  out += "\r\nThis one has " + std::to_string(cols_) + " columns and " + std::to_string(rows_) +
         " rows: please enlarge it.";
  if (multiplexer_ != Multiplexer::kNone) {
    out += "\r\n\r\n";
    out += multiplexer_ == Multiplexer::kTmux ? kTmuxHint : kScreenHint;
  }
  pen_ = -1;
  at_row_ = at_col_ = -1;
  cursor_shown_ = 0;
}

void TerminalEncoder::Repaint(const ScreenBuffer& screen, std::string& out) {
  out += caps_.sgr0 + caps_.clear;
  acs_shown_ = acs_after_pen_;
  pen_ = -1;
  at_row_ = at_col_ = -1;
  cursor_shown_ = -1;
  for (int r = 1; r <= ScreenBuffer::kRows; ++r) {
    for (int c = 1; c <= ScreenBuffer::kCols; ++c) {
      const Cell& cell = screen.At(r, c);
      PutCell(r, c, cell, out);
      shown_[(r - 1) * ScreenBuffer::kCols + (c - 1)] = cell;
    }
  }
}

void TerminalEncoder::Encode(const ScreenBuffer& screen, std::string& out) {
  if (too_small_) {
    // The notice goes out once; SetSize, Invalidate or a hand-over clears valid_ and brings it
    // back.
    if (!valid_) EncodeNotice(out);
    valid_ = true;
    return;
  }
  if (!valid_) {
    Repaint(screen, out);
    valid_ = true;
  } else {
    for (int r = 1; r <= ScreenBuffer::kRows; ++r) {
      for (int c = 1; c <= ScreenBuffer::kCols; ++c) {
        const Cell& cell = screen.At(r, c);
        Cell& shown = shown_[(r - 1) * ScreenBuffer::kCols + (c - 1)];
        if (cell == shown) continue;
        FillGap(screen, r, c, out);
        PutCell(r, c, cell, out);
        // Recorded even for a row the terminal leaves out, where PutCell sends nothing. A change
        // of size repaints everything, so that row still appears once there is room.
        shown = cell;
      }
    }
  }
  int trow = TerminalRow(screen.CursorRow());
  bool visible = screen.CursorVisible() && trow >= 0;
  // A cursor that cannot be hidden stands where the program has it: where the answer is typed.
  if (trow >= 0 && (visible || caps_.hide_cursor.empty())) {
    int tcol = screen.CursorCol() - 1;
    if (at_row_ != trow || at_col_ != tcol) out += caps_.Cup(trow, tcol);
    at_row_ = trow;
    at_col_ = tcol;
  }
  const bool newly_shown = visible && cursor_shown_ != 1;
  if (cursor_shown_ != static_cast<int>(visible)) {
    out += visible ? caps_.show_cursor : caps_.hide_cursor;
    cursor_shown_ = visible;
  }
  if (!visible) return;
  // Showing the cursor may put its normal shape back, so a block is set again each time.
  if (screen.CursorBlock() && (newly_shown || !block_shown_)) {
    out += caps_.block_cursor;
    block_shown_ = true;
  } else if (!screen.CursorBlock() && block_shown_) {
    out += caps_.normal_cursor;
    block_shown_ = false;
  }
}

void TerminalEncoder::EncodeHandOver(const ScreenBuffer& screen, std::string& out) {
  // The terminal's own colours around the text, as the program expects them.
  constexpr int kDefault = -1;
  const std::string plain = caps_.sgr0 + caps_.default_colours;
  out += plain + caps_.clear;
  acs_shown_ = acs_after_pen_;
  int last_row = 0;
  for (int r = 1; r <= ScreenBuffer::kRows; ++r) {
    for (int c = 1; c <= ScreenBuffer::kCols; ++c) {
      // Blankness is judged by the character alone, so trailing coloured spaces are dropped.
      if (!IsBlank(screen.At(r, c))) last_row = r;
    }
  }
  int pen = kDefault;
  for (int r = 1; r <= last_row; ++r) {
    int last_col = 0;
    for (int c = 1; c <= ScreenBuffer::kCols; ++c) {
      if (!IsBlank(screen.At(r, c))) last_col = c;
    }
    for (int c = 1; c <= last_col; ++c) {
      const Cell& cell = screen.At(r, c);
      if (cell.attr != pen) {
        PutPen(cell.attr, out);
        pen = cell.attr;
      }
      PutGlyph(cell.ch, out);
    }
    // The colours end before the line break, so that they do not spill into the next row or the
    // program's output.
    if (pen != kDefault) {
      out += plain;
      acs_shown_ = acs_after_pen_;
    }
    pen = kDefault;
    out += "\r\n";
  }
  // The program starts in the normal character set.
  if (acs_shown_ != 0) out += caps_.acs_off;
  acs_shown_ = 0;
  // The other program will write over the terminal, so the record is dropped and the next Encode
  // starts afresh.
  valid_ = false;
  pen_ = -1;
  at_row_ = at_col_ = -1;
  cursor_shown_ = -1;
}

}  // namespace korva
