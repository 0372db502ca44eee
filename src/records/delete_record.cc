#include "records/delete_record.h"

#include "data/activity_log.h"
#include "data/text.h"
#include "records/show_record.h"
#include "screen/input_field.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"

namespace korva {

void DeleteOrUndelete(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord) {
  ShowRecord(k, CurrentRecord, RecordCount);
  const bool undelete = k.UserRecord.DeletionFlag() == -1;
  ShowMessageBox(k, "", 0);
  k.screen.PrintAt(11, 26,
                   undelete ? "Undelete this Record (y/N)? " : " Delete this Record (y/N)? ");
  k.screen.Locate(11, 54);
  std::string answer;
  bool escaped = false;
  InputField(k, false, escaped, 2, kFieldFill, answer);
  answer = UpperCased(answer);
  if (answer != "Y") {
    RecordCount = k.log.CountRecords();
    ShowRecord(k, CurrentRecord, RecordCount);
    return;
  }
  k.UserRecord.SetDeletionFlag(undelete ? 0 : -1);
  // A record that is gone, or another user since the log was replaced, is left alone.
  const bool written = k.log.WriteRecord(CurrentRecord, k.UserRecord);
  k.log.Sync();
  if (written) {
    WriteLogLine(k,
                 (undelete ? "UNDELETED User #" : "DELETED User #") + NumericText(CurrentRecord));
  }
  RecordCount = k.log.CountRecords();
  ShowRecord(k, CurrentRecord, RecordCount);
}

}  // namespace korva
