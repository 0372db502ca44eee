#include "data/activity_log.h"

#include <cstdint>
#include <vector>

#include "data/activity_printer.h"

namespace korva {

void WriteLogLine(Korva& k, const std::string& text) {
  if (k.LptLogMode) {
    PrintActivityLine(k, text);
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
