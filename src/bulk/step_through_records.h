// The slide show: the next record, a pause, the one after, round and round until Esc.
#pragma once

#include "data/korva.h"

namespace korva {

// Asks whether to step and how long to pause (1 to 120 seconds, else 2), then shows record after
// record until Esc; the record shown last becomes CurrentRecord.
void StepThroughRecords(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount);

}  // namespace korva
