/*
 * Decides what an imported row would do to a record, without writing it. RowRecordNumber tells an
 * existing record from a new user, and CheckRow judges each given cell, collecting the result in
 * after and the changed columns as bits. JudgePlannedColumns later applies those same bits to the
 * record as it then stands.
 */
#include "exchange/import_check.h"

#include <charconv>

#include "exchange/import_user.h"
#include "exchange/import_values.h"
#include "records/new_user.h"

namespace korva {

UserRecord NewUserStart() {
  UserRecord r;
  // The editor's add blanks each text it asks after the first name, answered or not.
  r.SetLastName("");
  r.SetPassword("");
  r.SetCallingFrom("");
  r.SetComments("");
  std::mt19937 unused;
  FinishNewUser(r, unused);
  r.SetUserFileStem(std::string(8, '\0'));  // made when the user is added
  return r;
}

bool RowRecordNumber(const Row& row, RecordNumber& number, const FaultReport& report) {
  const RowCell& cell = row.cells[kRecordColumn];
  const std::string_view text = CellValue(cell);
  number = 0;
  // Zero is the mark of a new user, which is why a written "0" is refused below.
  if (cell.null || text.empty()) return true;
  // from_chars skips no blanks and stops at the first character that is not a digit, so "12a"
  // converts to 12 but fails the test on end. A number too large comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) {
    report({cell.line, CellPlace(cell, kRecordColumn),
            "\"" + std::string(text) + "\" is not a record number"});
    return false;
  }
  return true;
}

RowCheck CheckRow(const Row& row, RecordNumber record, const UserRecord& before, bool moved,
                  const FaultReport& report) {
  RowCheck check;
  check.adding = record == 0;
  check.record = record;
  check.before = before;
  check.after = before;
  bool good = true;
  // A fault does not end the check: the remaining cells are still judged, so one pass reports them
  // all.
  auto fault = [&](const RowCell& cell, int column, std::string message) {
    report({cell.line, CellPlace(cell, column), std::move(message)});
    good = false;
  };
  const auto& columns = Columns();
  for (int i = kRecordColumn + 1; i < kColumnCount; ++i) {
    const Column& c = columns[static_cast<std::size_t>(i)];
    const RowCell& cell = row.cells[static_cast<std::size_t>(i)];
    // In a new user's row an empty value is one not given.
    if (!cell.given || IsDerived(c) || (check.adding && CellValue(cell).empty())) continue;
    if (moved && c.field.offset == field::kLogVersion.offset) continue;
    std::string why;
    switch (JudgeCell(c, cell, check.before, check.adding, check.after, why)) {
      case Judgement::kSame:
        break;
      case Judgement::kChanged:
        if (!check.adding && IsKeyColumn(i)) {
          fault(cell, i,
                "the import does not change " + std::string(c.name) +
                    ": with UserFileStem, DateFirstOn and TimeFirstOn it says whose row this is "
                    "(the editor does not change them either)");
          break;
        }
        // Column 3 sets the value 8. The mask has 32 bits, so a column's index must stay below 32.
        check.columns |= 1u << i;
        break;
      case Judgement::kRefused:
        fault(cell, i, why);
        break;
    }
  }
  const int first_name = ColumnIndex("FirstName");
  // Asked only while the row is good, so a FirstName that was refused is not also reported as
  // absent.
  if (check.adding && good && !(check.columns & (1u << first_name))) {
    report({row.line, "", "a new user (an empty Record) needs a FirstName"});
    good = false;
  }
  if (check.record == 1 && check.after.LogVersion() < 2) {
    fault(row.cells[static_cast<std::size_t>(ColumnIndex("LogVersion"))], ColumnIndex("LogVersion"),
          "record 1 keeps a log version of 2 or more, or KORVA refuses the log");
  }
  // A derived cell still holding what the record gives it now is left to be worked out; one
  // the sysop changed must be what the row makes it.
  UserRecord shown = check.after;
  // Stamping a copy gives the derived columns a finished user to be compared with, while
  // check.after stays as the row made it.
  if (check.adding) StampNeverCalledUser(shown, LocalTime{});
  // The last two columns are taken to be the derived ones, so this loop depends on the column
  // order.
  for (int i = kColumnCount - 2; i < kColumnCount; ++i) {
    const Column& c = columns[static_cast<std::size_t>(i)];
    const RowCell& cell = row.cells[static_cast<std::size_t>(i)];
    if (!cell.given || CellValue(cell).empty()) continue;
    std::string why;
    // For example, when a row changes the field behind a derived column, the cell may keep the old
    // text or hold the new one; a third text is a fault. A new user has no old text to match.
    if (!check.adding && DerivedMatches(c, cell, check.before, why)) continue;
    if (!DerivedMatches(c, cell, shown, why)) fault(cell, i, why);
  }
  check.good = good;
  return check;
}

bool JudgePlannedColumns(const Row& row, std::uint32_t columns, const UserRecord& now,
                         UserRecord& into, std::string& why) {
  // Starting from now keeps whatever changed since the first pass in columns the row does not
  // touch. On false, into may hold part of the changes and is not to be written.
  into = now;
  const auto& all = Columns();
  for (int i = 0; i < kColumnCount; ++i) {
    if (!(columns & (1u << i))) continue;
    if (JudgeCell(all[static_cast<std::size_t>(i)], row.cells[static_cast<std::size_t>(i)], now,
                  false, into, why) == Judgement::kRefused) {
      why = std::string(all[static_cast<std::size_t>(i)].name) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace korva
