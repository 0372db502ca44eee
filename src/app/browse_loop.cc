/*
 * Turns keys into operations on the record at CurrentRecord. BrowseLoop brings position and count
 * into range and draws the screen, then alternates between ReadKeyFollowingLog and Dispatch. The
 * operations work on the same state in k, so the position and count one key leaves behind are
 * where the next one starts. Esc leads to Shutdown, whose ProgramEnd exception is caught in
 * RunKorva.
 */
#include "app/browse_loop.h"

#include "app/loop_commands.h"
#include "bulk/search_records.h"
#include "bulk/step_through_records.h"
#include "bulk/tag_for_deletion.h"
#include "data/activity_printer.h"
#include "platform/program_end.h"
#include "print/user_log_listing.h"
#include "records/delete_record.h"
#include "records/edit_record.h"
#include "records/follow_log.h"
#include "records/go_to_record.h"
#include "records/show_record.h"
#include "screen/colors.h"
#include "screen/legends.h"
#include "screen/message_box.h"
#include "screen/status_line.h"
#include "startup/startup_checks.h"

namespace korva {
namespace {

// Makes no range check of its own: PgUp on the last of 12 records hands 13 to ShowRecord, and PgDn
// on record 1 hands it 0.
void MoveTo(Korva& k, RecordNumber record) {
  k.CurrentRecord = record;
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
}

// Waits for a key and takes it; meanwhile the record screen follows the log.
KeyCode ReadKeyFollowingLog(Korva& k) {
  // A false return means that no key is waiting yet, so the log is followed and the wait starts
  // again.
  while (!k.platform.WaitForKeyOrChange())
    FollowLog(k, k.CurrentRecord, k.RecordCount);
  return k.platform.ReadKeyNoWait();
}

KeyCode UpperCased(KeyCode key) {
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// The rows of the key table that write to USER.LOG or run another program.
bool Writes(KeyCode key) {
  // Case matters for some keys: N adds a record while n runs the tool, so those are compared
  // unfolded. A new row in Dispatch that writes or starts a program needs its key here too, or it
  // would run while the safety copies are still being made.
  const KeyCode upper = UpperCased(key);
  return key == kKeyIns || upper == 'E' || key == '+' || key == 'N' || key == 'a' ||
         key == kKeyDel || key == 'n' || key == kKeyTab || key == kKeyShiftTab || upper == 'D' ||
         key == '\\';
}

// Carries out the first row of the key table that matches key; keys of no row do nothing.
void Dispatch(Korva& k, KeyCode key) {
  const KeyCode upper = UpperCased(key);
  if (Writes(key)) WaitForSafetyCopies(k);
  if (key == kKeyPgUp || key == kKeyUp || key == kKeyEnter) {  // 1: next
    MoveTo(k, k.CurrentRecord + 1);
  } else if (key == kKeyPgDn || key == kKeyDown) {  // 2: previous
    MoveTo(k, k.CurrentRecord - 1);
  } else if (key == kKeyHome) {  // 3
    MoveTo(k, 1);
  } else if (key == kKeyIns || upper == 'E') {  // 4: edit
    EditRecord(k, kEditMode, k.CurrentRecord, k.RecordCount, k.EditorCallCount);
  } else if (key == '+' || key == 'N' || key == 'a') {  // 5: add
    // Counted afresh from the file, because BrowseLoop raises RecordCount to 1 for an empty log: 0
    // records give position 1 here, where RecordCount + 1 would give 2.
    k.CurrentRecord = k.log.CountRecords() + 1;
    EditRecord(k, kAddMode, k.CurrentRecord, k.RecordCount, k.EditorCallCount);
  } else if (key == kKeyDel) {  // 6
    DeleteOrUndelete(k, k.RecordCount, k.CurrentRecord);
    SetNormalColors(k);
  } else if (key == 'n') {  // 7
    RunExternalTool(k);
  } else if (key == kKeyTab) {  // 8
    TagForDeletion(k, k.RecordCount, k.CurrentRecord);
  } else if (key == kKeyShiftTab) {  // 9
    UntagAll(k, k.RecordCount, k.CurrentRecord);
  } else if (key == kKeyLeft || key == kKeyRight) {  // 10
    SearchRecords(k, key, k.RecordCount, k.CurrentRecord);
  } else if (key == '*' || key == Extended(42)) {  // 11
    PrintUserLog(k, false, k.PrintDestination, k.RecordCount, k.CurrentRecord);
    ShowRecord(k, k.CurrentRecord, k.RecordCount);
  } else if (upper == 'S' || key == Extended(57) || key == Extended(56)) {  // 12
    StepThroughRecords(k, k.CurrentRecord, k.RecordCount);
  } else if (key == kKeyBackSpace) {  // 13: previous
    MoveTo(k, k.CurrentRecord - 1);
  } else if (key == ' ') {  // 14
    SwitchLegend(k);
  } else if (key == kKeyEnd) {  // 15
    MoveTo(k, k.RecordCount);
  } else if (upper == 'V') {  // 16
    ShowInfoBox(k);
  } else if (upper == 'D' || key == '\\') {  // 17
    DropToDos(k, k.CurrentRecord, k.RecordCount, k.BrowseLegendShown);
  } else if (upper == 'G') {  // 18
    GoToRecord(k, k.CurrentRecord, k.RecordCount);
  }
}

}  // namespace

void BrowseLoop(Korva& k) {
  // A position past the end goes to the first record, one below 1 to the last. With an empty log,
  // position 1 is above count 0 and stays 1; the count is then raised to 1 to match.
  if (k.CurrentRecord > k.RecordCount) {
    k.CurrentRecord = 1;
  } else if (k.CurrentRecord < 1) {
    k.CurrentRecord = k.RecordCount;
  }
  if (k.RecordCount < 1) k.RecordCount = 1;
  k.platform.WatchForChanges(kUserLogName);
  k.screen.Clear();
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
  DrawStatusLine(k);
  ShowBrowseLegend(k);
  // OfferNewLog sets TitleShown after showing the box itself, so a run that has just created its
  // log skips this.
  if (!k.TitleShown) {
    ShowTitleBox(k);
    k.TitleShown = true;
    k.screen.Clear();
    ShowRecord(k, k.CurrentRecord, k.RecordCount);
    DrawStatusLine(k);
    ShowBrowseLegend(k);
    WaitForKey(k);  // the key that closed the title box does nothing else
  }

  for (;;) {
    KeyCode key = ReadKeyFollowingLog(k);
    if (key == kKeyEsc) Shutdown(k);
    Dispatch(k, key);
  }
}

// The closing line must be written before the activity printing is finished, or it would miss the
// printer. RunKorva turns status 0 into 1 if device errors were reported.
void Shutdown(Korva& k) {
  k.screen.Clear();
  k.log.Close();
  WriteClosingLine(k);
  FinishActivityPrinting(k);
  throw ProgramEnd(0);
}

}  // namespace korva
