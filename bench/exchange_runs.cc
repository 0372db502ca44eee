// --export and --import through the program's own code over a generated log, each against a
// plain C loop that reads the log in 64 KB blocks and formats the same CSV (or JSON Lines)
// bytes: for the export written in 64 KB blocks to a file that is synced, for the import of the
// unchanged file compared with the file read in 64 KB blocks. Each the best of five, korva and
// its floor in turn, with the page cache warm and, when it can be dropped (root), cold. And the
// memory they take for a small and a large log.
//
// --check of the same log against the export's time, with its peak memory, also for a log of
// users who all share one name.
//
// usage: korva_bench_exchange [RECORDS [RUN [CACHE]]]   (default 1000000; RUN "export csv",
// "export json", "import csv", "import json" or "import changes" for that one alone, with no
// memory figures and no check, "" for all; CACHE "warm" or "cold" for those figures alone)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_support.h"
#include "exchange/exchange_text.h"
#include "exchange/run_exchange.h"
#include "platform/virtual_platform.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using bench::BestInTurn;
using bench::CacheWanted;
using bench::DropCaches;
using bench::MakeBoard;
using bench::PeakRssKb;
using bench::PrintBoardLine;
using bench::PrintTableHeader;
using bench::PrintTableLine;
using bench::Seconds;

void Korva(const std::string& dir, const std::vector<std::string>& args) {
  VirtualPlatform platform(dir);
  StringOutput out;
  if (RunExchange(platform, args, out).status != 0) std::abort();
}

constexpr std::size_t kBlock = 65536 / 200 * 200;

// The plain formatting of a record: a table of each code's UTF-8 bytes, the values cut and
// stripped as the export cuts them, quoted where they need it.
struct Plain {
  char utf8[256][4];
  int length[256];
  bool json;

  explicit Plain(bool j) : json(j) {
    for (int c = 0; c < 256; ++c) {
      const std::string_view form = ExchangeCharacter(static_cast<std::uint8_t>(c));
      std::memcpy(utf8[c], form.data(), form.size());
      length[c] = static_cast<int>(form.size());
    }
  }
  static int Int16(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }
  static long Int32(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
  }
  static char* Number(char* at, long n) { return std::to_chars(at, at + 24, n).ptr; }
  static char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  char* Text(char* at, const unsigned char* p, int width, bool name) {
    const unsigned char* end = p + width;
    if (name) {
      if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(width)))
        end = static_cast<const unsigned char*>(cr);
    }
    while (end > p && end[-1] == ' ')
      --end;
    const bool quote = json || (end > p && p[0] == ' ') || std::find(p, end, ',') != end ||
                       std::find(p, end, '"') != end;
    if (quote) *at++ = '"';
    for (const unsigned char* i = p; i < end; ++i) {
      const unsigned char c = *i;
      if (c == '"') *at++ = json ? '\\' : '"';
      if (json && c == '\\') *at++ = '\\';
      std::memcpy(at, utf8[c], 4);
      at += length[c];
    }
    if (quote) *at++ = '"';
    return at;
  }
  static const char* Level(const unsigned char* r) {
    if (Int16(r + 2) == -1) return "Deleted";
    if (Int16(r + 115) == 0) return "Locked Out";
    const int s = Int16(r + 117);
    if (s >= 0 && s <= 899) return "Normal Access";
    if (s >= 900 && s <= 994) return "Ratio-Free User";
    const char* top[] = {"Visiting SysOp", "Preferred User", "Super User", "Co-SysOp", "SysOp"};
    if (s >= 995 && s <= 999) return top[s - 995];
    return "Deleted";
  }
  // One record's line; returns its end.
  char* Row(char* at, long n, const unsigned char* r) {
    struct F {
      const char* key;
      int offset, width;
      char kind;  // n number, t text, m name
    };
    static const F fields[] = {
        {"LogVersion", 0, 2, 'n'},      {"DeletionFlag", 2, 2, 'n'},
        {"UserFileStem", 4, 8, 't'},    {"FirstName", 12, 26, 'm'},
        {"LastName", 38, 26, 'm'},      {"Password", 64, 26, 'm'},
        {"CallingFrom", 90, 25, 't'},   {"AccessLevel", 115, 2, 'n'},
        {"SecurityLevel", 117, 2, 'n'}, {"Downloads", 119, 4, 'n'},
        {"Uploads", 123, 4, 'n'},       {"UserSetting1", 127, 2, 'n'},
        {"UserSetting2", 129, 2, 'n'},  {"UserSetting3", 131, 2, 'n'},
        {"DateFirstOn", 133, 10, 't'},  {"TimeFirstOn", 143, 8, 't'},
        {"DateLastOn", 151, 10, 't'},   {"TimeLastOn", 161, 8, 't'},
        {"TimesOn", 169, 4, 'n'},       {"UserSetting4", 173, 2, 'n'},
        {"Comments", 175, 25, 't'},
    };
    static const auto keys = [] {
      std::array<std::string, std::size(fields)> k;
      for (std::size_t i = 0; i < k.size(); ++i)
        k[i] = std::string(",\"") + fields[i].key + "\":";
      return k;
    }();
    if (json) at = Put(at, "{\"Record\":");
    at = Number(at, n);
    for (const F& f : fields) {
      if (json) {
        at = Put(at, keys[static_cast<std::size_t>(&f - fields)]);
      } else {
        *at++ = ',';
      }
      if (f.kind == 'n') {
        at = Number(at, f.width == 2 ? Int16(r + f.offset) : Int32(r + f.offset));
      } else {
        at = Text(at, r + f.offset, f.width, f.kind == 'm');
      }
    }
    const char* deleted = Int16(r + 2) == -1 ? "yes" : "no";
    if (json) {
      at = Put(Put(Put(Put(Put(at, ",\"Deleted\":\""), deleted), "\",\"UserLevel\":\""), Level(r)),
               "\"}\n");
    } else {
      at = Put(Put(Put(Put(Put(at, ","), deleted), ","), Level(r)), "\r\n");
    }
    return at;
  }
};

// Calls each(record number, record) for the log read in 64 KB blocks.
template <typename Each>
void Blocks(const std::string& log, Each each) {
  const int fd = ::open(log.c_str(), O_RDONLY);
  static unsigned char block[kBlock];
  long n = 0;
  for (ssize_t got; (got = ::pread(fd, block, kBlock, n * 200)) >= 200;) {
    for (ssize_t r = 0; r + 200 <= got; r += 200)
      each(++n, block + r);
  }
  ::close(fd);
}

const char kCsvHeader[] =
    "Record,LogVersion,DeletionFlag,UserFileStem,FirstName,LastName,Password,CallingFrom,"
    "AccessLevel,SecurityLevel,Downloads,Uploads,UserSetting1,UserSetting2,UserSetting3,"
    "DateFirstOn,TimeFirstOn,DateLastOn,TimeLastOn,TimesOn,UserSetting4,Comments,Deleted,"
    "UserLevel\r\n";

// The export's bytes formatted and written in 64 KB blocks to a file that is then synced.
void PlainExport(const std::string& log, const std::string& out_path, bool json) {
  Plain plain(json);
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  static char buffer[kBlock * 8];
  char* at = buffer;
  if (!json) at += std::sprintf(at, "%s", kCsvHeader);
  Blocks(log, [&](long n, const unsigned char* r) {
    at = plain.Row(at, n, r);
    if (at - buffer >= 65536) {
      if (::write(out, buffer, 65536) != 65536) std::abort();
      std::memmove(buffer, buffer + 65536, static_cast<std::size_t>(at - buffer - 65536));
      at -= 65536;
    }
  });
  if (::write(out, buffer, static_cast<std::size_t>(at - buffer)) < 0) std::abort();
  ::fdatasync(out);
  ::close(out);
}

// The unchanged import's floor: the file read in 64 KB blocks, each record's line formatted and
// compared with the file's. Returns the rows that differ.
long PlainImport(const std::string& log, const std::string& in_path, bool json) {
  Plain plain(json);
  const int in = ::open(in_path.c_str(), O_RDONLY);
  static char buffer[65536 * 2];
  std::size_t have = 0, at = 0;
  auto line = [&]() -> std::string_view {
    for (;;) {
      if (const void* end = std::memchr(buffer + at, '\n', have - at)) {
        const std::size_t length = static_cast<const char*>(end) - (buffer + at) + 1;
        std::string_view l(buffer + at, length);
        at += length;
        return l;
      }
      std::memmove(buffer, buffer + at, have - at);
      have -= at, at = 0;
      const ssize_t got = ::read(in, buffer + have, 65536);
      if (got <= 0) return {};
      have += static_cast<std::size_t>(got);
    }
  };
  if (!json) line();
  long differ = 0;
  char row[4096];
  Blocks(log, [&](long n, const unsigned char* r) {
    const char* end = plain.Row(row, n, r);
    differ += line() != std::string_view(row, static_cast<std::size_t>(end - row));
  });
  ::close(in);
  return differ;
}

// The import of a file that changes every user's Comments: its floor reads the file in 64 KB
// blocks and, for each row, locks the record, reads it, writes the 25 bytes of the comment,
// lets the lock go and appends an 80-byte line to Node.Log after its last whole line; both files
// synced at the end.
void PlainChangingImport(const std::string& dir, const std::string& in_path) {
  const int log = ::open((dir + "/USER.LOG").c_str(), O_RDWR);
  const int node = ::open((dir + "/Node.Log").c_str(), O_RDWR | O_CREAT, 0644);
  std::FILE* in = std::fopen(in_path.c_str(), "r");
  static char buffer[65536];
  std::setvbuf(in, buffer, _IOFBF, sizeof buffer);
  char row[256];
  const bool header = std::fgets(row, sizeof row, in) != nullptr;
  while (header && std::fgets(row, sizeof row, in)) {
    char* comma = std::strchr(row, ',');
    const long n = std::atol(row);
    char comment[25];
    std::memset(comment, ' ', 25);
    const std::size_t length = std::min<std::size_t>(std::strcspn(comma + 1, "\r\n"), 25);
    std::memcpy(comment, comma + 1, length);
    struct flock lock {};
    lock.l_type = F_WRLCK, lock.l_whence = SEEK_SET, lock.l_start = (n - 1) * 200, lock.l_len = 200;
    if (::fcntl(log, F_OFD_SETLKW, &lock) != 0) std::abort();
    unsigned char record[200];
    if (::pread(log, record, 200, (n - 1) * 200) != 200) std::abort();
    if (std::memcmp(record + 175, comment, 25) != 0 &&
        ::pwrite(log, comment, 25, (n - 1) * 200 + 175) != 25) {
      std::abort();
    }
    lock.l_type = F_UNLCK;
    ::fcntl(log, F_OFD_SETLKW, &lock);
    char line[81];
    std::snprintf(line, sizeof line, "%-80s", "Edited User # ... - FIRST LAST");
    struct stat st;
    ::fstat(node, &st);
    if (::pwrite(node, line, 80, st.st_size / 80 * 80) != 80) std::abort();
  }
  std::fclose(in);
  ::fdatasync(log);
  ::fdatasync(node);
  ::close(log);
  ::close(node);
}

// What the import does before its first write, as the plainest loop: USER.LOG copied in 64 KB
// reads and writes to a new file, synced, renamed to USER.SOL.
void PlainSafetyCopy(const std::string& dir) {
  const int in = ::open((dir + "/USER.LOG").c_str(), O_RDONLY);
  const std::string temporary = dir + "/USER.SOL.plain";
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static char block[65536];
  for (ssize_t n; (n = ::read(in, block, sizeof block)) > 0;) {
    if (::write(out, block, static_cast<std::size_t>(n)) != n) std::abort();
  }
  if (::fsync(out) != 0 || ::rename(temporary.c_str(), (dir + "/USER.SOL").c_str()) != 0) {
    std::abort();
  }
  ::close(in);
  ::close(out);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  for (int ca = 0, cb = 0; same && ca != EOF; same = ca == cb) {
    ca = std::fgetc(fa);
    cb = std::fgetc(fb);
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

volatile long plain_sink;

// The real binary's import of a file in dir: the most memory it held (KiB) and its time; its
// exit status in status.
long ImportPeakKib(const std::string& dir, const std::string& file, double& seconds, int& status) {
  const std::string command = std::string("'") + PEAK_MEMORY + "' '" + dir + "' '" + KORVA_BINARY +
                              "' --import '" + file + "' 2>/dev/null";
  long kib = 0;
  seconds = Seconds([&] {
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr || std::fscanf(out, "%ld", &kib) != 1) std::abort();
    status = ::pclose(out);
  });
  return kib;
}

// A file of rows, one per record from 1 to count, each made by row(n).
void WriteRows(const std::string& path, const char* header, long long count,
               const std::function<void(std::FILE*, long long)>& row) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  static char buffer[65536];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  std::fprintf(f, "%s\r\n", header);
  for (long long n = 1; n <= count; ++n)
    row(f, n);
  std::fclose(f);
}

// The import's memory for files of changing rows of 1,000 and of every record, and for a file
// of a million bad rows (refused whole, its first 100 faults shown).
void ImportMemory(const std::string& dir, long long records) {
  std::printf("import by the korva binary, peak memory (resident):\n");
  for (const long long count : {1000LL, records}) {
    const std::string path = dir + "/M.csv";
    WriteRows(path, "Record,Comments", count,
              [](std::FILE* f, long long n) { std::fprintf(f, "%lld,M %lld\r\n", n, n); });
    double seconds = 0;
    int status = 0;
    const long kib = ImportPeakKib(dir, path, seconds, status);
    std::printf("  %8lld changed rows (%9lld bytes): %6ld KiB, %.3f s%s\n", count,
                static_cast<long long>(std::filesystem::file_size(path)), kib, seconds,
                status == 0 ? "" : " (FAILED)");
  }
  const std::string bad = dir + "/bad.csv";
  WriteRows(bad, "Record,SecurityLevel", 1'000'000,
            [](std::FILE* f, long long n) { std::fprintf(f, "%lld,1000\r\n", n % 1000 + 1); });
  double seconds = 0;
  int status = 0;
  const long kib = ImportPeakKib(dir, bad, seconds, status);
  std::printf("  %8d bad rows     (%9lld bytes): %6ld KiB, %.3f s%s\n", 1'000'000,
              static_cast<long long>(std::filesystem::file_size(bad)), kib, seconds,
              status != 0 ? ", refused" : " (NOT refused)");
}

// The plain floor of a read-only scan: the log read in 64 KB blocks, one byte of each record
// looked at.
long PlainRead(const std::string& log) {
  long sum = 0;
  Blocks(log, [&](long, const unsigned char* r) { sum += r[12]; });
  return sum;
}

// The most memory the korva binary holds for a --check of the board in dir, in KiB.
long CheckPeakRssKb(const std::string& dir) {
  const std::string command =
      std::string("'") + PEAK_MEMORY + "' '" + dir + "' '" + KORVA_BINARY + "' --check";
  FILE* out = ::popen(command.c_str(), "r");
  long kib = 0;
  if (out == nullptr || std::fscanf(out, "%ld", &kib) != 1) std::abort();
  ::pclose(out);  // the status says whether there were findings
  return kib;
}

int Check(const std::string& dir) {
  VirtualPlatform platform(dir);
  StringOutput out;
  return RunExchange(platform, {"--check"}, out).status;
}

// A board of records generated users who all have one name.
std::string OneNameBoard(const std::string& name, long long records) {
  std::string dir = MakeBoard(name, records);
  std::FILE* f = std::fopen((dir + "/USER.LOG").c_str(), "r+b");
  UserRecord r;
  for (long long n = 1; n <= records; ++n) {
    r = DemoUser(n, 1);
    r.SetFirstName("JOHN\r");
    r.SetLastName("SMITH\r");
    r.SetDeletionFlag(0);
    std::fwrite(r.bytes().data(), 1, UserRecord::kSize, f);
  }
  std::fclose(f);
  return dir;
}

// --check against korva's own export of the same log (it is to take at most twice as long),
// and against the plain read of the log; its peak memory for a small and a large log, and for
// a large log whose users all share one name.
bool CheckRuns(const std::string& small, const std::string& large, long long records) {
  const std::string log = large + "/USER.LOG";
  double check = 1e9, exported = 1e9, plain = 1e9;
  for (int i = 0; i < 5; ++i) {
    check = std::min(check, Seconds([&] {
                       if (Check(large) != 0) std::abort();  // a generated log is sound
                     }));
    exported = std::min(exported, Seconds([&] {
                          Korva(large, {"--export", "csv", large + "/K.csv"});
                        }));
    plain = std::min(plain, Seconds([&] { plain_sink = PlainRead(log); }));
  }
  std::printf(
      "check of %lld records: %.3f s; export csv %.3f s, ratio %.2f (target 2.0); plain "
      "read in 64 KB blocks %.3f s, ratio %.2f\n",
      records, check, exported, check / exported, plain, check / plain);
  const std::string one = OneNameBoard("korva-bench-exchange-one-name", records);
  double shared = 1e9;
  for (int i = 0; i < 3; ++i)
    shared = std::min(shared, Seconds([&] {
                        if (Check(one) != 1) std::abort();
                      }));
  std::printf("check of %lld records of one name (%lld findings): %.3f s, %.2f of the export\n",
              records, records - 1, shared, shared / exported);
  std::printf(
      "check peak memory (korva binary): %ld KiB for 1000 records, %ld KiB for %lld, "
      "%ld KiB for %lld of one name\n",
      CheckPeakRssKb(small), CheckPeakRssKb(large), records, CheckPeakRssKb(one), records);
  std::filesystem::remove_all(one);
  return check <= 2.0 * exported;
}

int Main(int argc, char** argv) {
  const long long records = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  std::string small = MakeBoard("korva-bench-exchange-small", 1000);
  std::string large = MakeBoard("korva-bench-exchange-large", records);
  auto all = [](const std::string& dir) {
    Korva(dir, {"--export", "csv", dir + "/K.csv"});
    Korva(dir, {"--export", "json", dir + "/K.jsonl"});
    Korva(dir, {"--import", dir + "/K.csv"});
    Korva(dir, {"--import", dir + "/K.jsonl"});
  };
  all(small);
  const long small_rss = PeakRssKb();

  const std::string only = argc > 2 ? argv[2] : "";
  const std::string cache = argc > 3 ? argv[3] : "";
  const std::string log = large + "/USER.LOG";
  const bool can_drop = DropCaches();
  PrintBoardLine(records, can_drop);
  struct Row {
    const char* name;
    std::function<void()> korva, plain;
    const char* floor;
    std::function<void()> setup = [] {};
  };
  // Each export writes a new file: the previous run's output, korva's or its floor's, is removed
  // (and the removal synced) before it, untimed, so that neither run frees a file's blocks.
  const auto no_export = [&](const char* extension) {
    return [&large, extension] {
      for (const char* stem : {"/K.", "/P."})
        std::filesystem::remove(large + stem + extension);
      ::sync();
    };
  };
  // The export the unchanged imports read, made again (untimed) when a floor's run came last.
  const auto exported = [&](const char* format, const char* extension) {
    return [&large, format, extension] {
      const std::string file = large + "/K." + extension;
      if (!std::filesystem::exists(file)) Korva(large, {"--export", format, file});
    };
  };
  const char* const kExportFloor =
      "read each block, format the same bytes with plain copies, 64 KB writes, sync";
  const char* const kImportFloor =
      "read 64 KB blocks of the log and of the file, compare each line with the record's "
      "formatted line";
  const Row rows[] = {
      {"export csv",
       [&] {
         Korva(large, {"--export", "csv", large + "/K.csv"});
       },
       [&] { PlainExport(log, large + "/P.csv", false); }, kExportFloor, no_export("csv")},
      {"export json",
       [&] {
         Korva(large, {"--export", "json", large + "/K.jsonl"});
       },
       [&] { PlainExport(log, large + "/P.jsonl", true); }, kExportFloor, no_export("jsonl")},
      {"import csv",
       [&] {
         Korva(large, {"--import", large + "/K.csv"});
       },
       [&] { plain_sink = PlainImport(log, large + "/K.csv", false); }, kImportFloor,
       exported("csv", "csv")},
      {"import json",
       [&] {
         Korva(large, {"--import", large + "/K.jsonl"});
       },
       [&] { plain_sink = PlainImport(log, large + "/K.jsonl", true); }, kImportFloor,
       exported("json", "jsonl")},
  };
  // Files that change every user's comment, one and then the other, so that each run changes all.
  const long long changed = std::min(records, 100'000LL);
  for (const char* name : {"A", "B"}) {
    std::FILE* f = std::fopen((large + "/" + name + ".csv").c_str(), "w");
    std::fprintf(f, "Record,Comments\r\n");
    for (long long n = 1; n <= changed; ++n)
      std::fprintf(f, "%lld,%s %lld\r\n", n, name, n);
    std::fclose(f);
  }
  // The files the unchanged imports read, also when the exports are not run.
  Korva(large, {"--export", "csv", large + "/K.csv"});
  Korva(large, {"--export", "json", large + "/K.jsonl"});
  int turn = 0;
  const auto next = [&] { return large + "/" + (turn++ % 2 ? "B" : "A") + ".csv"; };
  bool within = true;
  PrintTableHeader();
  for (const bool cold : {false, true}) {
    if ((cold && !can_drop) || !CacheWanted(cache, cold)) continue;
    for (const Row& row : rows) {
      if (!only.empty() && only != row.name) continue;
      const auto [korva, plain] = BestInTurn(
          {[&] { return Seconds(row.korva); }, [&] { return Seconds(row.plain); }, row.setup}, 5,
          cold);
      PrintTableLine(row.name, records, cold, korva, plain, row.floor);
      within &= korva <= 1.2 * plain;
    }
  }
  const long large_rss = PeakRssKb();
  if (only.empty() || only == "import changes") {
    // In turn, so that each run gets the file the run before did not import.
    const auto [korva, plain] =
        BestInTurn({[&] { return Seconds([&] {
                            Korva(large, {"--import", next()});
                          }); },
                    [&] { return Seconds([&] { PlainChangingImport(large, next()); }); }},
                   5, false);
    double copy = 1e9;
    for (int i = 0; i < 5; ++i)
      copy = std::min(copy, Seconds([&] { PlainSafetyCopy(large); }));
    std::printf(
        "import changing the comment of %lld users: korva %.3f s, plain %.3f s, %.2f; with the "
        "plain loop's safety copy first (64 KB reads and writes, fsync, rename; %.3f s) %.2f\n",
        changed, korva, plain, korva / plain, copy, korva / (plain + copy));
  }
  if (!only.empty()) {
    std::filesystem::remove_all(small);
    std::filesystem::remove_all(large);
    return 0;
  }
  ImportMemory(large, records);
  exported("csv", "csv")();
  exported("json", "jsonl")();
  if (!std::filesystem::exists(large + "/P.csv")) PlainExport(log, large + "/P.csv", false);
  if (!std::filesystem::exists(large + "/P.jsonl")) PlainExport(log, large + "/P.jsonl", true);
  const bool same = SameFile(large + "/K.csv", large + "/P.csv") &&
                    SameFile(large + "/K.jsonl", large + "/P.jsonl");
  std::printf("export bytes: %lld CSV, %lld JSON Lines, %s the plain loops'\n",
              static_cast<long long>(std::filesystem::file_size(large + "/K.csv")),
              static_cast<long long>(std::filesystem::file_size(large + "/K.jsonl")),
              same ? "the same as" : "NOT the same as");
  std::printf(
      "peak memory: %ld KiB after 1000 records, %ld KiB after %lld records; %ld KiB "
      "after the imports that change %lld users (in this process)\n",
      small_rss, large_rss, records, PeakRssKb(), changed);
  within &= CheckRuns(small, large, records);
  std::printf("%s\n",
              within && same ? "each run within its target" : "a run took more than its target");
  std::filesystem::remove_all(small);
  std::filesystem::remove_all(large);
  return 0;
}

}  // namespace
}  // namespace korva

int main(int argc, char** argv) {
  return korva::Main(argc, argv);
}
