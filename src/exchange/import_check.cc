#include "exchange/import_check.h"

#include <charconv>

#include "exchange/exchange_text.h"
#include "exchange/import_values.h"
#include "records/new_user.h"

namespace korva {
namespace {

void HashBytes(std::uint32_t& hash, const UserRecord& record, RecordField f) {
  for (int i = 0; i < f.width; ++i) {
    hash = (hash ^ record.bytes()[f.offset + i]) * 16777619u;
  }
}

}  // namespace

UserRecord NewUserStart() {
  UserRecord r;
  std::mt19937 unused;
  FinishNewUser(r, unused);
  r.SetUserFileStem(std::string(8, '\0'));  // made when the user is added
  return r;
}

std::uint32_t UserIdentity(const UserRecord& record) {
  std::uint32_t hash = 2166136261u;
  for (RecordField f :
       {field::kUserFileStem, field::kFirstName, field::kLastName, field::kDateFirstOn}) {
    HashBytes(hash, record, f);
  }
  return hash;
}

RowCheck CheckRow(const Row& row, RecordReader& records, RecordNumber count,
                  const FaultReport& report) {
  RowCheck check;
  const RowCell& number = row.cells[kRecordColumn];
  const std::string_view number_text = CellValue(number);
  check.adding = number.null || number_text.empty();
  bool good = true;
  auto fault = [&](const RowCell& cell, int column, std::string message) {
    report({cell.line, CellPlace(cell, column), std::move(message)});
    good = false;
  };
  if (check.adding) {
    check.before = NewUserStart();
  } else {
    RecordNumber n = 0;
    const auto [end, error] =
        std::from_chars(number_text.data(), number_text.data() + number_text.size(), n);
    if (error != std::errc() || end != number_text.data() + number_text.size() || n < 1) {
      fault(number, kRecordColumn, Quoted(number_text) + " is not a record number");
      return check;
    }
    const UserRecord* record = n <= count ? records.Record(n) : nullptr;
    if (record == nullptr) {
      fault(number, kRecordColumn,
            "there is no record " + std::to_string(n) + " (USER.LOG holds " +
                std::to_string(count) + ")");
      return check;
    }
    check.record = n;
    check.before = *record;
  }
  check.after = check.before;
  const auto& columns = Columns();
  for (int i = kRecordColumn + 1; i < kColumnCount; ++i) {
    const Column& c = columns[static_cast<std::size_t>(i)];
    const RowCell& cell = row.cells[static_cast<std::size_t>(i)];
    // In a new user's row an empty value is one not given.
    if (!cell.given || IsDerived(c) || (check.adding && CellValue(cell).empty())) continue;
    std::string why;
    switch (JudgeCell(c, cell, check.before, check.adding, check.after, why)) {
      case Judgement::kSame:
        break;
      case Judgement::kChanged:
        check.columns |= 1u << i;
        break;
      case Judgement::kRefused:
        fault(cell, i, why);
        break;
    }
  }
  const int first_name = ColumnIndex("FirstName");
  if (check.adding && good && !(check.columns & (1u << first_name))) {
    report({row.line, "", "a new user (an empty Record) needs a FirstName"});
    good = false;
  }
  if (check.record == 1 && check.after.LogVersion() < 2) {
    fault(row.cells[static_cast<std::size_t>(ColumnIndex("LogVersion"))], ColumnIndex("LogVersion"),
          "record 1 keeps a log version of 2 or more, or KORVA refuses the log");
  }
  // What the derived columns would show, with the stamp a new user gets.
  UserRecord shown = check.after;
  if (check.adding) StampNeverCalledUser(shown, LocalTime{});
  for (int i = kColumnCount - 2; i < kColumnCount; ++i) {
    const RowCell& cell = row.cells[static_cast<std::size_t>(i)];
    std::string why;
    if (cell.given && !CellValue(cell).empty() &&
        !DerivedMatches(columns[static_cast<std::size_t>(i)], cell, shown, why)) {
      fault(cell, i, why);
    }
  }
  check.good = good;
  return check;
}

}  // namespace korva
