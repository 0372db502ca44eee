#include "data/activity_log.h"

#include <cstdint>
#include <vector>

namespace korva {
namespace {

// The text as the next record of the open Node.Log, over a partial last record.
void AppendLine(File& log, const std::string& text) {
  std::vector<std::uint8_t> line(kActivityLineSize, ' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), line.size()), line.begin());
  const std::int64_t count = log.Length() / kActivityLineSize;
  log.WriteAt(count * kActivityLineSize, line);
}

}  // namespace

void WriteLogLine(Korva& k, const std::string& text) {
  if (k.LptLogMode) {
    // Each line is handed to the printer as it is written, and a failure shows at once.
    std::unique_ptr<DeviceChannel> printer = k.platform.OpenDevice("LPT1");
    if (!printer) return;
    printer->Write(text + "\r\n");
    printer->Close();
    return;
  }
  File log = k.platform.Files().Open(kActivityLogName, OpenMode::kReadWriteCreate);
  if (!log.IsOpen()) return;
  AppendLine(log, text);
  log.Sync();
  log.Close();
}

void ActivityLines::Write(const std::string& text) {
  if (k_.LptLogMode) return WriteLogLine(k_, text);
  if (!log_.IsOpen()) log_ = k_.platform.Files().Open(kActivityLogName, OpenMode::kReadWriteCreate);
  if (log_.IsOpen()) AppendLine(log_, text);
}

void ActivityLines::Finish() {
  if (!log_.IsOpen()) return;
  log_.Sync();
  log_.Close();
}

}  // namespace korva
