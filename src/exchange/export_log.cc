#include "exchange/export_log.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/record_blocks.h"
#include "exchange/export_rows.h"

namespace korva {

void ExportUserLog(Korva& k, ExchangeFormat format, TextOutput& out) {
  k.log.OpenForReading();
  const std::int64_t length = k.log.file().Length();
  const RecordNumber count = length / UserRecord::kSize;
  // The rows formatted into one block, handed on 64 KB at a time (whole pages of the file, each
  // written once) with the rest kept for the next.
  std::vector<char> block(TextOutput::kBlock + kMaxRowBytes);
  char* const begin = block.data();
  char* at = begin;
  if (format == ExchangeFormat::kCsv) {
    std::string header;
    AppendCsvHeader(header);
    at = std::copy(header.begin(), header.end(), at);
  }
  RecordBlocks blocks(k.log, count);
  for (RecordNumber n = 1; n <= count; ++n) {
    const UserRecord* record = blocks.Record(n);
    if (record == nullptr) break;  // the log shrank meanwhile
    at = format == ExchangeFormat::kCsv ? PutCsvRow(at, n, *record) : PutJsonRow(at, n, *record);
    if (static_cast<std::size_t>(at - begin) >= TextOutput::kBlock) {
      out.Write({begin, TextOutput::kBlock});
      at = std::copy(begin + TextOutput::kBlock, at, begin);
    }
  }
  out.Write({begin, static_cast<std::size_t>(at - begin)});
  out.Finish();
  if (const std::int64_t tail = length % UserRecord::kSize) {
    k.platform.WriteErrorLine("korva: USER.LOG ends in a partial record of " +
                              std::to_string(tail) + " bytes after record " +
                              std::to_string(count) + "; it is not exported");
  }
}

}  // namespace korva
