/*
 * Checks the box drawing on the characters and attributes left in the screen buffer. The
 * coordinates given to DrawBox are the inside of the box, and the frame is drawn one cell outside
 * them. The tests cover the attribute byte, the rectangles a growing box passes through, the
 * title, the border styles and the shadow, and that the caller's colours and cursor position come
 * back unchanged.
 */
#include "screen/draw_box.h"

#include "screen/colors.h"
#include "support/screen_fixture.h"

namespace korva {
namespace {

TEST(PackAttributeTest, PacksForegroundBackgroundAndBlink) {
  struct Case {
    int fg, bg, attr;
  };
  // The background sits in bits 4 to 6, and a foreground of 16 or more sets the blink bit: 20 is
  // 16 + 4, so on background 1 it gives 0x80 + 0x10 + 0x04 = 0x94.
  const Case cases[] = {{7, 1, 0x17},  {0, 7, 0x70},  {8, 0, 0x08},  {4, 7, 0x74},
                        {20, 1, 0x94}, {15, 1, 0x1f}, {31, 7, 0xff}, {0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PackAttribute(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

TEST(BoxGrowthStepsTest, GrowsThreeColumnsAndOneRowPerSide) {
  std::vector<BoxRect> steps = BoxGrowthSteps({11, 23, 13, 58});
  // The left edge goes 38, 35, 32, 29, 26, 23, which makes six steps, while the right edge goes
  // from 43 to 58. The three rows are at full height from the first step.
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0], (BoxRect{11, 38, 13, 43}));
  EXPECT_EQ(steps[4], (BoxRect{11, 26, 13, 55}));
  EXPECT_EQ(steps.back(), (BoxRect{11, 23, 13, 58}));
  // Wide and short: the width goes on growing after the height is reached.
  steps = BoxGrowthSteps({23, 2, 24, 79});
  EXPECT_EQ(steps.size(), 13u);
  EXPECT_EQ(steps[0], (BoxRect{23, 38, 24, 43}));
  // Tall and narrow: the height goes on after the width.
  steps = BoxGrowthSteps({11, 40, 19, 41});
  EXPECT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0], (BoxRect{14, 40, 16, 41}));
}

class DrawBoxTest : public testing::ScreenTest {};

TEST_F(DrawBoxTest, TheWarningBox) {
  k_.screen.SetAttribute(0x1e);
  k_.screen.Clear();
  k_.screen.Locate(5, 7);
  // Rows 11 to 13 and columns 23 to 58 are the inside, so the frame takes rows 10 to 14 and
  // columns 22 to 59, 38 columns wide.
  DrawBox(k_, 11, 23, 13, 58, 4, 0, 7, -1, -2, 4, " Warning !! ", 0, -1);
  EXPECT_EQ(Text(10, 22, 38), "\xd5[ Warning !! ]" + std::string(22, '\xcd') + "\xb8");
  EXPECT_EQ(Text(14, 22, 38), "\xd4" + std::string(36, '\xcd') + "\xbe");
  for (int row = 11; row <= 13; ++row) {
    EXPECT_EQ(Text(row, 22, 38), "\xb3" + std::string(36, ' ') + "\xb3");
  }
  for (int col = 22; col <= 59; ++col) {
    // Column 22 is the corner and 23 the bracket, so the 12 characters of the title fill 24 to 35;
    // the brackets keep the frame's colours.
    bool title = col >= 24 && col <= 35;
    EXPECT_EQ(Attr(10, col), title ? PackAttribute(4, 7) : 0x70) << col;
  }
  // The shadow changes colours only: dark grey on black, two columns left and a row below.
  for (int row = 9; row <= 16; ++row) {
    for (int col = 18; col <= 60; ++col) {
      bool inside_frame = row >= 10 && row <= 14 && col >= 22 && col <= 59;
      bool shadow = (row >= 11 && row <= 14 && (col == 20 || col == 21)) ||
                    (row == 15 && col >= 20 && col <= 57);
      if (inside_frame) continue;
      EXPECT_EQ(Attr(row, col), shadow ? 0x08 : 0x1e) << row << "," << col;
      EXPECT_EQ(k_.screen.At(row, col).ch, ' ');
    }
  }
  EXPECT_FALSE(k_.screen.CursorVisible());
  EXPECT_EQ(k_.screen.Attribute(), 0x1e) << "the current colours changed";
  EXPECT_EQ(k_.screen.CursorRow(), 5);
  EXPECT_EQ(k_.screen.CursorCol(), 7);
}

TEST_F(DrawBoxTest, ATitleIsShownWholeOrNotAtAll) {
  // The top edge has 36 cells between its corners. With two brackets, 33 characters leave one
  // border cell over; 34 would fill the edge exactly, and the title is then dropped.
  const std::string fits(33, 'T');
  DrawBox(k_, 11, 23, 13, 58, 4, 0, 7, -1, -2, -1, fits, 0, -1);
  EXPECT_EQ(Text(10, 22, 38), "\xd5[" + fits + "]\xcd\xb8");
  EXPECT_EQ(Attr(10, 24), 0x70) << "title colour -1 keeps the frame colours";
  DrawBox(k_, 11, 23, 13, 58, 4, 0, 7, -1, -2, 0, std::string(34, 'T'), 0, -1);
  EXPECT_EQ(Text(10, 22, 38), "\xd5" + std::string(36, '\xcd') + "\xb8");
}

TEST_F(DrawBoxTest, BorderStyles) {
  struct Case {
    int style;
    std::string top, side, bottom;
  };
  // Styles outside 1 to 4 give a blank frame, the same as 0.
  const Case cases[] = {
      {0, "   ", " ", "   "},
      {1, "\xda\xc4\xbf", "\xb3", "\xc0\xc4\xd9"},
      {2, "\xc9\xcd\xbb", "\xba", "\xc8\xcd\xbc"},
      {3, "\xd6\xc4\xb7", "\xba", "\xd3\xc4\xbd"},
      {4, "\xd5\xcd\xb8", "\xb3", "\xd4\xcd\xbe"},
      {9, "   ", " ", "   "},
      {-1, "   ", " ", "   "},
  };
  for (const Case& c : cases) {
    k_.screen.Clear();
    DrawBox(k_, 5, 5, 5, 5, c.style, 0, 7, 0, 0, -1, "", 0, -1);
    EXPECT_EQ(Text(4, 4, 3), c.top) << c.style;
    EXPECT_EQ(Text(5, 4, 1) + Text(5, 6, 1), c.side + c.side) << c.style;
    EXPECT_EQ(Text(6, 4, 3), c.bottom) << c.style;
    EXPECT_EQ(Attr(5, 5), 0x70);
  }
}

TEST_F(DrawBoxTest, ShadowModes) {
  // A positive mode draws light-shade characters in that attribute.
  k_.screen.Clear();
  DrawBox(k_, 11, 23, 12, 30, 1, 0, 7, 0, 0x1b, -1, "", 0, -1);
  for (int row = 11; row <= 13; ++row) {
    EXPECT_EQ(Text(row, 20, 2), "\xb0\xb0") << row;
    EXPECT_EQ(Attr(row, 20), 0x1b);
  }
  // The frame spans columns 22 to 31, and its shadow lies two columns to the left, so the bottom
  // row covers 20 to 29 and column 30 stays blank.
  EXPECT_EQ(Text(14, 20, 10), std::string(10, '\xb0'));
  EXPECT_EQ(Text(14, 30, 1), " ");
  // -1 paints black on black; 0 leaves everything outside the frame alone.
  k_.screen.SetAttribute(0x17);
  k_.screen.Clear();
  DrawBox(k_, 11, 23, 12, 30, 1, 0, 7, 0, -1, -1, "", 0, -1);
  EXPECT_EQ(Attr(12, 20), 0);
  EXPECT_EQ(Attr(14, 27), 0);
  k_.screen.Clear();
  DrawBox(k_, 11, 23, 12, 30, 1, 0, 7, -1, 0, -1, "", 0, -1);
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(Attr(14, col), 0x17) << col;
  EXPECT_EQ(Attr(12, 21), 0x17);
}

}  // namespace
}  // namespace korva
