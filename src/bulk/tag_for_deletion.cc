#include "bulk/tag_for_deletion.h"

#include <algorithm>
#include <span>

#include "data/activity_log.h"
#include "data/record_blocks.h"
#include "data/text.h"
#include "platform/console_line_input.h"
#include "records/scan_progress.h"
#include "records/show_record.h"
#include "records/write_refused.h"
#include "screen/colors.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"

namespace korva {
namespace {

bool IsYes(const std::string& answer) {
  return UpperCased(answer) == "Y";
}

// The threshold of calls: the number typed (its leading number, limited to 16 bits), at least 1.
int ReadThreshold(Korva& k) {
  double typed = NumberValue(ConsoleLineInput(k.platform, "Number Of Times On Or Less: "));
  return std::max(1, static_cast<int>(std::clamp(typed, -32768.0, 32767.0)));
}

// Goes through every record from 1 to the count of the log as the run starts, with the progress
// on row 4; a record that counts gets the deletion mark, the only bytes written. Returns how many
// counted; RecordCount is the count the run went by, and CurrentRecord ends one past it. A block
// that another program keeps locked, or whose lock is granted once a new log is in the old one's
// place, ends the run there, unwritten and not counted, and the operator is told.
template <typename Counts>
std::int64_t RunOverLog(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord,
                        std::int16_t mark, Counts counts) {
  k.log.FollowReplacement();
  const RecordNumber count = k.log.CountRecords();
  RecordCount = count;
  RecordBlocks blocks(k.log, count, false, RecordBlocks::Use::kMarkDeletions);
  ScanProgress progress(k.platform);
  const auto show = [&](RecordNumber n) {
    progress.Show(n, true, [&] {
      SetNormalColors(k);
      ShowRecordNumbers(k, n, count);
      k.screen.PrintGlyphs(kThirtyBlanks);
    });
  };
  std::int64_t counted = 0;
  // A block at a time: the progress once, its records tested, its marks written. CurrentRecord
  // follows r; nothing looks at it before the run ends.
  RecordNumber r = 1;
  while (r <= count) {
    show(r);
    if (blocks.Record(r) == nullptr) {  // the log shrank since the run began: nothing more to mark
      r = count + 1;
      break;
    }
    const std::int64_t at_block = counted;
    const std::size_t whole = blocks.Whole().size();
    // The mark is looked at only for a record that counts.
    counted += blocks.SetDeletionFlags(mark, counts);
    blocks.Finish();
    if (blocks.Stopped() != WriteRefusal::kNone) {  // the block's marks not written, nor counted
      counted = at_block;
      r = count + 1;
      break;
    }
    const RecordNumber last = blocks.Last();
    r = blocks.First() + static_cast<RecordNumber>(whole) <= last ? count + 1 : last + 1;
    if (r > count) show(blocks.First() + static_cast<RecordNumber>(whole) - 1);
  }
  CurrentRecord = r;
  k.log.Sync();
  SetNormalColors(k);
  if (blocks.Stopped() != WriteRefusal::kNone) {
    const ScreenBuffer run = k.screen;
    ShowWriteRefused(k, blocks.Stopped(), counted > 0, true);
    k.screen = run;  // the run's own box goes on
  }
  return counted;
}

}  // namespace

void TagForDeletion(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord) {
  ScreenBuffer& s = k.screen;
  ShowMessageBox(k, " Tag Users For Deletion ", 2);
  s.Locate(11, 25);
  const int threshold = ReadThreshold(k);
  s.Locate(12, 32);
  std::int64_t count = 0;
  if (IsYes(ConsoleLineInput(k.platform, "Are you Sure (y/N)? ", true))) {
    s.PrintAt(12, 26, "Tagging user(s) for deletion.");
    count = RunOverLog(k, RecordCount, CurrentRecord, -1, [threshold](const UserRecord& r) {
      return r.TimesOn() <= threshold && r.SecurityLevel() < 994;
    });
    SetColors(k, 0, 7);
    s.PrintAt(12, 24, "Tagged " + NumericPrint(count) + " User(s) for Deletion.");
    s.PrintAt(13, 28, " Hit Any Key To Continue. ");
    SetNormalColors(k);
  } else {
    ShowRecord(k, CurrentRecord, RecordCount);
  }
  WriteLogLine(k, "Tagged" + NumericText(count) + " Users for DELETION");
  WaitForKey(k);
  DiscardWaitingKeys(k.platform);
  ShowRecord(k, CurrentRecord, RecordCount);
}

void UntagAll(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord) {
  ScreenBuffer& s = k.screen;
  ShowMessageBox(k, " UnTag Users Marked For Deletion ", 2);
  s.Locate(11, 28);
  if (IsYes(ConsoleLineInput(k.platform, " Untag all users (y/N)? ", true))) {
    s.PrintAt(11, 29, "  UnTagging all users     ");
    const std::int64_t count =
        RunOverLog(k, RecordCount, CurrentRecord, 0,
                   [](const UserRecord& r) { return r.DeletionFlag() == -1; });
    SetColors(k, 0, 7);
    s.PrintAt(12, 31, "UnTagged" + NumericPrint(count) + "user(s).");
    s.PrintAt(13, 28, " Hit Any Key To Continue. ");
    WaitForKey(k);
    ShowRecord(k, CurrentRecord, RecordCount);
    WriteLogLine(k, "UnTagged" + NumericText(count) + " Users marked for DELETION");
  } else {
    ShowRecord(k, CurrentRecord, RecordCount);
  }
  WaitForKey(k);
}

}  // namespace korva
