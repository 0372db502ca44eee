/*
 * Toggles the deletion flag of the record on screen. The record is read again first, the question
 * is asked, then the flag is changed in memory and written back. Each way out redraws from the
 * log, so a flag that was not written does not stay on screen.
 */
#include "records/delete_record.h"

#include "data/activity_log.h"
#include "data/text.h"
#include "records/show_record.h"
#include "records/write_refused.h"
#include "screen/input_field.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"

namespace korva {

void DeleteOrUndelete(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord) {
  // Copied before the record is read again, because ShowRecord replaces both k.UserRecord and
  // k.ShownUser.
  const UserRecord shown = k.ShownUser;
  const RecordNumber number = CurrentRecord;
  ShowRecord(k, CurrentRecord, RecordCount);
  // The question is only ever about the user the operator was looking at.
  if (CurrentRecord != number || !SameUser(k.UserRecord, shown)) {
    // With user 12 on screen and only 10 records left, ShowRecord comes back with 10, which gives
    // kGone.
    ShowWriteRefused(k, CurrentRecord != number ? WriteRefusal::kGone : WriteRefusal::kChanged);
    ShowRecord(k, CurrentRecord, RecordCount);
    return;
  }
  const bool undelete = k.UserRecord.DeletionFlag() == -1;
  ShowMessageBox(k, "", 0);
  k.screen.PrintAt(11, 26,
                   undelete ? "Undelete this Record (y/N)? " : " Delete this Record (y/N)? ");
  // The longer question fills columns 26 to 53, so the answer starts right after it.
  k.screen.Locate(11, 54);
  std::string answer;
  bool escaped = false;
  InputField(k, false, escaped, 2, kFieldFill, answer, true);
  answer = UpperCased(answer);
  if (answer != "Y") {
    RecordCount = k.log.CountRecords();
    ShowRecord(k, CurrentRecord, RecordCount);
    return;
  }
  k.UserRecord.SetDeletionFlag(undelete ? 0 : -1);
  // A record that is gone, another user by now, or locked too long is left alone.
  const bool written = k.log.WriteRecord(CurrentRecord, k.UserRecord);
  k.log.Sync();
  if (written) {
    WriteLogLine(k,
                 (undelete ? "UNDELETED User #" : "DELETED User #") + NumericText(CurrentRecord));
  } else {
    ShowWriteRefused(k, k.log.refusal());
  }
  RecordCount = k.log.CountRecords();
  ShowRecord(k, CurrentRecord, RecordCount);
}

}  // namespace korva
