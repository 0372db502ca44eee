// What one navigation key costs on the terminal: the bytes sent for PgUp between two records,
// against a repaint of the whole screen (status line, record and legend) and of the record's rows
// alone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "data/korva.h"
#include "platform/program_end.h"
#include "platform/terminal/terminal_encoder.h"
#include "platform/virtual_platform.h"
#include "records/show_record.h"
#include "screen/legends.h"
#include "screen/status_line.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

TermCaps Caps(const char* term) {
  try {
    return LoadTermCaps(term, false, true);
  } catch (const ProgramEnd&) {
    std::printf("(no terminfo for %s here: plain ANSI strings instead)\n", term);
    return AnsiTermCaps(256);
  }
}

int Main() {
  constexpr int kUsers = 1000;
  std::string dir = (std::filesystem::temp_directory_path() / "korva-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  if (!WriteDemoUserLog(dir + "/USER.LOG", kUsers, 1)) return 1;

  VirtualPlatform platform(dir);
  Korva k(platform);
  k.log.Open();
  k.RecordCount = k.log.CountRecords();
  TermCaps caps = Caps("xterm-256color");
  TerminalEncoder encoder(caps);
  std::string out;

  // The record's rows alone, then the whole first screen, each on a terminal freshly cleared.
  k.screen.Clear();
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
  encoder.Encode(k.screen, out);
  const std::size_t record_rows = out.size();
  TerminalEncoder fresh(caps);
  DrawStatusLine(k);
  ShowBrowseLegend(k);
  out.clear();
  fresh.Encode(k.screen, out);
  const std::size_t full = out.size();
  out.clear();
  encoder.Encode(k.screen, out);  // the first encoder has the whole screen too

  std::size_t total = 0, most = 0, least = SIZE_MAX;
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i < kUsers; ++i) {
    ++k.CurrentRecord;
    ShowRecord(k, k.CurrentRecord, k.RecordCount);
    out.clear();
    encoder.Encode(k.screen, out);
    total += out.size();
    most = std::max(most, out.size());
    least = std::min(least, out.size());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int keys = kUsers - 1;
  double mean = static_cast<double>(total) / keys;

  std::printf("terminal: xterm-256color, records: %d\n", kUsers);
  std::printf("full-screen repaint: %zu bytes (status line, record and legend)\n", full);
  std::printf("record rows alone:   %zu bytes\n", record_rows);
  std::printf(
      "PgUp, mean of %d:   %.1f bytes (%.1f%% of a full-screen repaint, %.1f%% of the "
      "record rows)\n",
      keys, mean, 100.0 * mean / static_cast<double>(full),
      100.0 * mean / static_cast<double>(record_rows));
  std::printf("PgUp, least / most:  %zu / %zu bytes\n", least, most);
  std::printf("PgUp, time per key:  %.2f us (read, draw, encode)\n", 1e6 * seconds / keys);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace korva

int main() {
  return korva::Main();
}
