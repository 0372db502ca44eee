// The first screen of a run, cell by cell: status line, record, legend and the title box.
#include <gtest/gtest.h>

#include "screen/colors.h"
#include "screen/legends.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RunUntilDone;
using testing::ScratchBoard;

// Plays one run with a fixed clock and the given keys, and returns a copy of every screen
// presented, oldest first. The clock is what makes the date and time on the status line
// predictable.
std::vector<ScreenBuffer> RunAndLook(ScratchBoard& board, std::initializer_list<KeyCode> keys) {
  VirtualPlatform platform(board.path());
  platform.SetNow({2026, 12, 22, 9, 30, 0});
  std::vector<ScreenBuffer> seen;
  // Each screen is copied as it arrives, so an earlier one can still be examined after later
  // drawing. The callback has to be in place before the run starts, or the first screen is missed.
  platform.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  platform.Keys(keys);
  // No result means the keys ran out while the program was still waiting, so the last screen
  // collected is not one left by an exit.
  EXPECT_FALSE(RunUntilDone(platform).has_value());
  return seen;
}

TEST(FirstScreenTest, StatusLineRecordLegendAndTitleBox) {
  ScratchBoard board;
  board.WriteUserLog({MakeUser("JOHN", "DOE", 1440, 999), MakeUser("MARY", "ROE")});
  std::vector<ScreenBuffer> seen = RunAndLook(board, {'x'});
  // Stops here with fewer than two screens: the checks need one with the box open and another
  // after the key closed it.
  ASSERT_GE(seen.size(), 2u);
  const ScreenBuffer& first = seen.front();
  // Corner, 78 double lines and corner in the DOS box-drawing characters make exactly 80 columns.
  const std::string kLegendTop = "\xd5" + std::string(78, '\xcd') + "\xb8";
  const std::string kLegendBottom = "\xd4" + std::string(78, '\xcd') + "\xbe";
  // Label pieces such as "Numb" are what the box, starting at column 22, leaves visible of the
  // record beneath.
  const std::string rows[25] = {
      "  Dec. 22, 2026                KORVA(tm) Version 1.81                  9:30 am",
      "",
      "",
      "  User Record # 1 of 2",
      "",
      "                             First Name :  JOHN",
      "                              Last Name :  DOE",
      "                          User Password :  SECRET",
      "                           Calling From :  Dayton, OH",
      "                     "
      "\xd5\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
      "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xb8",
      "                     \xb3       KORVA(tm) Version 1.81       \xb3",
      "               Number\xb3   The sysop's keeper of USER.LOG   \xb3",
      "                 Numb\xb3         Free for every board       \xb3",
      "                     \xb3    (c) The KORVA developers        \xb3",
      "                     \xb3         Use it, share it.          \xb3",
      "               Total \xb3      Hit Any Key To Continue.      \xb3",
      "                     "
      "\xd4\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"
      "\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbe",
      "                               Comments :",
      "",
      "",
      "",
      kLegendTop,
      "\xb3 Esc = Exit  PgDn,BackSpace or \x19 = Prev  PgUp,Enter or \x18 = Next  A or + = Add "
      "\xb3",
      "\xb3 Search: \x1b = Backward \x1a = Forward  Tab = Tag  Shift+Tab = Untag  Space = More "
      "\xb3",
      kLegendBottom,
  };
  for (int r = 1; r <= 25; ++r) {
    std::string expected = rows[r - 1];
    // Rows are written without trailing blanks, so they are padded to the full width that RowText
    // returns.
    expected.resize(80, ' ');
    EXPECT_EQ(first.RowText(r), expected) << "row " << r;
  }
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      std::uint8_t attr = PackAttribute(7, 1);                    // the record, normal colours
      if (r == 1 || r >= 22) attr = 0x70;                         // status line and legend
      if (r >= 10 && r <= 17 && c >= 22 && c <= 59) attr = 0x70;  // the title box
      // The shadow is the box moved two columns left and one row down: columns 22 to 59 become 20
      // to 57, and row 17 becomes 18. It changes only colours; "Comments :" on row 18 stays
      // readable in it.
      if ((r >= 11 && r <= 17 && (c == 20 || c == 21)) || (r == 18 && c >= 20 && c <= 57)) {
        attr = 0x08;  // its shadow
      }
      // An assertion, so one misplaced area gives one failure and not up to 2000.
      ASSERT_EQ(first.At(r, c).attr, attr) << "row " << r << " column " << c;
    }
  }
  EXPECT_FALSE(first.CursorVisible());

  // The key closed the box and did nothing else: the record screen is whole again.
  const ScreenBuffer& after = seen.back();
  // Rows 10 and 17 lay under the box's top and bottom edges, so their text shows that the covered
  // cells came back.
  EXPECT_EQ(after.RowText(10).substr(0, 47), "                           Access Level :  1440");
  EXPECT_EQ(after.RowText(17).substr(0, 48), "                             User Level :  SysOp");
  // Column 44 is the S of "SysOp", brighter than the 7 on 1 expected of the record cells on the
  // first screen.
  EXPECT_EQ(after.At(17, 44).attr, PackAttribute(15, 1));
  EXPECT_EQ(after.RowText(4).substr(0, 22), "  User Record # 1 of 2");
}

TEST(LegendTest, TheCommandLegendReplacesTheBrowseLegendWhole) {
  ScratchBoard board;
  board.WriteUserLog({MakeUser("A", "B")});
  VirtualPlatform platform(board.path());
  Korva k(platform);
  // The browse legend goes first so that anything the command legend fails to overwrite shows up
  // in the full-row comparisons.
  ShowBrowseLegend(k);
  ShowCommandLegend(k);
  const ScreenBuffer& s = k.screen;
  EXPECT_EQ(
      s.RowText(23),
      "\xb3  Esc = Exit  D or \\ = Drop To DOS  S = Step  E or Ins = Edit  * = Print Log  \xb3");
  EXPECT_EQ(
      s.RowText(24),
      "\xb3 Home = First  End = Last  Del = Del Enter = Next  BckSpc = Prev Space = More \xb3");
  for (int r = 22; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(s.At(r, c).attr, 0x70) << r << "," << c;
  }
  // The legend's colours must not stay current, or whatever is printed next would take them.
  EXPECT_EQ(s.Attribute(), PackAttribute(7, 1));
}

}  // namespace
}  // namespace korva
