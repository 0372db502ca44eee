// The bulk runs through the program's own code, each against its floor, the plainest C loop that
// does the same job for the user in 64 KB blocks of whole records:
//   search       a search that finds nothing, for a text with blanks: each block read, its letters
//                folded once, then in each record one memmem in each of the four name fields and
//                one in the first and last name joined by a blank;
//   search-word  the same for a text without a blank: the four fields only;
//   tag-none     a tag run where every user that counts is marked already: each block read, its
//                users counted and their marks tested, USER.LOG synced, and the run's activity
//                line (80 bytes) appended to Node.Log and synced, as korva does;
//   tag, untag   each block read, its marks changed, each changed block written back once,
//                USER.LOG synced, the activity line as above;
//   listing      korva /FILE without a KORVA.LOG: each block read, the listing's bytes formatted
//                with plain copies into 64 KB blocks written to a new file, synced and renamed
//                to its name (checked byte for byte against KORVA.LOG after the heading);
//   listing-again  the same with the previous listing there, which is kept as KORVALOG.SOL: the
//                floor links it to that name (a link and a rename), then lists.
// korva's figure for search, tag and untag is the time from the key that starts the job until
// the program waits for a key again after it; for the listings the whole run. Each figure is
// the best of five, korva and its floor in turn, with the page cache warm and, when the page
// cache can be dropped (root), cold.
//
// usage: korva_bench_bulk [RECORDS [RUN [CACHE]]]   (default 1000000 records; RUN one of the
// above, "" for all; CACHE "warm" or "cold" for those figures alone)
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
#include <optional>
#include <string>
#include <tuple>

#include "app/run_korva.h"
#include "bench/bench_support.h"
#include "platform/present_throttle.h"
#include "platform/terminal/terminal_encoder.h"
#include "platform/virtual_platform.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using bench::BestInTurn;
using bench::CacheWanted;
using bench::DropCaches;
using bench::MakeBoard;
using bench::Pair;
using bench::PeakRssKb;
using bench::PrintBoardLine;
using bench::PrintTableHeader;
using bench::PrintTableLine;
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
    const KeyCode key = VirtualPlatform::ReadKeyNoWait();
    if (key == start_key_ && !started_) started_ = std::chrono::steady_clock::now();
    return key;
  }
  // The job's time starts when key is read.
  void StartAt(KeyCode key) { start_key_ = key; }
  // The seconds since the job's key was read.
  double SinceStart() const {
    if (!started_) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - *started_).count();
  }

 private:
  TermCaps caps_;
  TerminalEncoder encoder_;
  PresentThrottle throttle_;
  std::string out_;
  int null_ = -1, idle_input_ = -1, idle_writer_ = -1;
  std::int64_t last_poll_ = 0;
  KeyCode start_key_ = kNoKey;
  std::optional<std::chrono::steady_clock::time_point> started_;
};

// A job in the running program, from its first key (after the title box's): the seconds from
// that key until the program waits for a key with none left.
double RunJob(const std::string& dir, KeyCode first,
              const std::function<void(VirtualPlatform&)>& script) {
  BenchPlatform platform(dir);
  platform.Keys({'x'});  // the title box
  platform.StartAt(first);
  script(platform);
  try {
    // /NB: the safety copy that every start makes is measured apart (korva_bench_safety_copy).
    RunKorva(platform, {"/NB"});
  } catch (const ScriptEnded&) {
  }
  return platform.SinceStart();
}

// korva /FILE: the listing of the whole log to KORVA.LOG, unattended, the whole run.
double RunListing(const std::string& dir) {
  return Seconds([&] {
    BenchPlatform platform(dir);
    if (RunKorva(platform, {"/FILE"}).status != 0) std::abort();
  });
}

constexpr char kFullNameText[] = "NO SUCH USER";
constexpr char kWordText[] = "NOSUCHUSER";
void Search(VirtualPlatform& p) {
  p.Keys({kKeyRight, 'A', kKeyEnter});
  p.Text(kFullNameText);
  p.Keys({kKeyEnter});
}
void SearchWord(VirtualPlatform& p) {
  p.Keys({kKeyRight, 'A', kKeyEnter});
  p.Text(kWordText);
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

// The search's floor: each block's letters a to z folded once and one memmem over the whole
// folded block, a find counted when it lies inside one of the four name fields of a record
// (the search goes on past any other); for a text with a blank, the first and last name of each
// record (each up to its carriage return, blanks at both ends stripped) joined by a blank, one
// line each, and one memmem over those lines. Returns how many finds count.
long PlainSearch(const std::string& path, std::string_view text) {
  const bool full_name = text.find(' ') != std::string_view::npos;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  static unsigned char block[kBlock];
  static char folded[kBlock];
  static char names[kBlock / 200 * 54];
  long found = 0;
  for (off_t at = 0;; at += kBlock) {
    const ssize_t got = ::pread(fd, block, kBlock, at) / 200 * 200;
    if (got < 200) break;
    for (ssize_t i = 0; i < got; ++i) {
      const unsigned char c = block[i];
      folded[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    for (const char* from = folded; from < folded + got;) {
      const char* hit = static_cast<const char*>(
          ::memmem(from, static_cast<std::size_t>(folded + got - from), text.data(), text.size()));
      if (hit == nullptr) break;
      const long offset = (hit - folded) % 200, end = offset + static_cast<long>(text.size());
      found += (offset >= 12 && end <= 38) || (offset >= 38 && end <= 64) ||
               (offset >= 64 && end <= 90) || (offset >= 90 && end <= 115);
      from = hit + 1;
    }
    if (!full_name) continue;
    char* line = names;
    for (ssize_t r = 0; r < got; r += 200) {
      for (int offset : {12, 38}) {
        const char* b = folded + r + offset;
        const char* cr = static_cast<const char*>(std::memchr(b, '\r', 26));
        const char* e = cr != nullptr ? cr : b + 26;
        while (b < e && *b == ' ')
          ++b;
        while (e > b && e[-1] == ' ')
          --e;
        std::memcpy(line, b, static_cast<std::size_t>(e - b));
        line += e - b;
        *line++ = offset == 12 ? ' ' : '\n';
      }
    }
    for (const char* from = names; from < line;) {
      const char* hit = static_cast<const char*>(
          ::memmem(from, static_cast<std::size_t>(line - from), text.data(), text.size()));
      if (hit == nullptr) break;
      ++found;
      from = static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(line - hit)));
    }
  }
  ::close(fd);
  return found;
}

// The floor of tag and untag: each block read, the marks visit asks for set in it, and the block
// written back once when one of them changed, the log synced. Returns how many records visit
// counted (the number the run shows). Blocks of block_size bytes (at most four of kBlock).
template <typename Visit>
long BlockWriteLoop(const std::string& path, Visit visit, std::size_t block_size = kBlock) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0 || block_size > 4 * kBlock) std::abort();
  static unsigned char block[4 * kBlock];
  const off_t size = ::lseek(fd, 0, SEEK_END) / 200 * 200;
  long counted = 0;
  for (off_t at = 0; at < size; at += static_cast<off_t>(block_size)) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(block_size, size - at));
    if (::pread(fd, block, want, at) != static_cast<ssize_t>(want)) std::abort();
    bool changed = false;
    for (std::size_t r = 0; r < want; r += 200) {
      std::int16_t mark;
      if (!visit(block + r, mark)) continue;
      ++counted;
      if (Int16At(block + r + 2) != mark) {
        block[r + 2] = static_cast<unsigned char>(mark & 0xff);
        block[r + 3] = static_cast<unsigned char>((mark >> 8) & 0xff);
        changed = true;
      }
    }
    if (changed && ::pwrite(fd, block, want, at) != static_cast<ssize_t>(want)) std::abort();
  }
  ::fdatasync(fd);
  ::close(fd);
  return counted;
}

// Where the plain loops leave their results, so that no work of theirs is optimised away.
volatile long plain_sink;

bool TagVisit(const unsigned char* record, std::int16_t& mark) {
  mark = -1;
  return Int32At(record + 169) <= 32767 && Int16At(record + 117) < 994;
}
bool UntagVisit(const unsigned char* record, std::int16_t& mark) {
  mark = 0;
  return Int16At(record + 2) == -1;
}

// The activity line a tag or untag run leaves: 80 bytes appended to the board's Node.Log, synced.
void AppendActivityLine(const std::string& path) {
  const std::string node_log = path.substr(0, path.rfind('/')) + "/Node.Log";
  const int fd = ::open(node_log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  char line[81];
  std::snprintf(line, sizeof line, "%-80s", "12-25-2026 08:00:00 Tagged 1 Users for DELETION");
  if (fd < 0 || ::write(fd, line, 80) != 80 || ::fdatasync(fd) != 0) std::abort();
  ::close(fd);
}

long PlainTag(const std::string& path, std::size_t block_size = kBlock) {
  const long counted = BlockWriteLoop(path, TagVisit, block_size);
  AppendActivityLine(path);
  return counted;
}
long PlainUntag(const std::string& path, std::size_t block_size = kBlock) {
  const long counted = BlockWriteLoop(path, UntagVisit, block_size);
  AppendActivityLine(path);
  return counted;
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
// copies into 64 KB blocks, each written when full, to a new file that is synced and renamed to
// out_path. Returns how many bytes were written.
long PlainListing(const std::string& path, const std::string& out_path) {
  const std::string new_path = out_path + ".new";
  int out = ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
  if (::fdatasync(out) != 0 || ::rename(new_path.c_str(), out_path.c_str()) != 0) std::abort();
  ::close(out);
  return total;
}

// The second listing's floor: the previous listing kept as the backup by a link to a temporary
// name renamed to the backup's, then the listing.
long PlainListingAgain(const std::string& path, const std::string& out_path,
                       const std::string& backup_path) {
  const std::string link_path = backup_path + ".new";
  if (::link(out_path.c_str(), link_path.c_str()) != 0 ||
      ::rename(link_path.c_str(), backup_path.c_str()) != 0) {
    std::abort();
  }
  return PlainListing(path, out_path);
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

// A checksum of a file's bytes, to tell whether korva and its floor left the same log.
std::uint64_t Checksum(const std::string& path) {
  std::uint64_t sum = 1469598103934665603ull;
  BlockLoop(path, false, [&](const unsigned char* r, std::int16_t&) {
    for (int i = 0; i < 200; ++i)
      sum = (sum ^ r[i]) * 1099511628211ull;
    return false;
  });
  return sum;
}

int Main(int argc, char** argv) {
  const long long records = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string cache = argc > 3 ? argv[3] : "";

  // Memory: the same runs over a small log first, then over the large one (both boards are made
  // first, so that making them is not counted against either).
  std::string small = MakeBoard("korva-bench-small", 1000);
  std::string large = MakeBoard("korva-bench-large", records);
  RunJob(small, kKeyRight, Search);
  RunJob(small, kKeyTab, Tag);
  RunJob(small, kKeyShiftTab, Untag);
  RunListing(small);
  const long small_rss = PeakRssKb();

  const std::string log = large + "/USER.LOG";
  const std::string listing = large + "/KORVA.LOG", backup = large + "/KORVALOG.SOL";
  const std::string plain = large + "/PLAIN.LOG", plain_backup = large + "/PLAIN.SOL";
  const bool can_drop = DropCaches();
  PrintBoardLine(records, can_drop);
  struct Row {
    const char* name;
    Pair runs;
    const char* floor;
  };
  const auto job = [&](KeyCode first, void (*script)(VirtualPlatform&)) {
    return [&large, first, script] { return RunJob(large, first, script); };
  };
  const auto timed = [](std::function<void()> run) { return [run] { return Seconds(run); }; };
  const auto clear_marks = [&] { SetEveryMark(log, 0); };
  const auto set_marks = [&] { SetEveryMark(log, -1); };
  const auto tag_first = [&] { clear_marks(), PlainTag(log); };
  const auto no_listing = [&] {
    for (const std::string& f : {listing, backup, plain, plain_backup})
      std::filesystem::remove(f);
  };
  const auto a_listing = [&] {
    if (!std::filesystem::exists(listing)) RunListing(large);
    if (!std::filesystem::exists(plain)) PlainListing(log, plain);
  };
  const Row rows[] = {
      {"search",
       {job(kKeyRight, Search), timed([&] { plain_sink = PlainSearch(log, kFullNameText); })},
       "read each block, fold its letters once, one memmem over the block (a find inside one of "
       "the four name fields counts), one over its first and last names joined by a blank"},
      {"search-word",
       {job(kKeyRight, SearchWord), timed([&] { plain_sink = PlainSearch(log, kWordText); })},
       "read each block, fold its letters once, one memmem over the block (a find inside one of "
       "the four name fields counts)"},
      {"tag-none",
       {job(kKeyTab, Tag), timed([&] { plain_sink = PlainTag(log); }), tag_first},
       "read each block, count its users and test their marks, sync, one activity line"},
      {"tag",
       {job(kKeyTab, Tag), timed([&] { plain_sink = PlainTag(log); }), clear_marks},
       "read each block, mark it, write each changed block once, sync, one activity line"},
      {"untag",
       {job(kKeyShiftTab, Untag), timed([&] { plain_sink = PlainUntag(log); }), set_marks},
       "read each block, mark it, write each changed block once, sync, one activity line"},
      {"listing",
       {[&] { return RunListing(large); }, timed([&] { plain_sink = PlainListing(log, plain); }),
        no_listing},
       "read each block, format with plain copies into 64 KB writes to a new file, sync, rename"},
      {"listing-again",
       {[&] { return RunListing(large); },
        timed([&] { plain_sink = PlainListingAgain(log, plain, plain_backup); }), a_listing},
       "the previous listing linked to the backup's name, then the listing's floor"},
  };
  PrintTableHeader();
  bool within = true;
  std::string over;
  for (const bool cold : {false, true}) {
    if ((cold && !can_drop) || !CacheWanted(cache, cold)) continue;
    for (const Row& row : rows) {
      if (!only.empty() && only != row.name) continue;
      const auto [korva, floor] = BestInTurn(row.runs, 5, cold);
      PrintTableLine(row.name, records, cold, korva, floor, row.floor);
      if (korva > 1.2 * floor) {
        within = false;
        over += std::string(" ") + row.name + (cold ? " (cold)" : "");
      }
    }
  }
  // The floors did the same job: the same marks, the same listing.
  bool same = true;
  for (const auto& [name, setup, korva, floor] :
       {std::tuple<const char*, std::function<void()>, std::function<void()>,
                   std::function<void()>>{"tag", clear_marks, [&] { RunJob(large, kKeyTab, Tag); },
                                          [&] { PlainTag(log); }},
        {"untag", set_marks, [&] { RunJob(large, kKeyShiftTab, Untag); },
         [&] { PlainUntag(log); }}}) {
    if (!only.empty() && only != name) continue;
    setup();
    korva();
    const std::uint64_t by_korva = Checksum(log);
    setup();
    floor();
    if (Checksum(log) != by_korva) {
      std::printf("%s: the floor left USER.LOG NOT as korva did\n", name);
      same = false;
    }
  }
  if (only.empty() || only.starts_with("listing")) {
    // The floor writes the listing's bytes but for the heading's date and time.
    const bool listed = SameAfterHeading(listing, plain);
    std::printf("listing: %lld bytes; after the heading %s\n",
                static_cast<long long>(std::filesystem::file_size(listing)),
                listed ? "byte for byte the floor's" : "NOT the floor's bytes");
    same &= listed;
  }
  // Each changed mark written alone, under a lock on its block, for comparison.
  for (const auto& [name, setup, loop] :
       {std::tuple<const char*, std::function<void()>, long (*)(const std::string&)>{
            "tag", clear_marks, MarkWritesTag},
        {"untag", set_marks, MarkWritesUntag}}) {
    if (!only.empty() && only != name) continue;
    double alone = 1e9;
    for (int i = 0; i < 3; ++i) {
      setup();
      const auto marks_alone = loop;  // a binding of its own, for the lambda
      alone = std::min(alone, Seconds([&] { plain_sink = marks_alone(log); }));
    }
    std::printf("%s with each changed mark written alone, under a lock on its block: %.3f s\n",
                name, alone);
  }
  // korva's tag and untag go four blocks at a time: their floors with blocks of that size, warm,
  // for comparison.
  for (const auto& [name, setup, loop] :
       {std::tuple<const char*, std::function<void()>, long (*)(const std::string&, std::size_t)>{
            "tag", clear_marks, PlainTag},
        {"untag", set_marks, PlainUntag}}) {
    if (!only.empty() && only != name) continue;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      setup();
      const auto floor = loop;  // a binding of its own, for the lambda
      best = std::min(best, Seconds([&] { plain_sink = floor(log, 4 * kBlock); }));
    }
    std::printf(
        "%s's floor in blocks of %zu bytes, as korva's tag and untag read and write: %.3f s\n",
        name, 4 * kBlock, best);
  }
  // What the listings hold besides the listing: a start of korva.
  double start = 1e9;
  for (int i = 0; i < 3; ++i) {
    start = std::min(start, Seconds([&] {
                       BenchPlatform platform(large);
                       platform.Keys({'x', kKeyEsc});
                       try {
                         RunKorva(platform, {"/NB"});
                       } catch (const ScriptEnded&) {
                       }
                     }));
  }
  std::printf("a start of korva and Esc alone: %.3f s\n", start);
  const long large_rss = PeakRssKb();
  std::printf(
      "peak memory of the korva binary, korva /FILE: %ld KiB with 1000 records, %ld KiB "
      "with %lld\n",
      BinaryPeakRssKb(small), BinaryPeakRssKb(large), records);
  std::printf(
      "peak memory of this benchmark (the runs in-process): %ld KiB after 1000 records, "
      "%ld KiB after %lld\n",
      small_rss, large_rss, records);
  std::printf("%s%s\n",
              within ? "each run within 1.2 times its floor" : "more than 1.2 times the floor:",
              over.c_str());
  if (!same) std::printf("a floor did NOT do the same job\n");
  std::filesystem::remove_all(small);
  std::filesystem::remove_all(large);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
