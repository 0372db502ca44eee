// Deleting and undeleting the user on screen: the deletion flag only, after a question.
#pragma once

#include "data/korva.h"

namespace korva {

// Asks to delete the record at CurrentRecord (or to undelete it when its flag is -1); an answer
// of "Y" (either case) sets the flag to -1 (or 0), writes the record and an activity line.
void DeleteOrUndelete(Korva& k, RecordNumber& RecordCount, RecordNumber& CurrentRecord);

}  // namespace korva
