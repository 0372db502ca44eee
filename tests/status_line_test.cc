/*
 * Checks the wording of dates and times and the status line that shows them on row 1. Two tables
 * compare DateText and TimeText with fixed strings; the screen tests then draw the line directly
 * and through the minute timer, and look at what drawing leaves behind in the cursor and the
 * colours.
 */
#include "screen/status_line.h"

#include "screen/colors.h"
#include "screen/date_time_text.h"
#include "screen/input_field.h"
#include "support/screen_fixture.h"

namespace korva {
namespace {

// The month is set flush right in six characters, so the day starts in the same column after May
// as after Sept., and it loses its leading zero. Month numbers outside 1 to 12, here 13 and 00,
// come out as Dec.
TEST(DateTextTest, MonthNameDayAndYear) {
  struct Case {
    const char* date;
    const char* text;
  };
  const Case cases[] = {
      {"01-05-1993", "  Jan. 5, 1993"},  {"09-15-1993", " Sept. 15, 1993"},
      {"05-01-2026", "   May 1, 2026"},  {"06-09-2026", "  June 9, 2026"},
      {"07-10-2026", "  July 10, 2026"}, {"12-31-1999", "  Dec. 31, 1999"},
      {"02-29-2000", "  Feb. 29, 2000"}, {"13-01-2026", "  Dec. 1, 2026"},
      {"00-20-2026", "  Dec. 20, 2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateText(c.date), c.text) << c.date;
}

// The extra blank brings 9:30 am to the eight characters of 10:15 am; afternoon hours below ten go
// without it and stay at seven.
TEST(TimeTextTest, TwelveHourFormWithTheBlankAfterMorningHoursBelowTen) {
  struct Case {
    const char* time;
    const char* text;
  };
  const Case cases[] = {
      {"00:05:00", "12:05 am "}, {"00:00:00", "12:00 am "}, {"09:30:00", "9:30 am "},
      {"09:07:00", "9:07 am "},  {"10:15:00", "10:15 am"},  {"11:59:59", "11:59 am"},
      {"12:00:00", "12:00 pm"},  {"13:45:00", "1:45 pm"},   {"21:07:00", "9:07 pm"},
      {"23:59:59", "11:59 pm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimeText(c.time), c.text) << c.time;
}

class StatusLineTest : public testing::ScreenTest {};

TEST_F(StatusLineTest, RowOneIsBlackOnGreyWithDateVersionAndTime) {
  struct Case {
    LocalTime now;
    const char* row;
  };
  const Case cases[] = {
      {{2026, 12, 9, 21, 7, 0},
       "  Dec. 9, 2026                KORVA(tm) Version 1.81                   9:07 pm"},
      {{2026, 12, 10, 9, 7, 0},
       "  Dec. 10, 2026                KORVA(tm) Version 1.81                  9:07 am"},
      {{2026, 9, 15, 0, 0, 0},
       " Sept. 15, 2026                KORVA(tm) Version 1.81                  12:00 am"},
  };
  for (const Case& c : cases) {
    platform_.SetNow(c.now);
    // A colour and a cursor position unlike the line's own: the cursor must come back to 7, 9, but
    // the colour must not.
    k_.screen.SetAttribute(0x4e);
    k_.screen.Locate(7, 9);
    DrawStatusLine(k_);
    std::string expected = c.row;
    expected.resize(80, ' ');
    EXPECT_EQ(k_.screen.RowText(1), expected);
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(Attr(1, col), 0x70) << col;
    EXPECT_EQ(k_.screen.CursorRow(), 7);
    EXPECT_EQ(k_.screen.CursorCol(), 9);
    EXPECT_EQ(k_.screen.Attribute(), PackAttribute(7, 1)) << "the normal colours are left set";
  }
}

TEST_F(StatusLineTest, TheMinuteEventRedrawsRowOneWhileAPromptWaits) {
  platform_.SetNow({2026, 12, 22, 9, 30, 0});
  ArmStatusLineTimer(k_);
  DrawStatusLine(k_);
  EXPECT_EQ(Text(1, 72, 8), "9:30 am ");
  k_.screen.SetAttribute(0x70);
  k_.screen.Locate(12, 40);
  platform_.Keys({'a'});
  // The pause is 125 seconds, which takes the clock from 9:30:00 to 9:32:05 between the two
  // letters, past two minute marks.
  platform_.Pause(125'000);
  platform_.Keys({'b', kKeyEnter});
  std::string text;
  bool escaped = false;
  InputField(k_, false, escaped, 5, kFieldFill, text);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(Text(1, 72, 8), "9:32 am ") << "redrawn at each minute of the wait";
  EXPECT_EQ(Text(12, 40, 3), "ab\xb0") << "the field stayed where it was";
  // A direct DrawStatusLine leaves the normal colours set, so a redraw during the wait has to put
  // the prompt's own back before b is typed.
  EXPECT_EQ(Attr(12, 41), 0x70) << "the typed text kept the prompt's colours";
  EXPECT_EQ(k_.screen.CursorRow(), 12);
  EXPECT_EQ(k_.screen.CursorCol(), 42);
}

}  // namespace
}  // namespace korva
