#include "app/browse_loop.h"

#include "bulk/search_records.h"
#include "bulk/step_through_records.h"
#include "bulk/tag_for_deletion.h"
#include "platform/program_end.h"
#include "print/user_log_listing.h"
#include "records/delete_record.h"
#include "records/edit_record.h"
#include "records/show_record.h"
#include "screen/colors.h"
#include "screen/legends.h"
#include "screen/message_box.h"
#include "screen/status_line.h"

namespace korva {
namespace {

void MoveTo(Korva& k, RecordNumber record) {
  k.CurrentRecord = record;
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
}

KeyCode UpperCased(KeyCode key) {
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// Carries out the first row of the key table that matches key; keys of no row do nothing.
void Dispatch(Korva& k, KeyCode key) {
  if (key == kKeyIns || UpperCased(key) == 'E') {
    EditRecord(k, kEditMode, k.CurrentRecord, k.RecordCount, k.EditorCallCount);
    return;
  }
  if (key == '+' || key == 'N' || key == 'a') {
    k.CurrentRecord = k.log.CountRecords() + 1;
    EditRecord(k, kAddMode, k.CurrentRecord, k.RecordCount, k.EditorCallCount);
    return;
  }
  if (key == kKeyDel) {
    DeleteOrUndelete(k, k.RecordCount, k.CurrentRecord);
    SetNormalColors(k);
    return;
  }
  if (key == kKeyTab) {
    TagForDeletion(k, k.RecordCount, k.CurrentRecord);
    return;
  }
  if (key == kKeyShiftTab) {
    UntagAll(k, k.RecordCount, k.CurrentRecord);
    return;
  }
  if (key == kKeyLeft || key == kKeyRight) {
    SearchRecords(k, key, k.RecordCount, k.CurrentRecord);
    return;
  }
  if (key == '*' || key == Extended(42)) {
    PrintUserLog(k, false, k.PrintDestination, k.RecordCount, k.CurrentRecord);
    ShowRecord(k, k.CurrentRecord, k.RecordCount);
    return;
  }
  if (UpperCased(key) == 'S' || key == Extended(57) || key == Extended(56)) {
    StepThroughRecords(k, k.CurrentRecord, k.RecordCount);
    return;
  }
  switch (key) {
    case kKeyPgUp:
    case kKeyUp:
    case kKeyEnter:
      MoveTo(k, k.CurrentRecord + 1);
      break;
    case kKeyPgDn:
    case kKeyDown:
    case kKeyBackSpace:
      MoveTo(k, k.CurrentRecord - 1);
      break;
    case kKeyHome:
      MoveTo(k, 1);
      break;
    case kKeyEnd:
      MoveTo(k, k.RecordCount);
      break;
    default:
      break;
  }
}

}  // namespace

void BrowseLoop(Korva& k) {
  if (k.CurrentRecord > k.RecordCount) {
    k.CurrentRecord = 1;
  } else if (k.CurrentRecord < 1) {
    k.CurrentRecord = k.RecordCount;
  }
  if (k.RecordCount < 1) k.RecordCount = 1;
  k.screen.Clear();
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
  DrawStatusLine(k);
  ShowBrowseLegend(k);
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
    KeyCode key = ReadKey(k.platform);
    if (key == kKeyEsc) Shutdown(k);
    Dispatch(k, key);
  }
}

void Shutdown(Korva& k) {
  k.screen.Clear();
  k.log.Close();
  throw ProgramEnd(0);
}

}  // namespace korva
