// What the benchmarks share: a stopwatch, the page cache dropped for the cold runs, the best of
// runs taken in turn, the peak memory, a generated board, and the lines of the figures' table.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Writes every dirty page out and empties the page cache (root only); false when not permitted.
// Then waits three seconds: a virtual machine that hands the memory it frees back to its host
// (free page reporting, here 2 s after the free) fills the page cache of a run that starts
// sooner partly with memory it still has and partly with memory the host must give back first,
// by the timing of the hand-back (the same cold read took 0.07 s or 0.22 s); after the wait every
// run starts alike. The wait also keeps what every process on the machine reads back at once out
// of the run that comes first after the drop.
inline bool DropCaches() {
  ::sync();
  std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("3\n", f) >= 0;
  const bool dropped = std::fclose(f) == 0 && written;
  if (dropped) ::sleep(3);
  return dropped;
}

// The runs of a figure: korva's and its floor's, each timed by itself (it returns its seconds),
// with setup untimed before each.
struct Pair {
  std::function<double()> korva;
  std::function<double()> floor;
  std::function<void()> setup = [] {};
};

// The best of rounds of each, korva and its floor in turn (korva first in odd rounds, its floor
// in even ones); cold: the page cache dropped after each setup. With KORVA_BENCH_EACH set, every
// run's seconds go to standard error.
inline std::pair<double, double> BestInTurn(const Pair& runs, int rounds, bool cold) {
  const bool each = std::getenv("KORVA_BENCH_EACH") != nullptr;
  const auto run = [&](const std::function<double()>& timed) {
    runs.setup();
    if (cold) DropCaches();
    return timed();
  };
  double korva = 1e9, floor = 1e9;
  for (int i = 0; i < rounds; ++i) {
    double k = 0, f = 0;
    if (i % 2 == 0) {
      k = run(runs.korva);
      f = run(runs.floor);
    } else {
      f = run(runs.floor);
      k = run(runs.korva);
    }
    if (each) std::fprintf(stderr, "  run %d: korva %.3f s, floor %.3f s\n", i + 1, k, f);
    korva = std::min(korva, k);
    floor = std::min(floor, f);
  }
  return {korva, floor};
}

// Whether the figures of a cache state are taken: both when cache is empty, else "warm" or
// "cold" alone.
inline bool CacheWanted(const std::string& cache, bool cold) {
  return cache.empty() || cache == (cold ? "cold" : "warm");
}

// What the figures are of: the log's size, how they are taken, whether cold ones can be.
inline void PrintBoardLine(long long records, bool can_drop) {
  std::printf(
      "USER.LOG: %lld records, %lld bytes; each figure the best of 5, korva and its floor "
      "in turn\n",
      records, records * 200);
  if (!can_drop) {
    std::printf("the page cache cannot be dropped here (not root): no cold figures\n");
  }
}

// The header and a line of the figures' table, as the README shows it.
inline void PrintTableHeader() {
  std::printf("| job | records | cache | korva (s) | floor (s) | korva / floor | floor |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
}
inline void PrintTableLine(const char* job, long long records, bool cold, double korva,
                           double floor, const char* what) {
  std::printf("| %s | %lld | %s | %.3f | %.3f | %.2f | %s |\n", job, records,
              cold ? "cold" : "warm", korva, floor, korva / floor, what);
  std::fflush(stdout);
}

// The peak resident memory of this process so far, in KiB.
inline long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A new directory named name and this process's id in the temporary directory, so that
// benchmarks run at the same time never share one.
inline std::string MakeScratchDirectory(const std::string& name) {
  std::string dir =
      (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  return dir;
}

// A board directory made so, with a USER.LOG of records users.
inline std::string MakeBoard(const std::string& name, long long records) {
  std::string dir = MakeScratchDirectory(name);
  if (!WriteDemoUserLog(dir + "/USER.LOG", records, 1)) std::abort();
  return dir;
}

}  // namespace korva::bench
