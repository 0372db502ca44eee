/*
 * Draws a box once for each rectangle in a list, so growth is the same drawing repeated over
 * larger rectangles until the final one. The coordinates name the inside: the frame lies one cell
 * outside it, and the shadow falls to the left and below. Each pass writes frame, title and shadow
 * with explicit attributes.
 */
#include "screen/draw_box.h"

#include "screen/colors.h"

namespace korva {
namespace {

struct Border {
  char top_left, top, top_right, side, bottom_left, bottom, bottom_right;
};

constexpr Border kBorders[] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {'\xda', '\xc4', '\xbf', '\xb3', '\xc0', '\xc4', '\xd9'},
    {'\xc9', '\xcd', '\xbb', '\xba', '\xc8', '\xcd', '\xbc'},
    {'\xd6', '\xc4', '\xb7', '\xba', '\xd3', '\xc4', '\xbd'},
    {'\xd5', '\xcd', '\xb8', '\xb3', '\xd4', '\xcd', '\xbe'},
};

constexpr char kLightShade = '\xb0';

}  // namespace

std::vector<BoxRect> BoxGrowthSteps(const BoxRect& inside) {
  // For rows 11 to 15 and columns 23 to 58 the halves are 18 and 2, so the start is row 13 with
  // left 41 and right 40, an empty width. It is moved before it is stored: the first step is rows
  // 12 to 14, columns 38 to 43, and the sixth is the whole box.
  const int half_width = (inside.right - inside.left + 1) / 2;
  const int half_height = (inside.bottom - inside.top + 1) / 2;
  BoxRect at{inside.top + half_height, inside.left + half_width, inside.bottom - half_height,
             inside.right - half_width};
  std::vector<BoxRect> steps;
  do {
    if (inside.left < at.left) {
      at.left -= 3;
      // The clamp matters because the loop ends only when all four edges equal the box; an edge
      // that stepped past its goal would never match.
      if (at.left < inside.left) at.left = inside.left;
    }
    if (inside.right > at.right) {
      at.right += 3;
      if (at.right > inside.right) at.right = inside.right;
    }
    if (inside.top < at.top) --at.top;
    if (inside.bottom > at.bottom) ++at.bottom;
    steps.push_back(at);
  } while (!(at == inside));
  return steps;
}

void DrawBox(Korva& k, int top, int left, int bottom, int right, int border_style, int frame_fg,
             int frame_bg, int grow, int shadow_mode, int title_color, const std::string& title,
             int /*page*/, int /*fast*/) {
  ScreenBuffer& s = k.screen;
  s.SetCursorVisible(false);
  if (border_style < 0 || border_style > 4) border_style = 0;
  const Border& b = kBorders[border_style];
  const BoxRect inside{top, left, bottom, right};
  const std::vector<BoxRect> steps =
      grow == -1 ? BoxGrowthSteps(inside) : std::vector<BoxRect>{inside};
  const std::uint8_t frame = PackAttribute(frame_fg, frame_bg);
  bool title_placed = false;

  for (const BoxRect& r : steps) {
    const int w = r.right - r.left + 1;
    std::string top_line = b.top_left + std::string(w, b.top) + b.top_right;
    const std::string middle = b.side + std::string(w, ' ') + b.side;
    const std::string bottom_line = b.bottom_left + std::string(w, b.bottom) + b.bottom_right;
    // The brackets replace as many border characters as they add, so the line keeps its length.
    // With 36 inside columns a title of up to 33 characters fits; the narrow early steps of a
    // growing box go without it.
    if (!title.empty() && static_cast<int>(title.size()) <= (w + 2) - 5) {
      top_line.replace(1, title.size() + 2, "[" + title + "]");
      title_placed = true;
    }
    s.WriteCells(top_line, r.top - 1, r.left - 1, frame);
    for (int row = r.top; row <= r.bottom; ++row)
      s.WriteCells(middle, row, r.left - 1, frame);
    s.WriteCells(bottom_line, r.bottom + 1, r.left - 1, frame);
    if (title_placed && title_color != -1) {
      // The opening bracket stands in column r.left, so the title text starts one further; the
      // brackets keep the frame colours.
      s.WriteCells(title, r.top - 1, r.left + 1, PackAttribute(title_color, frame_bg));
    }
    if (shadow_mode == -1 || shadow_mode == -2) {
      const std::uint8_t shade = shadow_mode == -1 ? 0 : PackAttribute(8, 0);
      // The shadow starts one row below the frame's top and ends one row below its bottom, which
      // sets it off diagonally. Shade 0 is black on black.
      s.PaintAttributes(r.top, r.left - 3, r.bottom + 1, r.left - 2, shade);
      s.PaintAttributes(r.bottom + 2, r.left - 3, r.bottom + 2, r.right - 1, shade);
    } else if (shadow_mode > 0) {
      const auto shade = static_cast<std::uint8_t>(shadow_mode);
      for (int row = r.top; row <= r.bottom + 1; ++row) {
        s.WriteCells(std::string(2, kLightShade), row, r.left - 3, shade);
      }
      s.WriteCells(std::string(w + 2, kLightShade), r.bottom + 2, r.left - 3, shade);
    }
  }
}

}  // namespace korva
