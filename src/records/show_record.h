// The record screen: one user on rows 4 to 21.
#pragma once

#include <string>

#include "app/korva.h"

namespace korva {

// The level shown on row 17: from the security level, overridden by a locked-out access level,
// overridden by the deletion flag.
std::string UserLevelText(const UserRecord& record);

// Wraps CurrentRecord into 1..RecordCount (the count handed in), reads that record into
// UserRecord, counts the records afresh and draws rows 4 to 21.
void ShowRecord(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount);

}  // namespace korva
