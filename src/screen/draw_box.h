// Framed boxes drawn straight into the screen's cells: border styles, growth from the centre,
// titles and shadows.
#pragma once

#include <string>
#include <vector>

#include "data/korva.h"

namespace korva {

// The inside of a box, 1-based and inclusive.
struct BoxRect {
  int top, left, bottom, right;
  bool operator==(const BoxRect&) const = default;
};

// The rectangles a box growing from its centre is drawn as, in order; the last is the box.
std::vector<BoxRect> BoxGrowthSteps(const BoxRect& inside);

// Draws a box around the inside rectangle top..bottom, left..right. border_style 0..4 (other
// values as 0); grow -1 grows from the centre; shadow_mode 0 none, -1 black, -2 dark grey,
// positive: light-shade characters in that attribute; title_color -1 leaves the title in the
// frame colours. page and fast have no effect here (one page, no retrace). Hides the cursor and
// leaves the current colours alone.
void DrawBox(Korva& k, int top, int left, int bottom, int right, int border_style, int frame_fg,
             int frame_bg, int grow, int shadow_mode, int title_color, const std::string& title,
             int page, int fast);

}  // namespace korva
