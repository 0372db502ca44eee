// The first pass of an import: each row checked against the log as it is, and what it would
// change.
#pragma once

#include <cstdint>

#include "exchange/import_row.h"
#include "exchange/record_reader.h"

namespace korva {

struct RowCheck {
  bool good = false;
  bool adding = false;        // the row adds a user (its Record is empty)
  RecordNumber record = 0;    // the record it changes
  std::uint32_t columns = 0;  // bit i: column i changes
  UserRecord before;          // the record as it is (a new user: as KORVA starts one)
  UserRecord after;           // as the row makes it
};

// The record a new user starts from: 200 zero bytes with the settings the editor gives one.
UserRecord NewUserStart();

// What tells the user a record holds from another: its stem, names and first-call date.
std::uint32_t UserIdentity(const UserRecord& record);

// Checks a row; every fault found is reported.
RowCheck CheckRow(const Row& row, RecordReader& records, RecordNumber count,
                  const FaultReport& report);

}  // namespace korva
