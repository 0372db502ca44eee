// The 80x25 text screen as PC video memory: cells, cursor and the current colours.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korva {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class ScreenBuffer {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // Cells are addressed 1-based; At() of a position off the screen is a programming error.
  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }

  // Writes the characters into consecutive cells from row, col with one attribute; the cursor
  // and the current colours stay. Cells that would fall past the last one are dropped.
  void WriteCells(std::string_view text, int row, int col, std::uint8_t attr);
  // Sets the attribute of every cell of the rectangle (inclusive, clipped to the screen).
  void PaintAttributes(int top, int left, int bottom, int right, std::uint8_t attr);

  // Fills the screen with blanks in the current colours and puts the cursor at 1,1.
  void Clear();

  // Cursor position, clamped to the screen.
  void Locate(int row, int col);
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_ > kCols ? kCols : col_; }
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }
  bool CursorVisible() const { return cursor_visible_; }
  // A shown cursor is a block (scan lines 1 to 8) rather than the normal underline; the shape
  // stays until changed, whether the cursor is shown or hidden.
  void SetCursorBlock(bool block) { cursor_block_ = block; }
  bool CursorBlock() const { return cursor_block_; }

  void SetAttribute(std::uint8_t attr) { attr_ = attr; }
  std::uint8_t Attribute() const { return attr_; }

  // Console output at the cursor in the current colours: CR to column 1, LF down a row, 28 right,
  // 29 left, 30 up, 31 down, 7 rings the bell; other codes are glyphs. Wraps after column 80 and
  // scrolls at the bottom.
  void Print(std::string_view text);
  // Print at a position: the cursor moves there first.
  void PrintAt(int row, int col, std::string_view text) {
    Locate(row, col);
    Print(text);
  }
  // The same, but every byte is shown as its glyph: for text taken from a record.
  void PrintGlyphs(std::string_view text);

  // Called for code 7 in Print.
  void SetBell(std::function<void()> bell) { bell_ = std::move(bell); }

  // The 80 character codes of a row.
  std::string RowText(int row) const;

 private:
  static int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  void PutGlyph(std::uint8_t ch);
  void LineFeed();

  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 1;
  int col_ = 1;  // kCols + 1 after the last column: the next glyph wraps first
  bool cursor_visible_ = true;
  bool cursor_block_ = false;
  std::uint8_t attr_ = 7;
  std::function<void()> bell_;
};

}  // namespace korva
