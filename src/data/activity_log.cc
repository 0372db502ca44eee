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
  File log = k.platform.Files().Open(kActivityLogName, OpenMode::kActivityLog);
  if (!log.IsOpen()) return;
  std::vector<std::uint8_t> line(kActivityLineSize, ' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), line.size()), line.begin());
  // A file of whole lines gets the line at its end, wherever that is when it is written: a
  // line that another program adds meanwhile is never written over.
  std::int64_t length = log.Length();
  File::RangeLock lock;
  if (length % kActivityLineSize != 0) {
    // A partial last line (cut short by another program) is written over from its start, under
    // a lock: a hung program's lock delays the line, never loses it.
    lock = log.LockRange(0, 0);
    length = log.Length();
  }
  const std::int64_t tail = length % kActivityLineSize;
  if (tail == 0) {
    log.Append(line);
  } else {
    std::vector<std::uint8_t> partial(static_cast<std::size_t>(tail));
    log.ReadAt(length - tail, partial);
    log.SetAppending(false);
    log.WriteAt(length - tail, line, partial);
  }
  log.Sync();
  lock.Release();
  log.Close();
}

}  // namespace korva
