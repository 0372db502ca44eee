/*
 * Carries out commands that leave the record screen for a while or change its legend, then draws
 * again what they covered. BrowseLegendShown records which legend is on screen, so code that draws
 * a legend has to set it as well.
 */
#include "app/loop_commands.h"

#include "data/file_operations.h"
#include "records/show_record.h"
#include "screen/colors.h"
#include "screen/legends.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"
#include "screen/status_line.h"

namespace korva {

void SwitchLegend(Korva& k) {
  if (k.BrowseLegendShown) {
    ShowCommandLegend(k);
  } else {
    ShowBrowseLegend(k);
  }
  k.BrowseLegendShown = !k.BrowseLegendShown;
}

void ShowInfoBox(Korva& k) {
  ScreenBuffer& s = k.screen;
  ShowMessageBox(k, " Telvixnet(tm) Info. ", 1);
  // The version comes from the record buffer as it stands; nothing is read from the log for it.
  s.PrintAt(11, 28, " User Log File Version #" + NumericPrint(k.UserRecord.LogVersion()));
  s.PrintAt(12, 26, "    Hit Any Key To Continue   ");
  TimedPause(k, 60);
  WaitForKey(k);
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
}

void RunExternalTool(Korva& k) {
  constexpr char kTool[] = "DELVRAN.EXE";
  // A file that this machine cannot run (no execute bit, a DOS program) counts as none.
  if (!FileExists(k, kTool) || !k.platform.Files().IsRunnable(kTool)) return;
  k.screen.Clear();
  k.platform.RunBoardProgram(kTool);
  k.log.FollowReplacement();  // the program may have packed the log into a new file
  k.screen.Clear();
  DrawStatusLine(k);
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
  ShowBrowseLegend(k);
  k.BrowseLegendShown = true;
}

void DropToDos(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount,
               bool& BrowseLegendShown) {
  ScreenBuffer& s = k.screen;
  // Written and synced before the close, so that programs started from the shell find the record's
  // current contents in the file.
  k.log.WriteRecord(CurrentRecord, k.UserRecord);
  k.log.Sync();
  k.log.Close();
  SetColors(k, 7, 0);
  s.Clear();
  s.Print("Type ");
  SetColors(k, 15, 0);
  s.Print("EXIT");
  SetColors(k, 7, 0);
  s.Print(" to return to KORVA(tm)");
  k.platform.RunShell("Type EXIT to return to KORVA(tm)");
  SetNormalColors(k);
  s.Clear();
  // The log must be open again before ShowRecord below, which reads the record from it.
  k.log.Open();
  s.Locate(1, 1);
  if (BrowseLegendShown) {
    ShowCommandLegend(k);
  } else {
    ShowBrowseLegend(k);
  }
  BrowseLegendShown = !BrowseLegendShown;
  DrawStatusLine(k);
  ShowRecord(k, CurrentRecord, RecordCount);
}

}  // namespace korva
