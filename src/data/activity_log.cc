#include "data/activity_log.h"

#include <cstdint>
#include <vector>

namespace korva {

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
  std::vector<std::uint8_t> line(kActivityLineSize, ' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), line.size()), line.begin());
  const std::int64_t count = log.Length() / kActivityLineSize;
  log.WriteAt(count * kActivityLineSize, line);
  log.Sync();
  log.Close();
}

}  // namespace korva
