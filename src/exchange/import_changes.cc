#include "exchange/import_changes.h"

#include "exchange/json_lines.h"

namespace korva {
namespace {

void AppendValue(std::string& out, const Column& c, const UserRecord& r) {
  if (IsText(c)) {
    AppendJsonText(out, TextValue(r, c));
  } else {
    AppendNumber(out, r.Int(c.field));
  }
}

}  // namespace

void DescribeChanges(std::string& out, const RowCheck& check, long line) {
  const auto& columns = Columns();
  for (int i = 0; i < kColumnCount; ++i) {
    if (!(check.columns & (1u << i))) continue;
    const Column& c = columns[static_cast<std::size_t>(i)];
    if (check.adding) {
      out += "New user (line " + std::to_string(line) + "): ";
    } else {
      out += "Record " + std::to_string(check.record) + ": ";
    }
    out += c.name;
    out += ' ';
    if (!check.adding) {
      AppendValue(out, c, check.before);
      out += " -> ";
    }
    AppendValue(out, c, check.after);
    out += '\n';
  }
}

}  // namespace korva
