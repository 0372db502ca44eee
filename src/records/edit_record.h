// The record editor: changes the user on screen field by field, or adds a user at the end of
// USER.LOG.
#pragma once

#include "data/korva.h"

namespace korva {

inline constexpr int kEditMode = 0;
inline constexpr int kAddMode = -1;

// mode 0 edits the record at CurrentRecord; any other mode adds one (the caller passes a
// CurrentRecord past the end). Every answer is written at once; the call returns with its writes
// durable, an activity line written and row 4 marked.
void EditRecord(Korva& k, int mode, RecordNumber& CurrentRecord, RecordNumber& RecordCount,
                int& EditorCallCount);

}  // namespace korva
