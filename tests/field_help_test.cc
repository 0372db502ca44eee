/*
 * Draws the help box on a screen cleared to one known attribute, so any cell it should not touch
 * can be recognised. Text, frame, shadow and the state left behind are checked, and a second
 * drawing must give the same text on every row.
 */
#include "bulk/field_help.h"

#include "support/screen_fixture.h"

namespace korva {
namespace {

class FieldHelpTest : public testing::ScreenTest {};

TEST_F(FieldHelpTest, TheBoxAndItsTexts) {
  k_.screen.SetAttribute(0x17);
  k_.screen.Clear();
  ShowFieldHelp(k_);
  ScreenBuffer once = k_.screen;
  ShowFieldHelp(k_);
  // The literals are split because a hex escape takes in every hex digit that follows it.
  const char* const inside[14] = {
      "  Access Levels: ",
      "     (0\x1a"
      "1440)    ",
      "     0=Lock Out  ",
      "    60=1 Hour    ",
      "  1440=24 Hours  ",
      " Security Levels:",
      "     (0\x1a"
      "999)     ",
      "   1\x1a"
      "899=Normal  ",
      "900\x1a"
      "994=RatioFree",
      "  995=Vis.SysOp  ",
      "  996=Pref.User  ",
      "  997=SuperUser  ",
      "  998=Co-SysOp   ",
      "  999=SysOp      ",
  };
  for (int row = 6; row <= 19; ++row) {
    EXPECT_EQ(Text(row, 4, 17), inside[row - 6]) << "row " << row;
    EXPECT_EQ(Text(row, 3, 1), "\xb3");
    EXPECT_EQ(Text(row, 21, 1), "\xb3");
    EXPECT_EQ(Attr(row, 1), 0x08) << "shadow";
    EXPECT_EQ(Attr(row, 22), 0x17) << "the right of the screen is untouched";
  }
  EXPECT_EQ(Text(5, 3, 19), "\xd5[ Field Help ]\xcd\xcd\xcd\xb8");
  EXPECT_EQ(Text(20, 3, 19), "\xd4" + std::string(17, '\xcd') + "\xbe");
  // The shadow is the box moved two columns left and one row down: columns 3 to 21 become 1 to 19.
  EXPECT_EQ(Attr(21, 1), 0x08);
  EXPECT_EQ(Attr(21, 19), 0x08);
  EXPECT_EQ(Attr(21, 20), 0x17);
  EXPECT_EQ(k_.screen.Attribute(), 0x70);
  EXPECT_FALSE(k_.screen.CursorVisible());
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(k_.screen.RowText(row), once.RowText(row));
}

}  // namespace
}  // namespace korva
