#include "exchange/export_rows.h"

#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/json_lines.h"

namespace korva {

void AppendCsvHeader(std::string& out) {
  for (const Column& c : Columns()) {
    if (c.kind != ColumnKind::kRecord) out += ',';
    out += c.name;
  }
  out += "\r\n";
}

void AppendCsvRow(std::string& out, RecordNumber n, const UserRecord& r) {
  AppendNumber(out, n);
  for (const Column& c : Columns()) {
    if (c.kind == ColumnKind::kRecord) continue;
    out += ',';
    if (IsText(c)) {
      AppendCsvText(out, TextValue(r, c));
    } else if (IsDerived(c)) {
      out += DerivedValue(r, c);
    } else {
      AppendNumber(out, r.Int(c.field));
    }
  }
  out += "\r\n";
}

void AppendJsonRow(std::string& out, RecordNumber n, const UserRecord& r) {
  out += "{\"Record\":";
  AppendNumber(out, n);
  for (const Column& c : Columns()) {
    if (c.kind == ColumnKind::kRecord) continue;
    out += ",\"";
    out += c.name;
    out += "\":";
    if (IsText(c)) {
      AppendJsonText(out, TextValue(r, c));
    } else if (IsDerived(c)) {
      out += '"';
      out += DerivedValue(r, c);
      out += '"';
    } else {
      AppendNumber(out, r.Int(c.field));
    }
  }
  out += "}\n";
}

}  // namespace korva
