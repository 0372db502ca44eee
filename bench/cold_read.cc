// What a cold read of the log costs by how long after the page cache was dropped it starts: the
// log read in 64 KB blocks, once at once after the drop, once after a second and once after
// three seconds, in turn, four times each. On a virtual machine that hands the memory it frees
// back to its host some time after the free (free page reporting), a read that starts before
// the hand-back refills the page cache with memory the machine still has, one that starts after
// it with memory the host must give back first, and one that starts as it happens with either.
// The cold runs of the other benchmarks start three seconds after the drop.
//
// usage: korva_bench_cold_read [RECORDS]   (default 1000000 records: 200 MB; root only)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"

namespace korva {
namespace {

// Drops the page cache, waits ms, then reads path in 64 KB blocks; the read's seconds, or a
// negative number when the cache cannot be dropped.
double ReadAfter(const std::string& path, int ms) {
  ::sync();
  std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (f == nullptr) return -1;
  const bool dropped = std::fputs("3\n", f) >= 0;
  if (std::fclose(f) != 0 || !dropped) return -1;
  ::usleep(static_cast<useconds_t>(ms) * 1000);
  return bench::Seconds([&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    static char block[65536 / 200 * 200];
    for (off_t at = 0; ::pread(fd, block, sizeof block, at) > 0; at += sizeof block) {
    }
    ::close(fd);
  });
}

int Main(int argc, char** argv) {
  const long long records = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const std::string dir = bench::MakeBoard("korva-bench-cold-read", records);
  const std::string log = dir + "/USER.LOG";
  std::printf("USER.LOG: %lld records, %lld bytes; each read in 64 KB blocks after a drop\n",
              records, records * 200);
  constexpr int kWaits[] = {0, 1000, 3000};
  double low[3] = {1e9, 1e9, 1e9}, high[3] = {0, 0, 0};
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 3; ++i) {
      const double s = ReadAfter(log, kWaits[i]);
      if (s < 0) {
        std::printf("the page cache cannot be dropped here (not root)\n");
        std::filesystem::remove_all(dir);
        return 0;
      }
      low[i] = std::min(low[i], s);
      high[i] = std::max(high[i], s);
    }
  }
  for (int i = 0; i < 3; ++i)
    std::printf("started %d ms after the drop: %.3f to %.3f s\n", kWaits[i], low[i], high[i]);
  if (FILE* f = std::fopen("/sys/module/page_reporting/parameters/page_reporting_delay_ms", "r")) {
    int delay = 0;
    if (std::fscanf(f, "%d", &delay) == 1) {
      std::printf("free page reporting: freed memory handed back %d ms after the free\n", delay);
    }
    std::fclose(f);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
