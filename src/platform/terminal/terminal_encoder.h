// Turns the changed cells of the screen into the bytes that show them on a terminal.
#pragma once

#include <array>
#include <string>

#include "platform/screen_buffer.h"
#include "platform/terminal/term_caps.h"

namespace korva {

class TerminalEncoder {
 public:
  explicit TerminalEncoder(const TermCaps& caps);

  // The terminal's size; the next Encode repaints everything. On 24 rows the screen's row 2 is
  // left out; below 80x24 a notice asks for a larger terminal.
  void SetSize(int rows, int cols);
  // The terminal's contents are unknown (after a resume): the next Encode repaints everything.
  void Invalidate() { valid_ = false; }
  // True when the terminal is too small to show the screen.
  bool TooSmall() const { return too_small_; }
  // The program that holds the terminal, whose status line may take a row: the notice of a
  // terminal too small says what to do about it.
  enum class Multiplexer { kNone, kTmux, kScreen };
  void SetMultiplexer(Multiplexer multiplexer) { multiplexer_ = multiplexer; }

  // Appends the bytes that bring the terminal from what it shows to what screen holds: the
  // changed cells, the cursor's place, visibility and shape.
  void Encode(const ScreenBuffer& screen, std::string& out);

  // Appends the bytes that show another program's start on the normal screen: cleared in the
  // terminal's default colours, then the screen's text (what the screen holds to the last character
  // that is not blank, a row to a line) in its colours, the program's output to follow on the next
  // line in the default colours. The terminal's contents are unknown afterwards.
  void EncodeHandOver(const ScreenBuffer& screen, std::string& out);

  // The terminal row (0-based) of a screen row (1-based), or -1 when it is not shown.
  int TerminalRow(int row) const;

 private:
  void Repaint(const ScreenBuffer& screen, std::string& out);
  void EncodeNotice(std::string& out);
  void PutCell(int row, int col, const Cell& cell, std::string& out);
  // A glyph, switching the alternate character set on or off as it needs.
  void PutGlyph(std::uint8_t ch, std::string& out);
  void PutPen(int attr, std::string& out);
  // Before a changed cell at row, col: resends the unchanged cells between the terminal's
  // cursor and col when that is shorter than moving the cursor.
  void FillGap(const ScreenBuffer& screen, int row, int col, std::string& out);

  const TermCaps& caps_;
  std::array<std::string, 256> glyphs_;
  std::array<std::string, 256> pens_;  // attribute byte to the strings that set it
  std::array<bool, 256> acs_{};        // the glyph is in the alternate character set
  int acs_shown_ = 0;                  // the alternate set is on (1), off (0), unknown (-1)
  int acs_after_pen_ = 0;              // the same after a pen
  Multiplexer multiplexer_ = Multiplexer::kNone;
  std::array<Cell, ScreenBuffer::kRows * ScreenBuffer::kCols> shown_{};
  bool valid_ = false;
  int rows_ = 25;
  int cols_ = 80;
  bool skip_row_2_ = false;
  bool too_small_ = false;
  int pen_ = -1;                   // attribute in force on the terminal; -1 unknown
  int at_row_ = -1, at_col_ = -1;  // the terminal's cursor; -1 unknown
  int cursor_shown_ = -1;          // -1 unknown
  bool block_shown_ = false;       // the block was sent and not put back since
};

}  // namespace korva
