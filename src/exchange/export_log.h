// korva --export: every record of USER.LOG in order, as CSV or as JSON Lines, read-only.
#pragma once

#include "data/korva.h"
#include "platform/files/text_output.h"

namespace korva {

enum class ExchangeFormat { kCsv, kJson };

// Writes the log to out. A partial record at the end is left out and said on standard error.
void ExportUserLog(Korva& k, ExchangeFormat format, TextOutput& out);

}  // namespace korva
