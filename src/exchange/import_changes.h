// The lines that say what an import changes, field by field: its dry run.
#pragma once

#include <string>

#include "exchange/import_check.h"

namespace korva {

// Appends a line for each field the row changes: "Record 12 (JOHN SMITH): SecurityLevel 10 ->
// 999", or for a new user "New user (line 14): FirstName \"ANN\"". A SysOp's security level
// (995 to 999) made lower says so.
void DescribeChanges(std::string& out, const RowCheck& check, long line);

}  // namespace korva
