// The first pass of an import: each row checked against the record of its user as the log
// holds it, and what it would change.
#pragma once

#include <cstdint>

#include "exchange/import_row.h"

namespace korva {

struct RowCheck {
  bool good = false;
  bool adding = false;        // the row adds a user (its Record is empty)
  RecordNumber record = 0;    // the record it changes
  std::uint32_t columns = 0;  // bit i: column i changes
  UserRecord before;          // the record as it is (a new user: as KORVA starts one)
  UserRecord after;           // as the row makes it
};

// The record a new user starts from, as the editor's add does: 200 zero bytes, blanks in the
// texts it asks for, and the settings it gives one.
UserRecord NewUserStart();

// The row's Record: the number (0 for a new user), or false with the fault reported.
bool RowRecordNumber(const Row& row, RecordNumber& number, const FaultReport& report);

// Checks a row for record (0: a new user) as it is now (before); every fault is reported. A
// row of a user that moved to another record (moved) leaves LogVersion alone: it is the log's,
// kept in record 1, and not the user's.
RowCheck CheckRow(const Row& row, RecordNumber record, const UserRecord& before, bool moved,
                  const FaultReport& report);

// Judges the columns of a checked row again, against the record as it is at the moment of
// the write: into gets what they change. False, with why, when one no longer may change.
bool JudgePlannedColumns(const Row& row, std::uint32_t columns, const UserRecord& now,
                         UserRecord& into, std::string& why);

}  // namespace korva
