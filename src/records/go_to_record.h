// G on the record screen: a user by number.
#pragma once

#include "data/korva.h"

namespace korva {

// Asks for a user number in a message box and shows that record: a number past the end shows
// the last record and 0 the first; Esc or an empty answer keeps the record on screen.
void GoToRecord(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount);

}  // namespace korva
