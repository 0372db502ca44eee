// Tagging every ordinary user with few calls for deletion, and untagging every record.
#pragma once

#include "data/korva.h"

namespace korva {

// Asks for a number of calls (at least 1) and a confirmation, then marks deleted every record
// with that many calls or fewer whose security level is below 994.
void TagForDeletion(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord);

// After a confirmation, clears the deletion mark of every record that has one.
void UntagAll(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord);

}  // namespace korva
