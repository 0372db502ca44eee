// Searching forward or backward from the record on screen for a text in a group of fields.
#pragma once

#include "data/korva.h"

namespace korva {

// The search of the arrow keys: key is the Left arrow for backward, otherwise forward. The
// match, if any, becomes CurrentRecord; otherwise the starting record is shown again.
void SearchRecords(Korva& k, KeyCode key, RecordNumber& RecordCount, RecordNumber& CurrentRecord);

}  // namespace korva
