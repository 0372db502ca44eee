// korva --import: the changes of a CSV or JSON Lines file of the export's columns written to
// USER.LOG as the editor writes them, once the whole file has been found good.
#pragma once

#include <string>

#include "data/korva.h"
#include "platform/files/text_output.h"

namespace korva {

// Imports the file at path (a host path); with dry_run only says what would change. The exit
// status: 0 done, 1 when the file was refused or a row could not be applied.
int ImportUserLog(Korva& k, const std::string& path, bool dry_run, TextOutput& out);

}  // namespace korva
