/*
 * Holds the single table that describes the columns of the user log for export, import and
 * checking, and turns field values into text. Callers find a column by name or walk the table in
 * order, then pass the entry back in together with a record. The table is constant, so references
 * to its entries stay valid throughout the run.
 */
#include "exchange/columns.h"

#include <algorithm>
#include <charconv>

#include "exchange/exchange_text.h"
#include "records/show_record.h"

namespace korva {
namespace {

constexpr std::int64_t kInt16Min = -32768, kInt16Max = 32767, kInt32Max = 2147483647;

// The initialisers go by position, so AccessLevel needs a 0 for max_length to reach the flag
// behind it. Record must stay first to match kRecordColumn.
constexpr std::array<Column, kColumnCount> kColumns = {{
    {"Record", ColumnKind::kRecord, {0, 0}},
    {"LogVersion", ColumnKind::kNumber, field::kLogVersion, kInt16Min, kInt16Max},
    {"DeletionFlag", ColumnKind::kMark, field::kDeletionFlag, -1, 0},
    {"UserFileStem", ColumnKind::kStem, field::kUserFileStem, 0, 0, 8},
    {"FirstName", ColumnKind::kName, field::kFirstName, 0, 0, 25, true},
    {"LastName", ColumnKind::kName, field::kLastName, 0, 0, 25, true},
    {"Password", ColumnKind::kName, field::kPassword, 0, 0, 24, true},
    {"CallingFrom", ColumnKind::kText, field::kCallingFrom, 0, 0, 24, true},
    {"AccessLevel", ColumnKind::kNumber, field::kAccessLevel, 0, 1440, 0, true},
    {"SecurityLevel", ColumnKind::kNumber, field::kSecurityLevel, 0, 999, 0, true},
    {"Downloads", ColumnKind::kNumber, field::kDownloads, 0, kInt32Max},
    {"Uploads", ColumnKind::kNumber, field::kUploads, 0, kInt32Max},
    {"UserSetting1", ColumnKind::kNumber, field::kUserSetting1, kInt16Min, kInt16Max},
    {"UserSetting2", ColumnKind::kNumber, field::kUserSetting2, kInt16Min, kInt16Max},
    {"UserSetting3", ColumnKind::kNumber, field::kUserSetting3, kInt16Min, kInt16Max},
    {"DateFirstOn", ColumnKind::kDate, field::kDateFirstOn, 0, 0, 10},
    {"TimeFirstOn", ColumnKind::kTime, field::kTimeFirstOn, 0, 0, 8},
    {"DateLastOn", ColumnKind::kDate, field::kDateLastOn, 0, 0, 10},
    {"TimeLastOn", ColumnKind::kTime, field::kTimeLastOn, 0, 0, 8},
    {"TimesOn", ColumnKind::kNumber, field::kTimesOn, 0, kInt32Max},
    {"UserSetting4", ColumnKind::kNumber, field::kUserSetting4, kInt16Min, kInt16Max},
    {"Comments", ColumnKind::kText, field::kComments, 0, 0, 25, true},
    {"Deleted", ColumnKind::kDeleted, {0, 0}},
    {"UserLevel", ColumnKind::kUserLevel, {0, 0}},
}};

}  // namespace

const std::array<Column, kColumnCount>& Columns() {
  return kColumns;
}

// The match is exact, case included: "FirstName" gives 4, "firstname" gives -1.
int ColumnIndex(std::string_view name) {
  for (int i = 0; i < kColumnCount; ++i) {
    if (kColumns[i].name == name) return i;
  }
  return -1;
}

// For derived columns only: a column of another kind would get the user level. A mark of 1 gives
// "no".
std::string DerivedValue(const UserRecord& record, const Column& c) {
  if (c.kind == ColumnKind::kDeleted) return record.DeletionFlag() == -1 ? "yes" : "no";
  return std::string(UserLevelText(record));
}

std::string ExportedText(const UserRecord& record, const Column& c) {
  std::string text;
  AppendExchangeText(text, TextValue(record, c));
  return text;
}

void AppendNumber(std::string& out, std::int64_t n) {
  // The longest value takes 20 characters, a sign and 19 digits, so to_chars cannot run out of
  // room.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace korva
