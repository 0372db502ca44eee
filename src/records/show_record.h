// The record screen: one user on rows 4 to 21.
#pragma once

#include <string>
#include <string_view>

#include "data/korva.h"

namespace korva {

// The level shown on row 17: from the security level, overridden by a locked-out access level,
// overridden by the deletion flag.
std::string_view UserLevelText(const UserRecord& record);

// Row 4 from column 16: the record number and the count in print form with "of" between them,
// as in "User Record # 12 of 120 "; the cursor stays behind it. Cheap enough for every record of a
// long run.
void ShowRecordNumbers(Korva& k, RecordNumber record, RecordNumber count);
// What follows the numbers during a run, so that nothing of a longer line is left.
inline constexpr std::string_view kThirtyBlanks = "                              ";

// Wraps CurrentRecord into 1..RecordCount (the count handed in), brings it back to the last
// record when the log has shrunk below it, reads that record into UserRecord, counts the
// records afresh and draws rows 4 to 21.
void ShowRecord(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount);

// Draws rows 4 to 21 for UserRecord as record number of count, without reading the log; the
// record becomes ShownUser.
void DrawRecord(Korva& k, RecordNumber number, RecordNumber count);

}  // namespace korva
