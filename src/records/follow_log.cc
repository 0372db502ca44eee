/*
 * Compares the log with what the screen shows and redraws only on a difference. Row 4's text after
 * the numbers is saved as cells, the record is drawn again, and the cells go back where the new
 * numbers end.
 */
#include "records/follow_log.h"

#include <algorithm>
#include <string>
#include <vector>

#include "records/show_record.h"

namespace korva {
namespace {

constexpr int kNumbersRow = 4;
constexpr int kNumbersColumn = 16;

// Where row 4 goes on after the numbers ShowRecordNumbers writes.
int TailColumn(RecordNumber record, RecordNumber count) {
  // Record 5 of 12 takes nine characters with its blanks, so the tail starts at column 25.
  return kNumbersColumn +
         static_cast<int>(
             (" " + std::to_string(record) + " of " + std::to_string(count) + " ").size());
}

}  // namespace

void FollowLog(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount) {
  k.log.FollowReplacement();
  const RecordNumber count = k.log.CountRecords();
  const RecordNumber shown = CurrentRecord;
  UserRecord now;
  if (shown <= count) k.log.ReadRecord(shown, now);
  if (count == RecordCount && shown <= count && now == k.ShownUser) return;

  ScreenBuffer& s = k.screen;
  std::vector<Cell> tail;
  if (shown <= count && SameUser(now, k.ShownUser)) {
    // Saved before ShowRecord, whose drawing blanks part of this row.
    for (int col = TailColumn(shown, RecordCount); col <= ScreenBuffer::kCols; ++col)
      tail.push_back(s.At(kNumbersRow, col));
  }
  ShowRecord(k, CurrentRecord, RecordCount);
  if (tail.empty() || CurrentRecord != shown) return;
  // The tail moves with the numbers' length; the last cell fills what it leaves.
  const int from = TailColumn(CurrentRecord, RecordCount);
  for (int col = from; col <= ScreenBuffer::kCols; ++col) {
    // When the count drops from 10 to 9 the tail starts a column earlier, and its last cell is
    // used twice.
    const Cell& cell = tail[std::min<std::size_t>(col - from, tail.size() - 1)];
    s.WriteCells(std::string(1, static_cast<char>(cell.ch)), kNumbersRow, col, cell.attr);
  }
}

}  // namespace korva
