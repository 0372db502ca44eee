/*
 * Redraws row 1 on request or from a timer, keeping the cursor's place for whatever is being
 * typed.
 */
#include "screen/status_line.h"

#include "screen/colors.h"
#include "screen/date_time_text.h"

namespace korva {

void DrawStatusLine(Korva& k) {
  ScreenBuffer& s = k.screen;
  const int row = s.CursorRow();
  const int col = s.CursorCol();
  const LocalTime now = k.platform.Now();
  SetColors(k, 0, k.ColorScheme.NormalForeground);
  s.PrintAt(1, 1, std::string(80, ' '));
  s.PrintAt(1, 1,
            DateText(DateString(now)) + std::string(16, ' ') + kVersionLine + std::string(26, ' '));
  s.PrintAt(1, 72, TimeText(TimeString(now)));
  SetNormalColors(k);
  s.Locate(row, col);
}

void ArmStatusLineTimer(Korva& k) {
  // The callback holds k by reference, so k must outlive the armed timer.
  k.platform.Timer().Arm(k.platform.MonotonicMs(), 60'000, [&k] {
    // Saved because drawing ends with the normal colours, which may not be those in use when the
    // timer fires.
    const std::uint8_t colors = k.screen.Attribute();
    DrawStatusLine(k);
    k.screen.SetAttribute(colors);
  });
}

}  // namespace korva
