// korva_soak [KEYS] [SEED]: the long random-key soak (default 1,000,000 keys, a seed from the
// clock). Prints the seed, and the seed again on failure.
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "soak/key_soak.h"

namespace {

unsigned soak_seed = 0;

// A soak that stops making progress is a failure, not a hang.
void OnWatchdog(int) {
  char line[96];
  int n = std::snprintf(line, sizeof line, "soak FAILED with seed %u: no end in time\n", soak_seed);
  if (n > 0) (void)!::write(STDOUT_FILENO, line, static_cast<std::size_t>(n));
  ::_exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  const long long keys = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const unsigned seed =
      argc > 2 ? static_cast<unsigned>(std::atoll(argv[2]))
               : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() %
                                       1'000'000'000);
  std::string dir = (std::filesystem::temp_directory_path() / "korva-soak-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 2;
  soak_seed = seed;
  std::signal(SIGALRM, OnWatchdog);
  ::alarm(static_cast<unsigned>(120 + keys / 200));  // far beyond the time it takes
  std::printf("soak: %lld keys, seed %u\n", keys, seed);
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  korva::testing::SoakReport report = korva::testing::RunKeySoak(dir, keys, seed);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(dir);
  std::printf("soak: %lld keys in %lld runs, %lld full checks, %.1f s\n",
              static_cast<long long>(report.keys), static_cast<long long>(report.runs),
              static_cast<long long>(report.checks), seconds);
  if (!report.failure.empty()) {
    std::printf("soak FAILED with seed %u: %s\n", seed, report.failure.c_str());
    return 1;
  }
  std::printf("soak: every invariant held\n");
  return 0;
}
