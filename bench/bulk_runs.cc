// A full search that matches nothing, a tag run and an untag run through the program's own code,
// each against a plain loop that does the same reads and writes and nothing else; and the memory
// they take for a small and a large log.
//
// usage: korva_bench_bulk [RECORDS [RUN]]   (default 1000000 records; RUN search, tag or untag
// for that one alone)
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/run_korva.h"
#include "platform/present_throttle.h"
#include "platform/terminal_encoder.h"
#include "platform/virtual_platform.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using Clock = std::chrono::steady_clock;

// The terminal's clock.
std::int64_t RealMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The virtual platform with the terminal's way of showing the screen: changed cells encoded and
// written out (to /dev/null) at most a few dozen times a second, and the keyboard looked at every
// few milliseconds.
class BenchPlatform : public VirtualPlatform {
 public:
  explicit BenchPlatform(const std::string& root)
      : VirtualPlatform(root), caps_(AnsiTermCaps(256)), encoder_(caps_) {
    null_ = ::open("/dev/null", O_WRONLY);
    int fds[2];
    if (::pipe(fds) == 0) idle_input_ = fds[0], idle_writer_ = fds[1];
  }
  ~BenchPlatform() override {
    ::close(null_);
    ::close(idle_input_);
    ::close(idle_writer_);
  }
  void Present() override {
    out_.clear();
    encoder_.Encode(Screen(), out_);
    if (!out_.empty() && ::write(null_, out_.data(), out_.size()) < 0) std::abort();
    throttle_.Shown(RealMs());
  }
  void PresentSoon() override {
    if (throttle_.Due(RealMs())) Present();
  }
  KeyCode ReadKeyNoWait() override {
    std::int64_t now = RealMs();
    if (now - last_poll_ >= 5) {
      last_poll_ = now;
      pollfd in{idle_input_, POLLIN, 0};
      ::poll(&in, 1, 0);
    }
    return VirtualPlatform::ReadKeyNoWait();
  }

 private:
  TermCaps caps_;
  TerminalEncoder encoder_;
  PresentThrottle throttle_;
  std::string out_;
  int null_ = -1, idle_input_ = -1, idle_writer_ = -1;
  std::int64_t last_poll_ = 0;
};

double Seconds(const std::function<void()>& run) {
  auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of three, to keep other work on the machine out of the figures.
double Best(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i)
    best = std::min(best, Seconds(run));
  return best;
}

void RunProgram(const std::string& dir, const std::function<void(VirtualPlatform&)>& script) {
  BenchPlatform platform(dir);
  platform.Keys({'x'});  // the title box
  script(platform);
  try {
    // /NB: the safety copy that every start makes is measured apart (korva_bench_safety_copy).
    RunKorva(platform, {"/NB"});
  } catch (const ScriptEnded&) {
  }
}

void Search(VirtualPlatform& p) {
  p.Keys({kKeyRight, 'A', kKeyEnter});
  p.Text("NO SUCH USER");
  p.Keys({kKeyEnter});
}
void Tag(VirtualPlatform& p) {
  p.Keys({kKeyTab, '0', kKeyEnter, 'y', kKeyEnter});
}
void Untag(VirtualPlatform& p) {
  p.Keys({kKeyShiftTab, 'y', kKeyEnter});
}

void PlainLoop(const std::string& path, bool write) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) std::abort();
  off_t size = ::lseek(fd, 0, SEEK_END);
  unsigned char record[200];
  for (off_t at = 0; at + 200 <= size; at += 200) {
    if (::pread(fd, record, 200, at) != 200) std::abort();
    if (write && ::pwrite(fd, record, 200, at) != 200) std::abort();
  }
  if (write) ::fdatasync(fd);
  ::close(fd);
}

long PeakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string MakeBoard(const std::string& name, long long records) {
  std::string dir = (std::filesystem::temp_directory_path() / name).string();
  std::filesystem::create_directories(dir);
  if (!WriteDemoUserLog(dir + "/USER.LOG", records, 1)) std::abort();
  return dir;
}

int Main(int argc, char** argv) {
  const long long records = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const std::string only = argc > 2 ? argv[2] : "";

  // Memory: the same runs over a small log first, then over the large one (both boards are made
  // first, so that making them is not counted against either).
  std::string small = MakeBoard("korva-bench-small", 1000);
  std::string large = MakeBoard("korva-bench-large", records);
  for (auto script : {Search, Tag, Untag})
    RunProgram(small, script);
  const long small_rss = PeakRssKb();

  const std::string log = large + "/USER.LOG";
  std::printf("USER.LOG: %lld records, %lld bytes\n", records, records * 200);
  std::printf("%-8s %12s %12s %8s\n", "run", "korva (s)", "plain (s)", "ratio");
  struct Row {
    const char* name;
    void (*script)(VirtualPlatform&);
    bool writes;
  };
  bool within = true;
  for (const Row& row :
       {Row{"search", Search, false}, Row{"tag", Tag, true}, Row{"untag", Untag, true}}) {
    if (!only.empty() && only != row.name) continue;
    double korva = Best([&] { RunProgram(large, row.script); });
    double plain = Best([&] { PlainLoop(log, row.writes); });
    std::printf("%-8s %12.3f %12.3f %8.2f\n", row.name, korva, plain, korva / plain);
    within &= korva <= 1.5 * plain;
  }
  const long large_rss = PeakRssKb();
  std::printf("peak memory: %ld KiB after 1000 records, %ld KiB after %lld records\n", small_rss,
              large_rss, records);
  std::printf("%s\n", within ? "each run within 1.5 times its plain loop"
                             : "a run took more than 1.5 times its plain loop");
  std::filesystem::remove_all(small);
  std::filesystem::remove_all(large);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
