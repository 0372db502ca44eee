/*
 * Draws message boxes and reads characters and attributes back from the screen, and measures waits
 * on the platform's virtual clock. The tests share the fixture's k_ and platform_, except for the
 * table of fatal errors: there each case builds its own, because the call ends in a thrown
 * ProgramEnd with the clock moved on and the screen cleared.
 */
#include "screen/message_box.h"

#include "platform/program_end.h"
#include "screen/colors.h"
#include "support/screen_fixture.h"

namespace korva {
namespace {

class MessageBoxTest : public testing::ScreenTest {};

TEST_F(MessageBoxTest, HeightFollowsTheLineCount) {
  struct Case {
    int lines, bottom;
  };
  // bottom is the last inner row, 11 plus the line count; a negative count or one above 8 is drawn
  // as 8. With 4 lines the inside ends at row 15, the border is row 16, the shadow row 17, and the
  // old background shows again at row 18.
  const Case cases[] = {{0, 11}, {1, 12}, {4, 15}, {7, 18}, {8, 19}, {-1, 19}, {100, 19}};
  for (const Case& c : cases) {
    // The box of the case before left 0x70 as the attribute, so 0x17 is set again before the
    // screen is wiped.
    k_.screen.SetAttribute(0x17);
    k_.screen.Clear();
    ShowMessageBox(k_, "", c.lines);
    EXPECT_EQ(Text(10, 22, 38), "\xd5" + std::string(36, '\xcd') + "\xb8") << c.lines;
    EXPECT_EQ(Text(c.bottom + 1, 22, 1), "\xd4") << c.lines;
    EXPECT_EQ(Text(c.bottom, 22, 1), "\xb3") << c.lines;
    EXPECT_EQ(Attr(c.bottom + 2, 20), 0x08) << c.lines;
    EXPECT_EQ(Attr(c.bottom + 3, 20), 0x17) << c.lines;
    EXPECT_EQ(k_.screen.Attribute(), 0x70);
    EXPECT_FALSE(k_.screen.CursorVisible());
  }
}

TEST_F(MessageBoxTest, WarningAndReminderTitlesAreRed) {
  struct Case {
    const char* title;
    std::uint8_t attr;
  };
  // The blanks belong to the match: "Warning !!" without them keeps 0x70.
  const Case cases[] = {{" Warning !! ", 0x74},
                        {" Reminder ", 0x74},
                        {" Telvixnet(tm) Info. ", 0x70},
                        {"Warning !!", 0x70}};
  for (const Case& c : cases) {
    ShowMessageBox(k_, c.title, 1);
    EXPECT_EQ(Text(10, 24, static_cast<int>(std::string(c.title).size())), c.title);
    EXPECT_EQ(Attr(10, 24), c.attr) << c.title;
    EXPECT_EQ(Attr(10, 23), 0x70) << "the bracket is in the frame colours";
  }
}

TEST_F(MessageBoxTest, WaitForKeyTakesOneKey) {
  platform_.Keys({kKeyUp, 'a'});
  WaitForKey(k_);
  EXPECT_EQ(platform_.ReadKeyNoWait(), 'a');
}

TEST_F(MessageBoxTest, TimedPauseLeavesTheKey) {
  // The pause puts 'q' at 5 seconds, which ends the first wait there; with the key read, the
  // second runs its full 60 seconds, to 65.
  platform_.Pause(5'000);
  platform_.Keys({'q'});
  TimedPause(k_, 60);
  EXPECT_EQ(platform_.MonotonicMs(), 5'000);
  EXPECT_EQ(platform_.ReadKeyNoWait(), 'q');
  TimedPause(k_, 60);
  EXPECT_EQ(platform_.MonotonicMs(), 65'000);
}

TEST_F(MessageBoxTest, FatalErrorShowsItsTextsAndEndsTheProgramAfterSixtySeconds) {
  struct Case {
    std::string first;
    int column;
  };
  // "ERROR:" counts in the centring: 27 characters start at 40 - 13 = 27, and 7 or 6 characters at
  // 40 - 3 = 37.
  const Case cases[] = {{" Incorrect Log File  ", 27}, {"X", 37}, {"", 37}};
  for (const Case& c : cases) {
    VirtualPlatform platform(board_.path());
    Korva k(platform);
    ScreenBuffer seen;
    // The screen is blank again when ProgramEnd arrives, so the box has to be copied while the
    // wait still runs.
    platform.Timer().Arm(0, 59'000, [&] { seen = k.screen; });  // a look just before the end
    try {
      ShowFatalError(k, c.first, " Version. Exiting To System. ");
      FAIL() << "ShowFatalError returned";
    } catch (const ProgramEnd& end) {
      EXPECT_NE(end.status(), 0);
      EXPECT_NE(end.message().find("Version. Exiting To System."), std::string::npos);
    }
    EXPECT_EQ(platform.MonotonicMs(), 60'000);
    auto text = [&](int row, int col, int n) { return seen.RowText(row).substr(col - 1, n); };
    EXPECT_EQ(text(12, c.column, 6 + static_cast<int>(c.first.size())), "ERROR:" + c.first);
    EXPECT_EQ(text(13, 27, 29), " Version. Exiting To System. ");
    EXPECT_EQ(text(14, 28, 25), " Hit Any Key To Continue ");
    EXPECT_EQ(text(16, 22, 1), "\xd4") << "inside rows 11 to 15";
    EXPECT_EQ(platform.Tones(), (std::vector<RecordedTone>{{37, 4}}));
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(k.screen.RowText(row), std::string(80, ' '));
      EXPECT_EQ(k.screen.At(row, 40).attr, 0x07);
    }
  }
}

TEST_F(MessageBoxTest, AKeyEndsTheFatalErrorAtOnceAndIsNotTaken) {
  platform_.Keys({'z'});
  EXPECT_THROW(ShowFatalError(k_, "X", "Y"), ProgramEnd);
  EXPECT_EQ(platform_.MonotonicMs(), 0);
  EXPECT_EQ(platform_.ReadKeyNoWait(), 'z');
}

}  // namespace
}  // namespace korva
