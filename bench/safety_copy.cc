// The safety copy that every interactive start makes of USER.LOG, and the keeping of the previous
// KORVA.LOG as KORVALOG.SOL before a listing replaces it, each against cp and sync doing the
// same.
//
// usage: korva_bench_safety_copy [RECORDS]   (default 1000000 records: 200 MB)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_support.h"
#include "platform/files/dos_files.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using bench::Seconds;

int Main(int argc, char** argv) {
  const long long records = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const std::string dir = bench::MakeScratchDirectory("korva-bench-safety-copy");
  const std::string log = dir + "/USER.LOG";
  if (!WriteDemoUserLog(log, records, 1)) std::abort();

  // Best of three, the two taken in turn so that other work on the machine weighs on both.
  double copy = 1e9, cp = 1e9;
  for (int round = 0; round < 3; ++round) {
    copy = std::min(copy, Seconds([&] {
                      ErrorSink errors;
                      DosFiles files(dir, errors);
                      if (files.CopyKeepStamp("USER.LOG", "USER.SOL") != 0) std::abort();
                    }));
    cp = std::min(cp, Seconds([&] {
                    if (std::system(("cp --preserve=timestamps '" + log + "' '" + dir +
                                     "/CP.SOL' && sync '" + dir + "/CP.SOL'")
                                        .c_str()) != 0) {
                      std::abort();
                    }
                  }));
  }
  // The previous listing, as large as the log, kept as KORVALOG.SOL: a new KORVA.LOG each round
  // (made outside the time), since the one kept is KORVALOG.SOL itself afterwards.
  const std::string listing = dir + "/KORVA.LOG";
  double keep = 1e9, keep_cp = 1e9;
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove(listing);
    std::filesystem::copy_file(log, listing);
    keep = std::min(keep, Seconds([&] {
                      ErrorSink errors;
                      DosFiles files(dir, errors);
                      if (files.KeepPrevious("KORVA.LOG", "KORVALOG.SOL") != 0) std::abort();
                    }));
    keep_cp = std::min(keep_cp, Seconds([&] {
                         if (std::system(("cp --preserve=timestamps '" + listing + "' '" + dir +
                                          "/CP.SOL' && sync '" + dir + "/CP.SOL'")
                                             .c_str()) != 0) {
                           std::abort();
                         }
                       }));
  }
  std::printf("USER.LOG: %lld records, %lld bytes\n", records, records * 200);
  std::printf("%-8s %12s %12s %8s\n", "run", "korva (s)", "cp+sync (s)", "ratio");
  std::printf("%-8s %12.3f %12.3f %8.2f   (the safety copy at start, against cp and sync)\n",
              "copy", copy, cp, copy / cp);
  std::printf("%-8s %12.6f %12.3f %8.4f   (KORVA.LOG of the same size kept as KORVALOG.SOL)\n",
              "listing", keep, keep_cp, keep / keep_cp);
  std::printf("%s\n", copy <= 1.2 * cp ? "the copy within 1.2 times cp and sync"
                                       : "the copy took more than 1.2 times cp and sync");
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
