// The lines of an export: the CSV header, and a record as a CSV row or a JSON object.
#pragma once

#include <cstddef>
#include <string>

#include "data/user_log.h"

namespace korva {

// The most bytes a row takes: every text code as three bytes of UTF-8 and quoted, every number
// at its longest, and for JSON each column's name.
inline constexpr std::size_t kMaxRowBytes = 2048;

void AppendCsvHeader(std::string& out);
void AppendCsvRow(std::string& out, RecordNumber n, const UserRecord& r);
void AppendJsonRow(std::string& out, RecordNumber n, const UserRecord& r);
// The same rows at out, which has room for kMaxRowBytes; each returns the row's end.
char* PutCsvRow(char* out, RecordNumber n, const UserRecord& r);
char* PutJsonRow(char* out, RecordNumber n, const UserRecord& r);

}  // namespace korva
