/*
 * Describes a checked row as text, one line for each column whose bit is set in the RowCheck.
 * Values come from its before and after records, with texts in JSON form and numbers plain.
 */
#include "exchange/import_changes.h"

#include "exchange/exchange_text.h"
#include "exchange/json_lines.h"

namespace korva {
namespace {

void AppendValue(std::string& out, const Column& c, const UserRecord& r) {
  if (IsText(c)) {
    AppendJsonText(out, TextValue(r, c));
  } else {
    // CheckRow sets no bit for a derived column, so what is not text here has a number field of
    // its own.
    AppendNumber(out, r.Int(c.field));
  }
}

// "JOHN SMITH": the names as the screen shows them, in UTF-8.
std::string UserName(const UserRecord& r) {
  const auto& columns = Columns();
  std::string name;
  AppendExchangeText(name,
                     TextValue(r, columns[static_cast<std::size_t>(ColumnIndex("FirstName"))]));
  name += ' ';
  AppendExchangeText(name,
                     TextValue(r, columns[static_cast<std::size_t>(ColumnIndex("LastName"))]));
  return name;
}

}  // namespace

void DescribeChanges(std::string& out, const RowCheck& check, long line) {
  const auto& columns = Columns();
  const std::string who = check.adding ? "New user (line " + std::to_string(line) + "): "
                                       : "Record " + std::to_string(check.record) + " (" +
                                             UserName(check.before) + "): ";
  for (int i = 0; i < kColumnCount; ++i) {
    if (!(check.columns & (1u << i))) continue;
    const Column& c = columns[static_cast<std::size_t>(i)];
    out += who;
    out += c.name;
    out += ' ';
    // A new user has no earlier value to show, so the arrow form is for existing records.
    if (!check.adding) {
      AppendValue(out, c, check.before);
      out += " -> ";
    }
    AppendValue(out, c, check.after);
    if (!check.adding && c.field.offset == field::kSecurityLevel.offset) {
      const int before = check.before.SecurityLevel(), after = check.after.SecurityLevel();
      // Going from 999 to 10 or to 998 is marked; 995 to 999 is a rise and is not.
      if (before >= 995 && before <= 999 && after < before) out += " (lowers a SysOp level)";
    }
    out += '\n';
  }
}

}  // namespace korva
