/*
 * Draws a fixed box of level ranges from a table of texts and their screen positions.
 */
#include "bulk/field_help.h"

#include <string>

#include "screen/colors.h"
#include "screen/draw_box.h"

namespace korva {
namespace {

// Row and column are screen positions, not offsets in the box. Texts in the table are split after
// \x1a because a hex escape also takes in the hex digits that follow it, such as those of 1440.
struct HelpLine {
  int row, col;
  const char* text;
};

// "\x1a" is the right arrow.
constexpr HelpLine kHelp[] = {
    {6, 5, " Access Levels:"},
    {7, 7,
     "  (0\x1a"
     "1440)"},
    {8, 6, "   0=Lock Out"},
    {9, 8, "60=1 Hour"},
    {10, 6, "1440=24 Hours"},
    {11, 5, "Security Levels:"},
    {12, 5,
     "    (0\x1a"
     "999)"},
    {13, 5,
     "  1\x1a"
     "899=Normal"},
    {14, 4,
     "900\x1a"
     "994=RatioFree"},
    {15, 6, "995=Vis.SysOp"},
    {16, 6, "996=Pref.User"},
    {17, 6, "997=SuperUser"},
    {18, 6, "998=Co-SysOp"},
    {19, 6, "999=SysOp "},
};

}  // namespace

void ShowFieldHelp(Korva& k) {
  // The box goes first, since the texts are printed over its area.
  DrawBox(k, 6, 4, 19, 20, 4, 0, 7, -1, -2, 0, " Field Help ", 0, -1);
  SetColors(k, 0, 7);
  for (const HelpLine& line : kHelp) {
    k.screen.PrintAt(line.row, line.col, line.text);
  }
}

}  // namespace korva
