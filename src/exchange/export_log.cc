#include "exchange/export_log.h"

#include "data/record_blocks.h"
#include "exchange/export_rows.h"

namespace korva {

void ExportUserLog(Korva& k, ExchangeFormat format, TextOutput& out) {
  k.log.OpenForReading();
  const std::int64_t length = k.log.file().Length();
  const RecordNumber count = length / UserRecord::kSize;
  std::string& text = out.buffer();
  if (format == ExchangeFormat::kCsv) AppendCsvHeader(text);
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
