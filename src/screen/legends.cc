/*
 * Draws the two-line key legends and the title box from fixed texts. Both legends pass through one
 * helper with the same rectangle, so either covers the other. Each display ends with the normal
 * colours set again.
 */
#include "screen/legends.h"

#include <string>
#include <utility>

#include "screen/colors.h"
#include "screen/draw_box.h"
#include "screen/message_box.h"
#include "screen/status_line.h"

namespace korva {
namespace {

// Strings rather than single characters, so that adding one to a literal joins text; a char added
// to a literal would move its pointer instead.
const std::string kUp(1, '\x18');
const std::string kDown(1, '\x19');
const std::string kRight(1, '\x1a');
const std::string kLeft(1, '\x1b');

struct LegendLine {
  int row, col;
  std::string text;
};

void ShowLegend(Korva& k, const LegendLine& first, const LegendLine& second) {
  ScreenBuffer& s = k.screen;
  s.Locate(25, 1);
  // The inside is rows 23 and 24, columns 2 to 79, so the frame takes rows 22 and 25 and columns 1
  // and 80. That leaves no room for a shadow, which would begin in column -1.
  DrawBox(k, 23, 2, 24, 79, 4, 0, 7, -1, 0, 0, "", 0, -1);
  // DrawBox does not touch the current colours, so the frame's black on light grey must be set
  // before the text is printed.
  SetColors(k, 0, 7);
  for (const LegendLine* line : {&first, &second}) {
    s.PrintAt(line->row, line->col, line->text);
  }
  SetNormalColors(k);
}

// Where the notice lines stand in the title box.
constexpr std::pair<int, int> kNoticePlaces[4] = {{12, 23}, {13, 32}, {14, 27}, {15, 32}};

}  // namespace

const char* const kNoticeLines[4] = {
    "   The sysop's keeper of USER.LOG",
    "Free for every board",
    "(c) The KORVA developers",
    "Use it, share it.",
};

void ShowBrowseLegend(Korva& k) {
  ShowLegend(k,
             {23, 2,
              " Esc = Exit  PgDn,BackSpace or " + kDown + " = Prev  PgUp,Enter or " + kUp +
                  " = Next  A or + = Add"},
             {24, 3,
              "Search: " + kLeft + " = Backward " + kRight +
                  " = Forward  Tab = Tag  Shift+Tab = Untag  Space = More"});
}

void ShowCommandLegend(Korva& k) {
  ShowLegend(
      k, {23, 2, "  Esc = Exit  D or \\ = Drop To DOS  S = Step  E or Ins = Edit  * = Print Log "},
      {24, 2, " Home = First  End = Last  Del = Del Enter = Next  BckSpc = Prev Space = More"});
}

void ShowTitleBox(Korva& k) {
  ScreenBuffer& s = k.screen;
  ShowMessageBox(k, "", 5);
  s.PrintAt(11, 30, std::string(kVersionLine) + "\r\n");
  // One index picks both the place and the text, so the two tables must stay in step. The lines
  // fill rows 12 to 15, between the version line and the prompt.
  for (int i = 0; i < 4; ++i) {
    s.PrintAt(kNoticePlaces[i].first, kNoticePlaces[i].second,
              std::string(kNoticeLines[i]) + "\r\n");
  }
  s.PrintAt(16, 28, " Hit Any Key To Continue. \r\n");
  SetNormalColors(k);
  TimedPause(k, 120);
}

}  // namespace korva
