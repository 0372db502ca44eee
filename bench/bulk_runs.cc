// The bulk runs through the program's own code: a full search that matches nothing, a tag run
// with nothing to tag and one that tags, an untag run and the unattended listing to KORVA.LOG,
// each against its floor, the plainest C loop that does the same job in 64 KB blocks: for the
// search, reading each block and matching; for tag and untag, reading each block, changing its
// marks and writing each changed block back once (the loop that writes each changed mark alone,
// under a lock on its block, is shown too); for the listing, reading each block and formatting
// the same bytes with plain copies into 64 KB blocks that are written out (checked byte for
// byte against KORVA.LOG). Then the memory the real korva binary takes for a listing of a small
// and of the large log, and that of this process.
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
#include "bench/bench_support.h"
#include "platform/present_throttle.h"
#include "platform/terminal/terminal_encoder.h"
#include "platform/virtual_platform.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using bench::MakeBoard;
using bench::PeakRssKb;
using bench::Seconds;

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
// The plain listing's heading: the shape of KORVA's, with a fixed date and time.
constexpr char kPlainHeading[] =
    "\r  Dec. 22, 2026                KORVA(tm) Version 1.81                 9:30 am \r"
    "                                  User Log Listing\r\r\r\r\n";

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

// The floor of tag and untag: each block read, the marks visit asks for set in it, and the block
// written back once when one of them changed. Returns how many marks changed.
template <typename Visit>
long BlockWriteLoop(const std::string& path, Visit visit) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) std::abort();
  static unsigned char block[kBlock];
  const off_t size = ::lseek(fd, 0, SEEK_END) / 200 * 200;
  long changed = 0;
  for (off_t at = 0; at < size; at += kBlock) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(kBlock, size - at));
    if (::pread(fd, block, want, at) != static_cast<ssize_t>(want)) std::abort();
    long before = changed;
    for (std::size_t r = 0; r < want; r += 200) {
      std::int16_t mark;
      if (visit(block + r, mark) && Int16At(block + r + 2) != mark) {
        block[r + 2] = static_cast<unsigned char>(mark & 0xff);
        block[r + 3] = static_cast<unsigned char>((mark >> 8) & 0xff);
        ++changed;
      }
    }
    if (changed != before && ::pwrite(fd, block, want, at) != static_cast<ssize_t>(want)) {
      std::abort();
    }
  }
  ::fdatasync(fd);
  ::close(fd);
  return changed;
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

bool TagVisit(const unsigned char* record, std::int16_t& mark) {
  mark = -1;
  return Int32At(record + 169) <= 32767 && Int16At(record + 117) < 994;
}
bool UntagVisit(const unsigned char* record, std::int16_t& mark) {
  mark = 0;
  return Int16At(record + 2) == -1;
}

long PlainTag(const std::string& path) {
  return BlockWriteLoop(path, TagVisit);
}
long PlainUntag(const std::string& path) {
  return BlockWriteLoop(path, UntagVisit);
}
// The same with each changed mark written alone, under a lock on its block.
long MarkWritesTag(const std::string& path) {
  return BlockLoop(path, true, TagVisit);
}
long MarkWritesUntag(const std::string& path) {
  return BlockLoop(path, true, UntagVisit);
}

// Every mark set or cleared, untimed: the state a run starts from.
void SetEveryMark(const std::string& path, std::int16_t value) {
  BlockWriteLoop(path, [value](const unsigned char*, std::int16_t& mark) {
    mark = value;
    return true;
  });
}

// Bytes of text at out.
char* Copy(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}
// A number's decimal digits at out, a minus sign first for a negative one.
char* Digits(char* out, long n) {
  char digits[24];
  int count = 0;
  unsigned long magnitude =
      n < 0 ? 0 - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) *out++ = '-';
  while (count > 0)
    *out++ = digits[--count];
  return out;
}
// A text field as the listing shows it, copied to out: its carriage return as a blank (or, for
// the password, after the blanks are stripped), cut to keep, blanks stripped at both ends, each
// control code as a blank.
char* Field(char* out, const unsigned char* p, int width, int keep, bool cr_first) {
  char copy[26];
  std::memcpy(copy, p, static_cast<std::size_t>(width));
  char* cr = static_cast<char*>(std::memchr(copy, '\r', static_cast<std::size_t>(width)));
  if (cr != nullptr && cr_first) *cr = ' ';
  int b = 0, e = std::min(width, keep);
  while (b < e && copy[b] == ' ')
    ++b;
  while (e > b && copy[e - 1] == ' ')
    --e;
  if (cr != nullptr) *cr = ' ';
  for (int i = b; i < e; ++i) {
    const unsigned char c = static_cast<unsigned char>(copy[i]);
    *out++ = c < 32 || c == 127 ? ' ' : copy[i];
  }
  return out;
}

// The listing's floor: the log read in 64 KB blocks and its listing's bytes formatted with plain
// copies into 64 KB blocks, each written when full. Returns how many bytes were written.
long PlainListing(const std::string& path, const std::string& out_path) {
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) std::abort();
  static char buffer[kBlock + 4096];
  char* at = buffer;
  long total = 0;
  auto flush = [&] {
    const std::size_t used = static_cast<std::size_t>(at - buffer);
    if (::write(out, buffer, used) != static_cast<ssize_t>(used)) std::abort();
    total += static_cast<long>(used);
    at = buffer;
  };
  const long count = [&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size / 200) : 0;
  }();
  at = Copy(at, kPlainHeading);
  long n = 0;
  BlockLoop(path, false, [&](const unsigned char* r, std::int16_t&) {
    ++n;
    at = Copy(at, "User # ");
    at = Digits(at, n);
    at = Copy(at, " \r\n User Name: ");
    at = Field(at, r + 12, 26, 24, true);
    *at++ = ' ';
    at = Field(at, r + 38, 26, 26, true);
    at = Copy(at, "\r\n User Password: ");
    at = Field(at, r + 64, 26, 26, false);
    at = Copy(at, "\r\n Calling From: ");
    at = Field(at, r + 90, 25, 25, false);
    at = Copy(at, "\r\n User Security: ");
    at = Digits(at, Int16At(r + 117));
    at = Copy(at, "\r\n User Access: ");
    at = Digits(at, Int16At(r + 115));
    at = Copy(at, "\r\n\r\r\n");
    if (n == count) {
      at = Copy(at, " Total Number Of Users in Log:  ");
      at = Digits(at, n);
      at = Copy(at, " \r\r\r\n");
    }
    if (at - buffer >= static_cast<std::ptrdiff_t>(kBlock)) flush();
    return false;
  });
  flush();
  ::close(out);
  return total;
}

// Whether two files hold the same bytes after their first line end (the listing's heading,
// which holds the time).
bool SameAfterHeading(const std::string& a, const std::string& b) {
  FILE* files[2] = {std::fopen(a.c_str(), "rb"), std::fopen(b.c_str(), "rb")};
  bool same = files[0] != nullptr && files[1] != nullptr;
  for (FILE* f : files) {
    for (int c, last = 0; same && (c = std::fgetc(f)) != EOF && !(last == '\r' && c == '\n');)
      last = c;
  }
  static char chunks[2][1 << 16];
  while (same) {
    const std::size_t got = std::fread(chunks[0], 1, sizeof chunks[0], files[0]);
    same = std::fread(chunks[1], 1, sizeof chunks[1], files[1]) == got &&
           std::memcmp(chunks[0], chunks[1], got) == 0;
    if (got == 0) break;
  }
  for (FILE* f : files) {
    if (f != nullptr) std::fclose(f);
  }
  return same;
}

// The peak memory of the real korva binary listing the board's log unattended, as peak_memory
// measures it.
long BinaryPeakRssKb(const std::string& dir) {
  std::filesystem::remove(dir + "/KORVA.LOG");
  const std::string command =
      std::string("'") + PEAK_MEMORY + "' '" + dir + "' '" + KORVA_BINARY + "' /FILE";
  FILE* out = ::popen(command.c_str(), "r");
  long kib = 0;
  if (out == nullptr || std::fscanf(out, "%ld", &kib) != 1 || ::pclose(out) != 0) std::abort();
  return kib;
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
  std::printf("USER.LOG: %lld records, %lld bytes; best of 3, korva and its floor in turn\n",
              records, records * 200);
  std::printf("%-9s %10s %10s %7s %7s  %s\n", "run", "korva (s)", "floor (s)", "ratio", "target",
              "floor");
  struct Row {
    const char* name;
    std::function<void()> korva;
    std::function<void()> plain;
    std::function<void()> setup;
    double target;
    const char* floor;
    std::function<void()> marks_alone;  // tag and untag: the loop of single mark writes
  };
  const auto run = [&](void (*script)(VirtualPlatform&)) {
    return [&large, script] { RunProgram(large, script); };
  };
  const auto clear_marks = [&] { SetEveryMark(log, 0); };
  const auto set_marks = [&] { SetEveryMark(log, -1); };
  const auto tag_first = [&] { clear_marks(), PlainTag(log); };
  const char* const kBlockWrites = "read each block, write each changed block once";
  const Row rows[] = {
      {"search", run(Search), [&] { plain_sink = PlainSearch(log); }, [] {}, 1.5,
       "read each block, match the four name fields", nullptr},
      {"tag-none", run(Tag), [&] { plain_sink = PlainTag(log); }, tag_first, 1.5, kBlockWrites,
       nullptr},
      {"tag", run(Tag), [&] { plain_sink = PlainTag(log); }, clear_marks, 1.5, kBlockWrites,
       [&] { plain_sink = MarkWritesTag(log); }},
      {"untag", run(Untag), [&] { plain_sink = PlainUntag(log); }, set_marks, 1.5, kBlockWrites,
       [&] { plain_sink = MarkWritesUntag(log); }},
      {"listing", [&] { RunListing(large); },
       [&] { plain_sink = PlainListing(log, large + "/PLAIN.LOG"); }, [] {}, 1.5,
       "read each block, format with plain copies, write 64 KB blocks", nullptr},
  };
  bool within = true;
  for (const Row& row : rows) {
    if (!only.empty() && only != row.name) continue;
    double korva = 1e9, plain = 1e9;
    for (int round = 0; round < 3; ++round) {
      row.setup();
      korva = std::min(korva, Seconds(row.korva));
      row.setup();
      plain = std::min(plain, Seconds(row.plain));
    }
    std::printf("%-9s %10.3f %10.3f %7.2f %7.1f  %s\n", row.name, korva, plain, korva / plain,
                row.target, row.floor);
    if (row.marks_alone) {
      const double alone = Best(row.marks_alone, row.setup);
      std::printf("%-9s %10s %10.3f %7.2f %7s  %s\n", "", "", alone, korva / alone, "",
                  "each changed mark written alone, under a lock on its block");
    }
    within &= korva <= row.target * plain;
  }
  // What each korva figure holds besides its run: a start (the activity lines, each synced, and
  // the first screen) and Esc.
  const double start =
      Best([&] { RunProgram(large, [](VirtualPlatform& p) { p.Keys({kKeyEsc}); }); });
  std::printf("a start of korva and Esc alone: %.3f s\n", start);
  if (only.empty() || only == "listing") {
    // The floor writes the listing's bytes but for the heading's date and time.
    const bool same = SameAfterHeading(large + "/KORVA.LOG", large + "/PLAIN.LOG");
    std::printf("listing: %lld bytes; after the heading %s\n",
                static_cast<long long>(std::filesystem::file_size(large + "/KORVA.LOG")),
                same ? "byte for byte the floor's" : "NOT the floor's bytes");
    within &= same;
  }
  const long large_rss = PeakRssKb();
  std::printf(
      "peak memory of the korva binary, korva /FILE: %ld KiB with 1000 records, %ld KiB "
      "with %lld\n",
      BinaryPeakRssKb(small), BinaryPeakRssKb(large), records);
  std::printf(
      "peak memory of this benchmark (the runs in-process): %ld KiB after 1000 records, "
      "%ld KiB after %lld\n",
      small_rss, large_rss, records);
  std::printf("%s\n", within ? "each run within its target"
                             : "a run took more than its target times its floor");
  std::filesystem::remove_all(small);
  std::filesystem::remove_all(large);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
