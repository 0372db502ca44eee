// The bulk runs through the program's own code: a full search that matches nothing, a tag run
// with nothing to tag and one that tags, an untag run and the unattended listing to KORVA.LOG,
// each against a plain C loop that reads the log in 64 KB blocks and does the same matching and
// writes and nothing else; and the memory they take for a small and a large log.
//
// usage: korva_bench_bulk [RECORDS [RUN]]   (default 1000000 records; RUN search, tag-none, tag,
// untag or listing for that one alone)
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// written out (to /dev/null) at most a few dozen times a second, the keyboard looked at every few
// milliseconds, and the terminal's clock.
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
  std::int64_t MonotonicMs() override { return RealMs(); }
  void WriteConsole(std::string_view text) override {
    if (::write(null_, text.data(), text.size()) < 0) std::abort();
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

// The best of three, to keep other work on the machine out of the figures; setup runs untimed
// before each.
double Best(
    const std::function<void()>& run, const std::function<void()>& setup = [] {}) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    setup();
    best = std::min(best, Seconds(run));
  }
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

// korva /FILE: the listing of the whole log to KORVA.LOG, unattended. The previous KORVA.LOG is
// removed first, so that its safety copy is not part of the figure.
void RunListing(const std::string& dir) {
  std::filesystem::remove(dir + "/KORVA.LOG");
  BenchPlatform platform(dir);
  if (RunKorva(platform, {"/FILE"}).status != 0) std::abort();
}

void Search(VirtualPlatform& p) {
  p.Keys({kKeyRight, 'A', kKeyEnter});
  p.Text("NO SUCH USER");
  p.Keys({kKeyEnter});
}
// Threshold 32767: every user below security level 994.
void Tag(VirtualPlatform& p) {
  p.Keys({kKeyTab});
  p.Text("32767");
  p.Keys({kKeyEnter, 'y', kKeyEnter});
}
void Untag(VirtualPlatform& p) {
  p.Keys({kKeyShiftTab, 'y', kKeyEnter});
}

constexpr std::size_t kBlock = 65536 / 200 * 200;

std::int32_t Int32At(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}
std::int16_t Int16At(const unsigned char* p) {
  return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

// The plain loops: the log in 64 KB blocks of whole records; for each record, visit says
// whether its deletion mark is to become mark (its two bytes then written, under a lock on the
// block). Returns how many marks were written.
template <typename Visit>
long BlockLoop(const std::string& path, bool writes, Visit visit) {
  int fd = ::open(path.c_str(), writes ? O_RDWR : O_RDONLY);
  if (fd < 0) std::abort();
  static unsigned char block[kBlock];
  const off_t size = ::lseek(fd, 0, SEEK_END) / 200 * 200;
  long written = 0;
  for (off_t at = 0; at < size; at += kBlock) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(kBlock, size - at));
    struct flock lock {};
    lock.l_type = F_WRLCK, lock.l_whence = SEEK_SET, lock.l_start = at;
    lock.l_len = static_cast<off_t>(want);
    if (writes && ::fcntl(fd, F_OFD_SETLKW, &lock) != 0) std::abort();
    if (::pread(fd, block, want, at) != static_cast<ssize_t>(want)) std::abort();
    for (std::size_t r = 0; r < want; r += 200) {
      std::int16_t mark;
      if (visit(block + r, mark) && Int16At(block + r + 2) != mark) {
        unsigned char bytes[2] = {static_cast<unsigned char>(mark & 0xff),
                                  static_cast<unsigned char>((mark >> 8) & 0xff)};
        if (::pwrite(fd, bytes, 2, at + static_cast<off_t>(r) + 2) != 2) std::abort();
        ++written;
      }
    }
    lock.l_type = F_UNLCK;
    if (writes && ::fcntl(fd, F_OFD_SETLKW, &lock) != 0) std::abort();
  }
  if (writes) ::fdatasync(fd);
  ::close(fd);
  return written;
}

// The search's matching: the text in one of the four name fields, letters a to z folded.
bool PlainMatch(const unsigned char* record, const char* text, std::size_t length) {
  char folded[103];
  for (int i = 0; i < 103; ++i) {
    const char c = static_cast<char>(record[12 + i]);
    folded[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  const int offsets[] = {0, 26, 52, 78}, widths[] = {26, 26, 26, 25};
  for (int f = 0; f < 4; ++f) {
    const char* at = folded + offsets[f];
    const char* const end = at + widths[f];
    while (static_cast<std::size_t>(end - at) >= length) {
      at = static_cast<const char*>(std::memchr(at, text[0], end - at - length + 1));
      if (at == nullptr) break;
      if (std::memcmp(at, text, length) == 0) return true;
      ++at;
    }
  }
  return false;
}

// Where the plain loops leave their results, so that no work of theirs is optimised away.
volatile long plain_sink;

long PlainSearch(const std::string& path) {
  long found = 0;
  BlockLoop(path, false, [&](const unsigned char* record, std::int16_t&) {
    found += PlainMatch(record, "NO SUCH USER", 12);
    return false;
  });
  plain_sink = found;
  return found;
}

long PlainTag(const std::string& path) {
  return BlockLoop(path, true, [](const unsigned char* record, std::int16_t& mark) {
    mark = -1;
    return Int32At(record + 169) <= 32767 && Int16At(record + 117) < 994;
  });
}

long PlainUntag(const std::string& path) {
  return BlockLoop(path, true, [](const unsigned char* record, std::int16_t& mark) {
    mark = 0;
    return Int16At(record + 2) == -1;
  });
}

// Every mark set or cleared, untimed: the state a run starts from.
void SetEveryMark(const std::string& path, std::int16_t value) {
  BlockLoop(path, true, [value](const unsigned char*, std::int16_t& mark) {
    mark = value;
    return true;
  });
}

// The listing's bytes for the log, formatted as the listing formats them and written in 64 KB
// blocks (or with one write a record); returns how many were written.
long PlainListing(const std::string& path, const std::string& out_path,
                  bool write_each_record = false) {
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) std::abort();
  static char buffer[kBlock + 4096];
  std::size_t used = 0;
  long total = 0;
  auto flush = [&] {
    if (::write(out, buffer, used) != static_cast<ssize_t>(used)) std::abort();
    total += static_cast<long>(used);
    used = 0;
  };
  // A text field as the listing shows it: its carriage return as a blank, blanks stripped.
  auto field = [](const unsigned char* p, int width, int keep, char* copy, std::string_view& text) {
    std::memcpy(copy, p, static_cast<std::size_t>(width));
    if (char* cr = static_cast<char*>(std::memchr(copy, '\r', static_cast<std::size_t>(width))))
      *cr = ' ';
    int b = 0, e = std::min(width, keep);
    while (b < e && copy[b] == ' ')
      ++b;
    while (e > b && copy[e - 1] == ' ')
      --e;
    text = std::string_view(copy + b, static_cast<std::size_t>(e - b));
  };
  long n = 0;
  const off_t size = [&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size / 200 : 0;
  }();
  used += static_cast<std::size_t>(std::snprintf(buffer, 200, "\r%s", "heading"));
  BlockLoop(path, false, [&](const unsigned char* r, std::int16_t&) {
    ++n;
    char copies[4][26];
    std::string_view first, last, place, password;
    field(r + 12, 26, 24, copies[0], first);
    field(r + 38, 26, 26, copies[1], last);
    field(r + 90, 25, 25, copies[2], place);
    field(r + 64, 26, 26, copies[3], password);
    int at = std::snprintf(buffer + used, 4096,
                           "User # %ld \r\n User Name: %.*s %.*s\r\n User Password: %.*s \r\n"
                           " Calling From: %.*s\r\n User Security: %d\r\n User Access: %d\r\n"
                           "\r\r\n",
                           n, int(first.size()), first.data(), int(last.size()), last.data(),
                           int(password.size()), password.data(), int(place.size()), place.data(),
                           Int16At(r + 117), Int16At(r + 115));
    used += static_cast<std::size_t>(at);
    if (n == size) {
      used += static_cast<std::size_t>(
          std::snprintf(buffer + used, 4096, " Total Number Of Users in Log:  %ld \r\r\r\n", n));
    }
    if (used >= kBlock || write_each_record) flush();
    return false;
  });
  flush();
  ::close(out);
  return total;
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
  RunListing(small);
  const long small_rss = PeakRssKb();

  const std::string log = large + "/USER.LOG";
  std::printf("USER.LOG: %lld records, %lld bytes\n", records, records * 200);
  std::printf("%-9s %12s %12s %8s %8s\n", "run", "korva (s)", "plain (s)", "ratio", "target");
  struct Row {
    const char* name;
    std::function<void()> korva;
    std::function<void()> plain;
    std::function<void()> setup;
    double target;
  };
  const auto run = [&](void (*script)(VirtualPlatform&)) {
    return [&large, script] { RunProgram(large, script); };
  };
  const auto clear_marks = [&] { SetEveryMark(log, 0); };
  const auto set_marks = [&] { SetEveryMark(log, -1); };
  const auto tag_first = [&] { clear_marks(), PlainTag(log); };
  const Row rows[] = {
      {"search", run(Search), [&] { plain_sink = PlainSearch(log); }, [] {}, 1.5},
      {"tag-none", run(Tag), [&] { plain_sink = PlainTag(log); }, tag_first, 1.5},
      {"tag", run(Tag), [&] { plain_sink = PlainTag(log); }, clear_marks, 1.5},
      {"untag", run(Untag), [&] { plain_sink = PlainUntag(log); }, set_marks, 1.5},
      {"listing", [&] { RunListing(large); },
       [&] { plain_sink = PlainListing(log, large + "/PLAIN.LOG"); }, [] {}, 2.0},
  };
  bool within = true;
  for (const Row& row : rows) {
    if (!only.empty() && only != row.name) continue;
    double korva = Best(row.korva, row.setup);
    double plain = Best(row.plain, row.setup);
    std::printf("%-9s %12.3f %12.3f %8.2f %8.1f\n", row.name, korva, plain, korva / plain,
                row.target);
    within &= korva <= row.target * plain;
  }
  // What each korva figure holds besides its run: a start (the activity lines, each synced, and
  // the first screen) and Esc.
  const double start =
      Best([&] { RunProgram(large, [](VirtualPlatform& p) { p.Keys({kKeyEsc}); }); });
  std::printf("a start of korva and Esc alone: %.3f s\n", start);
  if (only.empty() || only == "listing") {
    // What the listing's output costs while it is written a record at a time.
    const double each = Best([&] { plain_sink = PlainListing(log, large + "/PLAIN.LOG", true); });
    std::printf("listing: the plain loop with one write a record takes %.3f s\n", each);
    // The plain loop writes the listing's bytes but for the heading's date and time.
    std::printf("listing bytes: korva %lld, plain loop %lld\n",
                static_cast<long long>(std::filesystem::file_size(large + "/KORVA.LOG")),
                static_cast<long long>(std::filesystem::file_size(large + "/PLAIN.LOG")));
  }
  const long large_rss = PeakRssKb();
  std::printf("peak memory: %ld KiB after 1000 records, %ld KiB after %lld records\n", small_rss,
              large_rss, records);
  std::printf("%s\n", within ? "each run within its target"
                             : "a run took more than its target times its plain loop");
  std::filesystem::remove_all(small);
  std::filesystem::remove_all(large);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
