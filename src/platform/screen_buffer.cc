/*
 * Keeps the text screen as one flat array of character and attribute cells, with rows and columns
 * counted from 1. Print acts on control codes and draws other bytes through PutGlyph, while
 * PrintGlyphs draws every byte. Both may leave col_ at kCols + 1, a pending wrap that the next
 * glyph carries out, so filling the bottom right cell does not scroll at once.
 */
#include "platform/screen_buffer.h"

#include <algorithm>

namespace korva {

// The cursor stays put. Text too long for its row runs on into the next, and cells off the screen
// are skipped but still counted.
void ScreenBuffer::WriteCells(std::string_view text, int row, int col, std::uint8_t attr) {
  int index = Index(row, col);
  for (char c : text) {
    if (index >= 0 && index < kRows * kCols) {
      cells_[index] = Cell{static_cast<std::uint8_t>(c), attr};
    }
    ++index;
  }
}

// Both corners are included; a rectangle wholly off the screen paints nothing.
void ScreenBuffer::PaintAttributes(int top, int left, int bottom, int right, std::uint8_t attr) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kCols);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c)
      cells_[Index(r, c)].attr = attr;
  }
}

void ScreenBuffer::Clear() {
  cells_.fill(Cell{' ', attr_});
  row_ = 1;
  col_ = 1;
}

void ScreenBuffer::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
}

void ScreenBuffer::LineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // On the last row everything moves up one row and the cursor stays; the overlapping copy is
  // sound because it runs forward to a lower address.
  std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kCols, cells_.end(), Cell{' ', attr_});
}

void ScreenBuffer::PutGlyph(std::uint8_t ch) {
  if (col_ > kCols) {
    col_ = 1;
    LineFeed();
  }
  cells_[Index(row_, col_)] = Cell{ch, attr_};
  ++col_;
}

void ScreenBuffer::Print(std::string_view text) {
  for (char c : text) {
    switch (static_cast<std::uint8_t>(c)) {
      case 7:
        if (bell_) bell_();
        break;
      case 10:
        // Cancels a pending wrap: after 80 glyphs col_ is 81, and without this the next glyph
        // would go down a second line.
        col_ = std::min(col_, kCols);
        LineFeed();
        break;
      case 13:
        col_ = 1;
        break;
      case 28:
        col_ = std::min(col_ + 1, kCols);
        break;
      case 29:
        // Past the last column (waiting to wrap) one step left is the last column.
        col_ = col_ > kCols ? kCols : std::max(col_ - 1, 1);
        break;
      case 30:
        row_ = std::max(row_ - 1, 1);
        break;
      case 31:
        row_ = std::min(row_ + 1, kRows);
        break;
      default:
        PutGlyph(static_cast<std::uint8_t>(c));
    }
  }
}

void ScreenBuffer::PrintGlyphs(std::string_view text) {
  // What fits on the cursor's row goes straight into its cells.
  if (col_ <= kCols) {
    // From column 78 of 80, three cells fit; the fourth byte goes to PutGlyph, which wraps.
    const std::size_t fits = std::min<std::size_t>(text.size(), kCols - col_ + 1);
    Cell* cell = &cells_[Index(row_, col_)];
    for (std::size_t i = 0; i < fits; ++i)
      cell[i] = Cell{static_cast<std::uint8_t>(text[i]), attr_};
    col_ += static_cast<int>(fits);
    text.remove_prefix(fits);
  }
  for (char c : text)
    PutGlyph(static_cast<std::uint8_t>(c));
}

std::string ScreenBuffer::RowText(int row) const {
  std::string text(kCols, ' ');
  for (int c = 1; c <= kCols; ++c)
    text[c - 1] = static_cast<char>(At(row, c).ch);
  return text;
}

}  // namespace korva
