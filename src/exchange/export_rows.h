// The lines of an export: the CSV header, and a record as a CSV row or a JSON object.
#pragma once

#include <string>

#include "data/user_log.h"

namespace korva {

void AppendCsvHeader(std::string& out);
void AppendCsvRow(std::string& out, RecordNumber n, const UserRecord& r);
void AppendJsonRow(std::string& out, RecordNumber n, const UserRecord& r);

}  // namespace korva
