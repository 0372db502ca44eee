/*
 * Checks the user log in two passes and writes one line for each finding. The first pass reduces
 * names and stems to hashes and sorts them, so that possible duplicates lie side by side; these
 * are read again, compared in full and sorted by record number. The second pass checks the fields
 * of one record after another and merges the duplicates in, which keeps the output in record
 * order. The number of findings decides the exit status.
 */
#include "exchange/check_log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "data/record_blocks.h"
#include "exchange/columns.h"
#include "exchange/exchange_text.h"
#include "exchange/import_values.h"
#include "exchange/pair_sort.h"

namespace korva {
namespace {

// What two users may not share: their first and last name (blanks around them aside, letters
// a to z in either case) when neither is deleted, or their file stem.
enum Kind : std::uint64_t { kNames = 0, kStem = 1 };
// Set in a pair's second number for a stem, with the record number in the bits below: record 5
// gives 5 for its names and 2^63 + 5 for its stem. Sorting thus keeps the two kinds apart within a
// hash.
constexpr std::uint64_t kKindBit = std::uint64_t{1} << 63;

// The name must be spelled exactly as in the table, since the -1 for an unknown name would become
// a huge index.
const Column& ColumnNamed(std::string_view name) {
  return Columns()[static_cast<std::size_t>(ColumnIndex(name))];
}

// A key as compared: upper-cased, the names apart by a carriage return; size 0 for none.
struct Key {
  // Bytes past size must stay zero, because HashOf reads whole 8-byte words; 56 is seven of them,
  // so the last word stays inside the array. Append does not check for room.
  std::array<std::uint8_t, 56> bytes{};
  std::size_t size = 0;
  bool operator==(const Key& other) const {
    return size == other.size && std::memcmp(bytes.data(), other.bytes.data(), size) == 0;
  }
  // TextValue has already cut the trailing blanks, so dropping the leading ones here turns "  Ann
  // " into "ANN". Letters outside a to z are compared as they are.
  void Append(const UserRecord& r, const Column& c) {
    std::span<const std::uint8_t> value = TextValue(r, c);
    while (!value.empty() && value.front() == ' ')
      value = value.subspan(1);
    for (std::uint8_t b : value)
      bytes[size++] = b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
  }
  std::string Shown() const {
    std::array<std::uint8_t, 56> text = bytes;
    std::replace(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size), '\r', ' ');
    std::string shown;
    AppendExchangeText(shown, std::span(text.data(), size));
    return shown;
  }
};

// A key of size 0 means there is nothing to compare: a stem that is blank or all zero bytes, or
// two empty names. One empty name still gives a key. The carriage return keeps "AB", "C" apart
// from "A", "BC", and cannot occur inside a name because TextValue stops at it.
Key KeyOf(const UserRecord& r, Kind kind) {
  static const Column& stem = ColumnNamed("UserFileStem");
  static const Column& first = ColumnNamed("FirstName");
  static const Column& last = ColumnNamed("LastName");
  Key key;
  if (kind == kStem) {
    key.Append(r, stem);
    if (std::all_of(key.bytes.begin(), key.bytes.begin() + static_cast<std::ptrdiff_t>(key.size),
                    [](std::uint8_t b) { return b == 0; })) {
      key.size = 0;
    }
    return key;
  }
  key.Append(r, first);
  key.bytes[key.size++] = '\r';
  key.Append(r, last);
  if (key.size == 1) key.size = 0;
  return key;
}

// Equal keys give equal hashes, but equal hashes do not prove equal keys, so FindShared compares
// the keys themselves.
std::uint64_t HashOf(const Key& key, Kind kind) {
  std::uint64_t h = (key.size + 1) * 0x9E3779B97F4A7C15ull ^ kind;
  for (std::size_t at = 0; at < key.size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, key.bytes.data() + at, sizeof word);  // the bytes past size are zero
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 33);
}

// Records read again by number, mostly in ascending order: from a block of the log while they
// lie close together, one at a time where they are far apart.
class RecordsAgain {
 public:
  // Records this close to the last one read are likely to be followed by more in the same
  // block.
  static constexpr RecordNumber kNear = 16;

  RecordsAgain(UserLog& log, RecordNumber count) : log_(log), count_(count) {}

  // The pointer is good until the next call, which may overwrite the block or the single record.
  // Null means that n is out of range or that the log now ends before it.
  const UserRecord* Record(RecordNumber n) {
    if (n < 1 || n > count_) return nullptr;
    if (n >= first_ && n < first_ + whole_) return &block_[static_cast<std::size_t>(n - first_)];
    // A step back is not near. As last_ starts at -1, a first request for record 15 (16 away)
    // loads a block, while one for record 16 reads that record alone.
    const bool near = n > last_ && n - last_ <= kNear;
    last_ = n;
    if (!near) {
      const std::size_t got =
          log_.file().ReadAt((n - 1) * UserRecord::kSize, single_.bytes(), "read of a record");
      return got == UserRecord::kSize ? &single_ : nullptr;
    }
    block_.resize(static_cast<std::size_t>(RecordBlocks::kRecordsPerBlock));
    const std::size_t got = log_.file().ReadAt(
        (n - 1) * UserRecord::kSize,
        {reinterpret_cast<std::uint8_t*>(block_.data()), block_.size() * UserRecord::kSize},
        "read of a record");
    first_ = n;
    // A partial record at the end of the read is dropped by the division.
    whole_ = static_cast<RecordNumber>(got / UserRecord::kSize);
    return whole_ > 0 ? &block_[0] : nullptr;
  }

 private:
  UserLog& log_;
  const RecordNumber count_;
  std::vector<UserRecord> block_;
  RecordNumber first_ = 0, whole_ = 0, last_ = -1;
  UserRecord single_;
};
// Record reads raw bytes straight into an array of UserRecord, which lines up only if the type has
// no padding or further members.
static_assert(sizeof(UserRecord) == UserRecord::kSize);

// The characters an add puts in a stem: four initials, upper-cased and made fit for a file
// name, then four digits.
bool MadeByAnAdd(std::uint8_t c, int position) {
  // Position counts from 0. "JDOE0042" passes throughout, while "jdoe0042" fails at its first four
  // characters.
  if (position >= 4) return c >= '0' && c <= '9';
  constexpr std::string_view kNotInNames = " *+,./:;<=>?[\\]|\"";
  return c >= 33 && c <= 126 && !(c >= 'a' && c <= 'z') &&
         kNotInNames.find(static_cast<char>(c)) == std::string_view::npos;
}

// Meant for one Run: the counts start at zero here and are not reset.
class Checker {
 public:
  Checker(Korva& k, TextOutput& out, std::size_t memory) : k_(k), out_(out), memory_(memory) {}
  int Run();

 private:
  // Writes a line such as "record 7: LastName: no carriage return ends the name" into the output's
  // own buffer, then tells the output so through Written. Findings about a record must come
  // through here to be counted.
  void Finding(RecordNumber n, std::string_view place, const std::string& text) {
    std::string& b = out_.buffer();
    b += "record ";
    AppendNumber(b, n);
    b += ": ";
    b += place;
    b += ": ";
    b += text;
    b += '\n';
    out_.Written();
    ++findings_;
  }
  void CheckRecord(RecordNumber n, const UserRecord& r);
  void CheckText(RecordNumber n, const UserRecord& r, const Column& c);
  void CheckStem(RecordNumber n, const UserRecord& r, const Column& c);
  // The keys of every record, sorted by their hash.
  void AddKeys(PairSort& keys);
  // For each record whose key an earlier record has: its number and kind, and that record's.
  void FindShared(PairSort& keys, PairSort& shared);

  Korva& k_;
  TextOutput& out_;
  const std::size_t memory_;
  RecordNumber count_ = 0;
  long findings_ = 0;
};

// A text's control codes; a name's text ends at its carriage return, after which only blanks
// (or zero bytes) may follow.
void Checker::CheckText(RecordNumber n, const UserRecord& r, const Column& c) {
  const std::uint8_t* bytes = r.bytes().data() + c.field.offset;
  const std::uint8_t* const end = bytes + c.field.width;
  const std::uint8_t* text_end = end;
  if (c.kind == ColumnKind::kName) {
    text_end = std::find(bytes, end, '\r');
    if (text_end == end) {
      Finding(n, c.name, "no carriage return ends the name");
    } else {
      // The fill is trimmed from the end first, so the text shown stops at its last real byte. For
      // "ANN", a carriage return, two blanks and "XY", the finding shows "XY" at position 7.
      const std::uint8_t* after = text_end + 1;
      const std::uint8_t* last = end;
      while (last > after && (last[-1] == ' ' || last[-1] == 0))
        --last;
      const std::uint8_t* from =
          std::find_if(after, last, [](std::uint8_t b) { return b != ' ' && b != 0; });
      if (from != last) {
        std::string shown;
        AppendExchangeText(shown, std::span(from, last));
        std::string text = "\"";
        text += shown;
        text += "\" at position " + std::to_string(from - bytes + 1) +
                ", after the carriage return that ends the name";
        Finding(n, c.name, text);
      }
    }
    static const Column& first = ColumnNamed("FirstName");
    // Compares addresses, so c must be an element of Columns() and not a copy. A name that begins
    // with its carriage return counts as empty too, as the range is then empty.
    if (&c == &first && std::all_of(bytes, text_end, [](std::uint8_t b) { return b == ' '; })) {
      Finding(n, c.name, "empty, where the editor needs a first name");
    }
  }
  if (c.kind == ColumnKind::kDate || c.kind == ColumnKind::kTime) {
    const std::string text(bytes, end);
    const bool date = c.kind == ColumnKind::kDate;
    // A date or time is judged by its form alone; the return below skips the search for control
    // codes.
    if (!(date ? IsDateForm(text) : IsTimeForm(text))) {
      std::string text = "\"";
      text += ExportedText(r, c);
      text += date ? "\" is not a date mm-dd-yyyy" : "\" is not a time hh:mm:ss";
      Finding(n, c.name, text);
    }
    return;
  }
  // The search stops at text_end, so a name's carriage return and its fill are not reported. A
  // field gets one finding, however many codes it holds: two of them, the first at index 2, read
  // "at position 3, and 1 more".
  int controls = 0, first = -1;
  for (const std::uint8_t* p = bytes; p < text_end; ++p) {
    if (*p < 32 || *p == 127) {
      if (controls++ == 0) first = static_cast<int>(p - bytes);
    }
  }
  if (controls > 0) {
    const std::uint8_t code = bytes[first];
    std::string text = "control code " + std::to_string(code) + " (" +
                       std::string(ExchangeCharacter(code)) + ") at position " +
                       std::to_string(first + 1);
    if (controls > 1) text += ", and " + std::to_string(controls - 1) + " more";
    Finding(n, c.name, text);
  }
}

void Checker::CheckStem(RecordNumber n, const UserRecord& r, const Column& c) {
  const std::uint8_t* bytes = r.bytes().data() + c.field.offset;
  int odd = 0, first = -1;
  for (int i = 0; i < c.field.width; ++i) {
    // odd++ runs just for a misfit, so first keeps the index of the earliest one. "JDoE00x2" has
    // misfits at 2 and 6 and is reported as "o" at position 3, and 1 more.
    if (!MadeByAnAdd(bytes[i], i) && odd++ == 0) first = i;
  }
  if (odd == 0) return;
  std::string text = "\"";
  AppendExchangeText(text, std::span(bytes, static_cast<std::size_t>(c.field.width)));
  text += "\": \"";
  text += ExchangeCharacter(bytes[first]);
  text += "\" at position " + std::to_string(first + 1) +
          (first < 4 ? " is no initial an add makes" : " is no digit");
  if (odd > 1) text += ", and " + std::to_string(odd - 1) + " more";
  Finding(n, c.name, text);
}

void Checker::CheckRecord(RecordNumber n, const UserRecord& r) {
  for (const Column& c : Columns()) {
    if (c.kind == ColumnKind::kStem) {
      CheckStem(n, r, c);
    } else if (IsText(c)) {
      CheckText(n, r, c);
    } else if (c.kind == ColumnKind::kMark) {
      const int mark = r.DeletionFlag();
      if (mark != 0 && mark != -1) {
        Finding(n, c.name, std::to_string(mark) + " is no mark (0 live, -1 deleted)");
      }
    } else if (c.kind == ColumnKind::kNumber && c.low == 0) {
      // The levels and counts, which the editor keeps within their ranges.
      const std::int64_t value = r.Int(c.field);
      // Testing for a low of 0 leaves out LogVersion and the user settings, whose range starts at
      // the 16-bit minimum. An AccessLevel of 1500 is reported as outside 0 to 1440.
      if (value < c.low || value > c.high) {
        Finding(n, c.name,
                std::to_string(value) + " is outside " + std::to_string(c.low) + " to " +
                    std::to_string(c.high) + ", what the editor allows");
      }
    }
  }
  if (n == 1 && r.LogVersion() < 2) {
    Finding(1, "LogVersion",
            std::to_string(r.LogVersion()) + ", below 2: KORVA refuses the log at its start");
  }
}

void Checker::AddKeys(PairSort& keys) {
  RecordBlocks blocks(k_.log, count_);
  for (RecordNumber n = 1; n <= count_; ++n) {
    const UserRecord* r = blocks.Record(n);
    if (r == nullptr) break;  // the log shrank meanwhile
    for (Kind kind : {kNames, kStem}) {
      // A deleted record gives up its names but not its stem, which is still compared.
      if (kind == kNames && r->DeletionFlag() == -1) continue;
      const Key key = KeyOf(*r, kind);
      if (key.size > 0)
        keys.Add({HashOf(key, kind), kind * kKindBit | static_cast<std::uint64_t>(n)});
    }
  }
  keys.Sort();
}

// The keys come in groups of one hash and kind, each in ascending record order; the records of
// a group of more than one are read again and compared in full (a hash shared by two keys is
// rare, and its records are gone through once for each key).
void Checker::FindShared(PairSort& keys, PairSort& shared) {
  RecordsAgain records(k_.log, count_);
  auto key_of = [&records](RecordNumber n, Kind kind) {
    const UserRecord* r = records.Record(n);
    return r != nullptr ? KeyOf(*r, kind) : Key{};
  };
  Pair p;
  bool more = keys.Next(p);
  std::vector<RecordNumber> others;  // of the group, with another key than its first record's
  // On entry p holds the first pair of a group. The inner loop ends by reading one pair too far,
  // and that pair opens the next group.
  while (more) {
    const std::uint64_t hash = p.first, kind_bit = p.second & kKindBit;
    const Kind kind = kind_bit != 0 ? kStem : kNames;
    RecordNumber first = static_cast<RecordNumber>(p.second & ~kKindBit);
    Key first_key;
    bool first_read = false;
    // Packs the record number above the kind, so that sorting gives record order with names before
    // stem: the stem of record 7 becomes 15. first is captured by reference and therefore follows
    // the regrouping below.
    auto same = [&](RecordNumber n) {
      shared.Add({static_cast<std::uint64_t>(n) << 1 | kind, static_cast<std::uint64_t>(first)});
    };
    for (;;) {
      more = keys.Next(p);
      if (!more || p.first != hash || (p.second & kKindBit) != kind_bit) break;
      const auto n = static_cast<RecordNumber>(p.second & ~kKindBit);
      // The first record's key is read only once a second record turns up, so a key that occurs
      // once costs no further read.
      if (!first_read) first_key = key_of(first, kind), first_read = true;
      const Key key = key_of(n, kind);
      if (key.size == 0) continue;  // gone from the log meanwhile
      if (key == first_key) {
        same(n);
      } else {
        others.push_back(n);
      }
    }
    // Splits what is left of a hash collision. With keys A, B, A, B in records 2, 5, 8, 9, the
    // loop above pairs 8 with 2 and leaves 5 and 9; here 9 is paired with 5. The front record
    // drops out in each round, so the loop ends.
    std::vector<RecordNumber> rest;
    while (!others.empty()) {
      first = others.front();
      first_key = key_of(first, kind);
      rest.clear();
      for (std::size_t i = 1; i < others.size(); ++i) {
        const Key key = key_of(others[i], kind);
        if (key.size == 0) continue;
        if (key == first_key) {
          same(others[i]);
        } else {
          rest.push_back(others[i]);
        }
      }
      others.swap(rest);
    }
  }
  shared.Sort();
}

int Checker::Run() {
  k_.log.OpenForReading();
  // Taken once: records that another program appends from now on are not checked.
  const std::int64_t length = k_.log.file().Length();
  count_ = length / UserRecord::kSize;
  RecordNumber checked = count_;
  {
    PairSort keys(k_.platform.Errors(), memory_);
    PairSort shared(k_.platform.Errors(), memory_);
    AddKeys(keys);
    FindShared(keys, shared);
    Pair next;
    bool more = shared.Next(next);
    RecordBlocks blocks(k_.log, count_);
    for (RecordNumber n = 1; n <= count_; ++n) {
      const UserRecord* r = blocks.Record(n);
      if (r == nullptr) {
        out_.Write("USER.LOG: cut to " + std::to_string(n - 1) +
                   " records by another program while it was checked; the records after " +
                   std::to_string(n - 1) + " were not checked\n");
        ++findings_;
        checked = n - 1;
        break;
      }
      CheckRecord(n, *r);
      // Both sides are in ascending record order, so one pass merges them. Records must be visited
      // without gaps, or the pairs waiting for a skipped one would block those behind it.
      for (; more && static_cast<RecordNumber>(next.first >> 1) == n; more = shared.Next(next)) {
        const Kind kind = (next.first & 1) != 0 ? kStem : kNames;
        Finding(n, kind == kStem ? "UserFileStem" : "FirstName, LastName",
                "the same as record " + std::to_string(next.second) + " (" +
                    KeyOf(*r, kind).Shown() + ")");
      }
    }
  }
  if (count_ == 0) {
    out_.Write("USER.LOG: no record, so no log version 2 in record 1: KORVA refuses the log\n");
    ++findings_;
  }
  // A length of 1050 bytes gives 5 whole records and a tail of 50 bytes.
  if (const std::int64_t tail = length % UserRecord::kSize) {
    out_.Write("USER.LOG: " + std::to_string(length) +
               " bytes, not a whole number of 200-byte records: a partial record of " +
               std::to_string(tail) + " bytes after record " + std::to_string(count_) + "\n");
    ++findings_;
  }
  // Without findings no summary is written.
  if (findings_ > 0) {
    out_.Write("USER.LOG: " + std::to_string(checked) + " records, " + std::to_string(findings_) +
               " finding(s)\n");
  }
  out_.Finish();
  return findings_ > 0 ? 1 : 0;
}

}  // namespace

int CheckUserLog(Korva& k, TextOutput& out, std::size_t memory) {
  return Checker(k, out, memory).Run();
}

}  // namespace korva
