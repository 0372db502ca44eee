#include "data/activity_log.h"

#include <array>
#include <cstdint>
#include <vector>

#include "data/activity_printer.h"

namespace korva {
namespace {

// The text as the next record of the open Node.Log. A file of whole lines gets the line at its
// end, wherever that is when it is written: a line that another program adds meanwhile is never
// written over. A partial last line (cut short by another program) is written over from its
// start, under a lock: a hung program's lock delays the line, never loses it.
void AppendLine(File& log, const std::string& text) {
  std::array<std::uint8_t, kActivityLineSize> line;
  line.fill(' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), line.size()), line.begin());
  std::int64_t length = log.Length();
  File::RangeLock lock;
  if (length % kActivityLineSize != 0) {
    lock = log.LockRange(0, 0);
    length = log.Length();
  }
  const std::int64_t tail = length % kActivityLineSize;
  if (tail == 0) {
    log.Append(line, length);
    return;
  }
  std::vector<std::uint8_t> partial(static_cast<std::size_t>(tail));
  log.ReadAt(length - tail, partial);
  log.SetAppending(false);
  log.WriteAt(length - tail, line, partial);
  log.SetAppending(true);
}

}  // namespace

void WriteLogLine(Korva& k, const std::string& text) {
  if (k.LptLogMode) {
    PrintActivityLine(k, text);
    return;
  }
  File log = k.platform.Files().Open(kActivityLogName, OpenMode::kActivityLog);
  if (!log.IsOpen()) return;
  AppendLine(log, text);
  log.Sync();
  log.Close();
}

void ActivityLines::Write(const std::string& text) {
  if (k_.LptLogMode) return WriteLogLine(k_, text);
  if (!log_.IsOpen()) log_ = k_.platform.Files().Open(kActivityLogName, OpenMode::kActivityLog);
  if (log_.IsOpen()) AppendLine(log_, text);
}

void ActivityLines::Finish() {
  if (!log_.IsOpen()) return;
  log_.Sync();
  log_.Close();
}

}  // namespace korva
