#include "exchange/check_log.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/record_blocks.h"
#include "exchange/columns.h"
#include "exchange/exchange_text.h"
#include "exchange/import_row.h"
#include "exchange/import_values.h"

namespace korva {
namespace {

// What two users may not share: their first and last name (letters a to z in either case, blanks
// around them aside), or their file stem.
enum class Key { kNames, kStem };

std::string KeyOf(const UserRecord& r, Key key) {
  auto part = [&r](const char* name) {
    const std::span<const std::uint8_t> value =
        TextValue(r, Columns()[static_cast<std::size_t>(ColumnIndex(name))]);
    std::string text(value.begin(), value.end());
    text.erase(0, text.find_first_not_of(' '));
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  };
  if (key == Key::kStem) {
    std::string stem = part("UserFileStem");
    return stem.find_first_not_of(std::string(1, '\0')) == std::string::npos ? std::string() : stem;
  }
  std::string first = part("FirstName"), last = part("LastName");
  if (first.empty() && last.empty()) return {};
  return first + '\r' + last;
}

std::uint64_t HashOf(const std::string& key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : key)
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

class Checker {
 public:
  Checker(Korva& k, TextOutput& out) : k_(k), out_(out) {}
  int Run();

 private:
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
  void FindShared(Key key, std::vector<std::uint64_t>& hashes);

  Korva& k_;
  TextOutput& out_;
  RecordNumber count_ = 0;
  long findings_ = 0;
};

void Checker::CheckText(RecordNumber n, const UserRecord& r, const Column& c) {
  const std::uint8_t* bytes = r.bytes().data() + c.field.offset;
  const std::uint8_t* const end = bytes + c.field.width;
  const std::uint8_t* terminator = end;
  if (c.kind == ColumnKind::kName) {
    terminator = std::find(bytes, end, '\r');
    if (terminator == end) Finding(n, c.name, "no carriage return ends the name");
  }
  if (c.kind == ColumnKind::kDate || c.kind == ColumnKind::kTime) {
    const std::string text(bytes, end);
    const bool date = c.kind == ColumnKind::kDate;
    if (!(date ? IsDateForm(text) : IsTimeForm(text))) {
      Finding(
          n, c.name,
          Quoted(ExportedText(r, c)) + " is not a " + (date ? "date mm-dd-yyyy" : "time hh:mm:ss"));
    }
    return;
  }
  int controls = 0, first = -1;
  for (const std::uint8_t* p = bytes; p < end; ++p) {
    if ((*p < 32 || *p == 127) && p != terminator) {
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

void Checker::CheckRecord(RecordNumber n, const UserRecord& r) {
  for (const Column& c : Columns()) {
    if (IsText(c)) {
      CheckText(n, r, c);
      continue;
    }
    if (c.kind == ColumnKind::kMark) {
      const int mark = r.DeletionFlag();
      if (mark != 0 && mark != -1) {
        Finding(n, c.name, std::to_string(mark) + " is no mark (0 live, -1 deleted)");
      }
    } else if (c.kind == ColumnKind::kNumber && c.low == 0) {
      // The levels and counts, which the editor keeps within their ranges.
      const std::int64_t value = r.Int(c.field);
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

// Hashes of the keys, sorted; the records whose key's hash is there twice are compared in full.
void Checker::FindShared(Key key, std::vector<std::uint64_t>& hashes) {
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::uint64_t> twice;
  for (std::size_t i = 1; i < hashes.size(); ++i) {
    if (hashes[i] == hashes[i - 1] && (twice.empty() || twice.back() != hashes[i])) {
      twice.push_back(hashes[i]);
    }
  }
  hashes = {};
  if (twice.empty()) return;
  std::vector<std::pair<std::string, RecordNumber>> users;
  RecordBlocks blocks(k_.log, count_);
  for (RecordNumber n = 1; n <= count_; ++n) {
    const UserRecord* r = blocks.Record(n);
    if (r == nullptr) break;
    std::string k = KeyOf(*r, key);
    if (!k.empty() && std::binary_search(twice.begin(), twice.end(), HashOf(k))) {
      users.emplace_back(std::move(k), n);
    }
  }
  std::sort(users.begin(), users.end());
  for (std::size_t i = 1; i < users.size(); ++i) {
    std::size_t first = i - 1;
    while (first > 0 && users[first - 1].first == users[i].first)
      --first;
    if (users[i].first != users[first].first) continue;
    std::string shown;
    std::string k = users[i].first;
    std::replace(k.begin(), k.end(), '\r', ' ');
    AppendExchangeText(shown, std::span(reinterpret_cast<const std::uint8_t*>(k.data()), k.size()));
    Finding(users[i].second, key == Key::kStem ? "UserFileStem" : "FirstName, LastName",
            "the same as record " + std::to_string(users[first].second) + " (" + shown + ")");
  }
}

int Checker::Run() {
  k_.log.OpenForReading();
  const std::int64_t length = k_.log.file().Length();
  count_ = length / UserRecord::kSize;
  std::vector<std::uint64_t> names, stems;
  {
    RecordBlocks blocks(k_.log, count_);
    for (RecordNumber n = 1; n <= count_; ++n) {
      const UserRecord* r = blocks.Record(n);
      if (r == nullptr) break;  // the log shrank meanwhile
      CheckRecord(n, *r);
      for (auto [key, hashes] : {std::pair{Key::kNames, &names}, std::pair{Key::kStem, &stems}}) {
        const std::string k = KeyOf(*r, key);
        if (!k.empty()) hashes->push_back(HashOf(k));
      }
    }
  }
  if (count_ == 0) {
    out_.Write("USER.LOG: no record, so no log version 2 in record 1: KORVA refuses the log\n");
    ++findings_;
  }
  FindShared(Key::kNames, names);
  FindShared(Key::kStem, stems);
  if (const std::int64_t tail = length % UserRecord::kSize) {
    out_.Write("USER.LOG: " + std::to_string(length) +
               " bytes, not a whole number of 200-byte records: a partial record of " +
               std::to_string(tail) + " bytes after record " + std::to_string(count_) + "\n");
    ++findings_;
  }
  if (findings_ > 0) {
    out_.Write("USER.LOG: " + std::to_string(count_) + " records, " + std::to_string(findings_) +
               " finding(s)\n");
  }
  out_.Finish();
  return findings_ > 0 ? 1 : 0;
}

}  // namespace

int CheckUserLog(Korva& k, TextOutput& out) {
  return Checker(k, out).Run();
}

}  // namespace korva
