/*
 * Handles a start without a usable USER.LOG. OfferNewLog either creates the log, adds the first
 * user and passes control to BrowseLoop, or ends the run with status 1. CheckLogVersion looks at a
 * log that does exist.
 */
#include "app/new_log.h"

#include "app/browse_loop.h"
#include "data/file_operations.h"
#include "data/text.h"
#include "platform/program_end.h"
#include "records/edit_record.h"
#include "records/show_record.h"
#include "screen/colors.h"
#include "screen/input_field.h"
#include "screen/legends.h"
#include "screen/message_box.h"
#include "screen/status_line.h"

namespace korva {

void OfferNewLog(Korva& k) {
  ScreenBuffer& s = k.screen;
  SetNormalColors(k);
  s.Clear();
  SetColors(k, 0, 7);
  ShowMessageBox(k, " Warning !! ", 2);
  s.PrintAt(11, 27, "Telvixnet USER.LOG file not\r\n");
  s.PrintAt(12, 27, "found in current directory.\r\n");
  s.PrintAt(13, 27, "Create new LOG file (y/N)? N");
  s.Locate(13, 54);
  // The preset N makes no the default; after folding, an answer other than Y declines.
  std::string answer = "N";
  bool escaped = false;
  InputField(k, false, escaped, 2, kFieldFill, answer, true);
  answer = UpperCased(answer);
  if (answer == "Y") {
    // Made here, private and never through a link, then opened as the log.
    if (CreatePrivateFile(k, kUserLogName)) k.log.Create();
    // Position and count 1 serve the screen drawn behind the title box; both go back to 0 before
    // the first user is added.
    k.RecordCount = 1;
    k.CurrentRecord = 1;
    DrawStatusLine(k);
    ShowBrowseLegend(k);
    ShowRecord(k, k.CurrentRecord, k.RecordCount);
    ShowTitleBox(k);
    k.TitleShown = true;
    WaitForKey(k);
    k.CurrentRecord = 0;
    k.RecordCount = 0;
    EditRecord(k, kAddMode, k.CurrentRecord, k.RecordCount, k.EditorCallCount);
    // Without this stamp, CheckLogVersion could refuse the new log at the next start.
    k.UserRecord.SetLogVersion(2);
    k.log.WriteRecord(k.CurrentRecord, k.UserRecord);
    k.log.Sync();
    k.RecordCount = k.log.CountRecords();
    k.log.ReadRecord(k.CurrentRecord, k.UserRecord);
    BrowseLoop(k);
  }
  s.PrintAt(13, 54, "N");
  ShowMessageBox(k, " Warning !! ", 2);
  SetColors(k, 0, 7);
  const char* const lines[] = {"      USER.LOG NOT Found      ", "      Exiting to System.        ",
                               "    Hit Any Key To Continue   "};
  for (int i = 0; i < 3; ++i) {
    s.PrintAt(11 + i, 26, lines[i]);
  }
  TimedPause(k, 60);
  SetColors(k, 7, 0);
  s.Clear();
  WaitForKey(k);
  throw ProgramEnd(1, "korva: there is no USER.LOG here, and none was created");
}

// Tests the record buffer, so record 1 must have been read before the call, as StartUp does.
// Version 1 ends the program, 2 and above pass.
void CheckLogVersion(Korva& k) {
  if (k.UserRecord.LogVersion() < 2) {
    ShowFatalError(k, " Incorrect Log File  ", " Version. Exiting To System. ");
  }
}

}  // namespace korva
