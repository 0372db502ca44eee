/*
 * Shows one record after another with a pause between, once the operator has confirmed and given
 * the pause. CurrentRecord is moved on before each display, so the starting record is not shown
 * again, and the loop itself has no end but Esc.
 */
#include "bulk/step_through_records.h"

#include <cmath>

#include "data/text.h"
#include "records/show_record.h"
#include "screen/colors.h"
#include "screen/input_field.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"

namespace korva {

void StepThroughRecords(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount) {
  ScreenBuffer& s = k.screen;
  bool escaped = false;
  ShowMessageBox(k, "", 1);
  s.PrintAt(11, 25, " Step Through Records (y/N)? ");
  std::string answer = "N";
  InputField(k, false, escaped, 2, kFieldFill, answer, true);
  answer = UpperCased(answer);
  if (answer != "Y") {
    ShowRecord(k, CurrentRecord, RecordCount);
    return;
  }
  s.PrintAt(12, 25, "Number Of Seconds To Pause:  ");
  s.Locate(12, 53);
  std::string pause_text = "2";
  InputField(k, false, escaped, 4, kFieldFill, pause_text);
  const double v = NumberValue(pause_text);
  // The limits are tested before rounding, so 0.9 and 120.4 both give 2. Halves go to the even
  // number by default: 2.5 gives 2, 3.5 gives 4.
  const int pause = v < 1 || v > 120 ? 2 : static_cast<int>(std::nearbyint(v));

  auto mark = [&](const char* text) {
    SetNormalColors(k);
    ShowRecordNumbers(k, CurrentRecord, RecordCount);
    SetColors(k, k.ColorScheme.HighlightForeground, k.ColorScheme.Background);
    s.Print(text);
  };
  while (k.platform.ReadKeyNoWait() != kKeyEsc) {
    ++CurrentRecord;
    ShowRecord(k, CurrentRecord, RecordCount);
    mark("- Stepping (Esc to Quit)");
    TimedPause(k, pause);
  }
  // The trailing blanks wipe out the longer stepping text.
  mark("- Stopped                     ");
  SetNormalColors(k);
}

}  // namespace korva
