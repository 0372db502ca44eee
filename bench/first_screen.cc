// How long a start of the real korva binary takes to show its first screen (the title box over
// record 1) with a large USER.LOG, with the start-up safety copy and without it (/NB), and how
// long the run takes to end when Esc is pressed at once (an end waits for the copy to be
// complete); against cp and sync copying the same log.
//
// usage: korva_bench_first_screen [RECORDS]   (default 10737418 records: 2 GiB)
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A log of the records asked for: generated users, repeated.
void MakeLog(const std::string& path, long long records) {
  const long long generated = std::min<long long>(records, 1'000'000);
  if (!WriteDemoUserLog(path, generated, 1)) std::abort();
  std::ifstream in(path, std::ios::binary);
  std::vector<char> one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (long long left = records - generated; left > 0; left -= generated) {
    out.write(one.data(), static_cast<std::streamsize>(std::min(left, generated) * 200));
  }
}

struct Start {
  double first_screen;  // seconds from the start to the title box on the terminal
  double ended;         // seconds from the start to the end of the run, Esc pressed at once
};

// Runs korva in a terminal of 80 by 25 in dir.
Start RunOnce(const std::string& dir, const std::vector<std::string>& args) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> argv = {const_cast<char*>(KORVA_BINARY)};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KORVA_BINARY, argv.data());
    ::_exit(127);
  }
  Start result{};
  std::string seen;
  bool title = false, esc_sent = false;
  for (;;) {
    pollfd out{terminal, POLLIN, 0};
    if (::poll(&out, 1, 20) > 0) {
      char bytes[4096];
      const ssize_t got = ::read(terminal, bytes, sizeof bytes);
      if (got <= 0) break;  // the run ended
      seen.append(bytes, static_cast<std::size_t>(got));
    }
    if (!title && seen.find("Any Key To Continue.") != std::string::npos) {
      result.first_screen = Since(start);
      title = true;
      if (::write(terminal, "x", 1) != 1) std::abort();
      seen.clear();
    } else if (title && !esc_sent && !seen.empty()) {
      if (::write(terminal, "\x1b", 1) != 1) std::abort();
      esc_sent = true;
    }
    int status;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  ::waitpid(pid, nullptr, 0);
  result.ended = Since(start);
  ::close(terminal);
  return result;
}

int Main(int argc, char** argv) {
  const long long records = argc > 1 ? std::atoll(argv[1]) : 10'737'418;
  const std::string dir = bench::MakeScratchDirectory("korva-bench-first-screen");
  MakeLog(dir + "/USER.LOG", records);
  std::printf(
      "USER.LOG: %lld records, %lld bytes; the real binary in a terminal of 80x25, best "
      "of 3\n",
      records, records * 200);
  std::printf("%-14s %16s %16s\n", "start", "first screen (s)", "ended (s)");
  bool within = true;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"/NB"}}) {
    Start best{1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
      const Start s = RunOnce(dir, args);
      best.first_screen = std::min(best.first_screen, s.first_screen);
      best.ended = std::min(best.ended, s.ended);
    }
    std::printf("%-14s %16.3f %16.3f\n", args.empty() ? "korva" : "korva /NB", best.first_screen,
                best.ended);
    within &= best.first_screen <= 0.1;
  }
  const Clock::time_point start = Clock::now();
  if (std::system(("cp '" + dir + "/USER.LOG' '" + dir + "/CP.SOL' && sync '" + dir + "/CP.SOL'")
                      .c_str()) != 0) {
    std::abort();
  }
  std::printf("cp and sync of the log: %.3f s\n", Since(start));
  std::printf("%s\n",
              within ? "the first screen within 0.1 s" : "the first screen took over 0.1 s");
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
