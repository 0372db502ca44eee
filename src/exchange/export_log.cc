#include "exchange/export_log.h"

#include "data/record_blocks.h"
#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/json_lines.h"

namespace korva {
namespace {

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

}  // namespace

void ExportUserLog(Korva& k, ExchangeFormat format, TextOutput& out) {
  k.log.OpenForReading();
  const std::int64_t length = k.log.file().Length();
  const RecordNumber count = length / UserRecord::kSize;
  std::string& text = out.buffer();
  if (format == ExchangeFormat::kCsv) {
    for (const Column& c : Columns()) {
      if (c.kind != ColumnKind::kRecord) text += ',';
      text += c.name;
    }
    text += "\r\n";
  }
  RecordBlocks blocks(k.log, count);
  for (RecordNumber n = 1; n <= count; ++n) {
    const UserRecord* record = blocks.Record(n);
    if (record == nullptr) break;  // the log shrank meanwhile
    if (format == ExchangeFormat::kCsv) {
      AppendCsvRow(text, n, *record);
    } else {
      AppendJsonRow(text, n, *record);
    }
    out.Written();
  }
  out.Finish();
  if (const std::int64_t tail = length % UserRecord::kSize) {
    k.platform.WriteErrorLine("korva: USER.LOG ends in a partial record of " +
                              std::to_string(tail) + " bytes after record " +
                              std::to_string(count) + "; it is not exported");
  }
}

}  // namespace korva
