// What the benchmarks share: a stopwatch, the process's peak memory, and a generated board.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/demo_users.h"

namespace korva::bench {

// The seconds run takes.
inline double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident memory of this process so far, in KiB.
inline long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A board directory named name in the temporary directory, with a USER.LOG of records users.
inline std::string MakeBoard(const std::string& name, long long records) {
  std::string dir = (std::filesystem::temp_directory_path() / name).string();
  std::filesystem::create_directories(dir);
  if (!WriteDemoUserLog(dir + "/USER.LOG", records, 1)) std::abort();
  return dir;
}

}  // namespace korva::bench
