/*
 * Checks a CSV or JSON Lines file of user rows against USER.LOG first and writes its changes in a
 * later pass, so that a fault found by the check leaves the log unwritten. Run opens the log,
 * CheckRows matches rows to records and plans those that change something, CheckDuplicates rereads
 * the file when several rows met at one record, and Apply rereads the planned rows and writes
 * them. The passes share input_, plan_ and the counters, but each makes its own ByteStream and
 * reader. Safety copies are begun during the check and must be complete before Apply.
 */
#include "exchange/import_log.h"

#include <bit>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/activity_log.h"
#include "data/text.h"
#include "exchange/csv.h"
#include "exchange/exchange_text.h"
#include "exchange/export_rows.h"
#include "exchange/import_changes.h"
#include "exchange/import_check.h"
#include "exchange/import_plan.h"
#include "exchange/import_user.h"
#include "exchange/import_values.h"
#include "exchange/json_lines.h"
#include "exchange/record_reader.h"
#include "platform/files/host_input.h"
#include "records/new_user.h"
#include "screen/number_forms.h"
#include "startup/startup_checks.h"

namespace korva {
namespace {

// Faults of a file shown one by one; the rest are counted.
constexpr long kFaultsShown = 100;

std::string NameText(std::string stored) {
  return Trimmed(CrToBlank(stored));
}

// What tells two rows for one user apart: every cell but the Record.
std::uint64_t RowContent(const Row& row) {
  // 64-bit FNV-1a, with its offset basis here and its prime below. CheckDuplicates compares just
  // this hash, so whatever is to make two rows differ has to go into it.
  std::uint64_t hash = 14695981039346656037ull;
  auto add = [&hash](unsigned char b) { hash = (hash ^ b) * 1099511628211ull; };
  for (int i = kRecordColumn + 1; i < kColumnCount; ++i) {
    const RowCell& cell = row.cells[static_cast<std::size_t>(i)];
    // The flags go in before the text, so that a missing cell and an empty one differ: a given
    // cell adds 1, a given null 3, a given cell that is too long 5.
    add(static_cast<unsigned char>(cell.given | cell.null << 1 | cell.too_long << 2));
    if (!cell.given) continue;
    for (char c : CellValue(cell))
      add(static_cast<unsigned char>(c));
    // Marks the end of the value, so that its text does not run into the flag byte of the next
    // cell.
    add(0);
  }
  return hash;
}

// One object is one import: the counters start at zero and run on through the passes, except
// moved_.
class Import {
 public:
  // input_ gets the path as given, not path_, which for "-" holds words meant for messages.
  Import(Korva& k, const std::string& path, bool dry_run, TextOutput& out)
      : k_(k),
        path_(path == "-" ? "standard input" : path),
        dry_run_(dry_run),
        out_(out),
        input_(path, k.platform.Errors()) {}

  int Run();

 private:
  void Report(const Fault& fault) {
    if (fault.line != last_bad_line_) ++bad_rows_;
    last_bad_line_ = fault.line;
    // Later faults are still counted, and Run tells the remainder: 130 faults give 100 messages
    // and "30 more fault(s) not shown".
    if (++faults_ > kFaultsShown) return;
    std::string line = path_ + ":" + std::to_string(fault.line) + ": ";
    if (!fault.place.empty()) line += fault.place + ": ";
    Note(line + fault.message);
  }
  void Note(const std::string& text) { k_.platform.WriteErrorLine("korva: " + ShownSafely(text)); }
  std::string Where(long line, long row) const {
    return path_ + ":" + std::to_string(line) + ": row " + std::to_string(row) + ": ";
  }
  // Says that a row's user is in another record than the row names; the first 100 times.
  void Moved(long line, long row, const UserRecord& user, RecordNumber n) {
    if (++moved_ > kFaultsShown) return;
    Note(Where(line, row) + "user " + StemText(KeyOf(user)) + " is now record " +
         std::to_string(n));
  }
  // How many more were not said.
  void MovedUntold() {
    if (moved_ > kFaultsShown) {
      Note(path_ + ": " + std::to_string(moved_ - kFaultsShown) +
           " more row(s) whose user is now in another record");
    }
    // Back to zero, so that Apply has a hundred messages of its own after those of the check.
    moved_ = 0;
  }
  std::unique_ptr<RowReader> MakeReader(ByteStream& bytes, FaultReport report);
  bool IsExportedLine(std::string_view line, RecordReader& records, RecordNumber& n);
  bool Locate(const Row& row, RecordNumber named, RecordReader& records, UserFinder& finder,
              const FaultReport& report, RecordNumber& found, UserRecord& before);
  // Notes a row for record n; false when a row before was for it.
  bool Seen(RecordNumber n);
  void CheckRows();
  bool CheckDuplicates();
  void Apply();
  void ApplyEdit(const PlannedRow& plan, const Row& row, RecordNumber named, UserFinder& finder);
  void ApplyAdd(const PlannedRow& plan, const Row& row, std::mt19937& random);
  // Ends the work on one row only: Apply goes on with the next, and failed_ makes the exit status
  // 1.
  void Failed(const PlannedRow& plan, const std::string& why) {
    Note(Where(plan.line, plan.row) + why);
    ++failed_;
  }

  Korva& k_;
  const std::string path_;  // the file as messages name it
  const bool dry_run_;
  TextOutput& out_;
  HostInput input_;
  // The records there were at the start, the limit for the check. ApplyEdit counts anew, as the
  // log may have changed by then.
  RecordNumber count_ = 0;
  ImportPlan plan_{k_.platform.Errors()};
  long faults_ = 0, bad_rows_ = 0, last_bad_line_ = 0;
  // edits_ and adds_ are what the check planned. edited_, added_ and failed_ below are what Apply
  // achieved, which can be less when another program works on the log.
  long rows_ = 0, fields_ = 0, edits_ = 0, adds_ = 0;
  long edited_ = 0, added_ = 0, failed_ = 0;
  bool json_ = false;
  CsvReader* csv_ = nullptr;  // the reader, when the file is CSV
  // Scratch for IsExportedLine, a member so that its storage serves one row after another.
  std::string line_;
  // The records rows are for, and those more than one row is for.
  std::vector<bool> seen_, duplicated_;
  // Counts records, not rows: three rows for record 5 make this 1.
  long duplicates_ = 0;
  long moved_ = 0;
  ActivityLines lines_{k_};
};

std::unique_ptr<RowReader> Import::MakeReader(ByteStream& bytes, FaultReport report) {
  // The mark has to go first, as the first character after it and any blanks chooses the format:
  // '{' means JSON Lines, anything else CSV.
  bytes.SkipByteOrderMark();
  json_ = bytes.FirstNonBlank() == '{';
  if (json_) return std::make_unique<JsonLinesReader>(bytes, std::move(report));
  auto csv = std::make_unique<CsvReader>(bytes, std::move(report));
  // Borrowed from the reader that is returned, so it may be used no longer than that reader lives.
  csv_ = csv.get();
  return csv;
}

// A line just as the export writes the record it names is a row that changes nothing, known
// without reading its values.
bool Import::IsExportedLine(std::string_view line, RecordReader& records, RecordNumber& n) {
  // In a CSV line the record number is expected at the very start, hence the empty prefix.
  const std::string_view prefix = json_ ? "{\"Record\":" : "";
  if (line.substr(0, prefix.size()) != prefix) return false;
  n = 0;
  // from_chars stops at the first character that is no digit, so "12,ab" gives 12. The comparison
  // at the end judges what follows the number.
  const auto error = std::from_chars(line.data() + prefix.size(), line.data() + line.size(), n).ec;
  // 0 stands for a new user and a number above count_ for no record of the check, so both are left
  // to the full reading of the row.
  if (error != std::errc() || n < 1 || n > count_) return false;
  const UserRecord* record = records.Record(n);
  if (record == nullptr) return false;
  line_.clear();
  if (json_) {
    AppendJsonRow(line_, n, *record);
  } else {
    AppendCsvRow(line_, n, *record);
  }
  // Whatever the line ends.
  auto content = [](std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.remove_suffix(1);
    return text;
  };
  return content(line) == content(line_);
}

// The record that holds the row's user: the one it names when that holds the user its
// UserFileStem, DateFirstOn and TimeFirstOn give (or when it gives them not), else the one
// record that holds that user.
bool Import::Locate(const Row& row, RecordNumber named, RecordReader& records, UserFinder& finder,
                    const FaultReport& report, RecordNumber& found, UserRecord& before) {
  const RowCell& number = row.cells[kRecordColumn];
  UserKey key;
  const bool keyed = RowKey(row, key);
  const UserRecord* at = records.Record(named);
  std::optional<UserRecord> at_named;
  // Kept as a copy, since records is asked for another record further down and the message at the
  // end still needs this one.
  if (at != nullptr) at_named = *at;
  // A row without a full key is taken at its word when the record exists. With a key, the record
  // must hold the same key bytes, or the user is looked for elsewhere.
  if (at_named && (!keyed || KeyOf(*at_named) == key)) {
    found = named;
    before = *at_named;
    return true;
  }
  if (!keyed) {
    report({number.line, CellPlace(number, kRecordColumn),
            "there is no record " + std::to_string(named) + " (USER.LOG holds " +
                std::to_string(count_) + ")"});
    return false;
  }
  // The hash is 0 because Find compares by the key when it gets one. If the row names record 12
  // and its user now stands in 11 alone, w.record is 11 and holders 1.
  const Whereabouts w = finder.Find(named, count_, &key, 0);
  if (w.holders == 1) {
    const UserRecord* r = records.Record(w.record);
    if (r != nullptr) {
      found = w.record;
      before = *r;
      return true;
    }
  }
  auto cell = [&row](const char* name) {
    return std::string(CellValue(row.cells[static_cast<std::size_t>(ColumnIndex(name))]));
  };
  std::string message = "user " + StemText(key) + " (first on " + cell("DateFirstOn") + " " +
                        cell("TimeFirstOn") + ") ";
  if (w.holders == 0) {
    message += "is in no record of USER.LOG";
  } else {
    message += "is in records " + std::to_string(w.record) + " and " + std::to_string(w.other) +
               ", and which one the row is for is not known";
  }
  message += at_named
                 ? "; record " + std::to_string(named) + " holds user " + StemText(KeyOf(*at_named))
                 : "; there is no record " + std::to_string(named);
  if (w.holders == 0) {
    message +=
        " (UserFileStem, DateFirstOn and TimeFirstOn say whose row it is; the import does not "
        "change them)";
  }
  report({number.line, CellPlace(number, kRecordColumn), message});
  return false;
}

// n must lie between 1 and count_: both vectors have count_ + 1 elements, and element 0 stays
// unused.
bool Import::Seen(RecordNumber n) {
  const auto i = static_cast<std::size_t>(n);
  if (!seen_[i]) {
    seen_[i] = true;
    return true;
  }
  if (!duplicated_[i]) {
    duplicated_[i] = true;
    ++duplicates_;
  }
  return false;
}

void Import::CheckRows() {
  RecordReader records(k_.log, count_);
  UserFinder finder(k_.log);
  ByteStream bytes(input_);
  const FaultReport report = [this](const Fault& f) { Report(f); };
  std::unique_ptr<RowReader> reader = MakeReader(bytes, report);
  // Without rows plan_ and duplicates_ stay empty, and Run goes on to its closing message.
  if (!reader->Start()) return;
  seen_.assign(static_cast<std::size_t>(count_) + 1, false);
  duplicated_.assign(static_cast<std::size_t>(count_) + 1, false);
  Row row;
  for (;;) {
    // json_ is tested first because csv_ is null for JSON Lines. A CSV line can be compared as a
    // whole only under the header of the export.
    if (json_ || csv_->HasExportHeader()) {
      const std::string_view line = bytes.PeekLine();
      RecordNumber n = 0;
      if (!line.empty() && IsExportedLine(line, records, n)) {
        // The line was only peeked at, so it has to be taken from the stream here, or the next
        // turn would meet it again.
        bytes.TakeLine(line);
        ++rows_;
        // An unchanged row marks its record as well, so that another row for the same user with
        // other values is caught by CheckDuplicates.
        Seen(n);
        continue;
      }
    }
    if (!reader->Next(row)) break;
    ++rows_;
    RecordNumber named = 0;
    if (!RowRecordNumber(row, named, report)) continue;
    PlannedRow plan;
    plan.offset = row.offset;
    plan.line = row.line;
    plan.row = rows_;
    RowCheck check;
    if (named == 0) {
      // A new user is judged against the blank start record. Seen is not asked, so several rows
      // may name record 0, each adding a user.
      check = CheckRow(row, 0, NewUserStart(), false, report);
    } else {
      RecordNumber found = 0;
      UserRecord before;
      if (!Locate(row, named, records, finder, report, found, before)) continue;
      // A second row for a user changes nothing more: it is the same as the first, or refused.
      const bool first = Seen(found);
      // Comes before the test of first, so that a repeated row still has its own faults reported.
      // It just does not enter the plan.
      check = CheckRow(row, found, before, found != named, report);
      if (!first) continue;
      // Lets ApplyEdit begin where the user was found: a row naming 12 whose user is in 10 gives
      // -2, and 12 - 2 leads back to 10.
      plan.moved = found - named;
      UserKey key;
      // Such a row cannot say at Apply whose it is, so the hash of the user found now goes into
      // the plan.
      if (!RowKey(row, key)) plan.user = HashOf(KeyOf(before));
      if (check.good && check.columns != 0 && found != named) {
        Moved(row.line, rows_, before, found);
      }
    }
    // A good row that changes no column needs no visit in the second pass.
    if (!check.good || check.columns == 0) continue;
    plan.columns = check.columns;
    // The first change the import will make, unless the file is refused: the safety copies are
    // made while the rest is checked, and take their names once it is not.
    if (plan_.size() == 0 && !dry_run_) {
      RemoveLeftoverSafetyCopies(k_);
      MakeSafetyCopies(k_, true);
    }
    plan_.Add(plan);
    if (check.adding) {
      ++adds_;
    } else {
      ++edits_;
      // One bit stands for one changed column, so binary 1010 adds two fields.
      fields_ += std::popcount(check.columns);
    }
    if (dry_run_) {
      DescribeChanges(out_.buffer(), check, row.line);
      out_.Written();
    }
  }
}

// Two rows for one user are refused unless they are the same: else which one stays would
// depend on their order, and each import of the file would change the user again.
bool Import::CheckDuplicates() {
  if (duplicates_ == 0) return true;
  RecordReader records(k_.log, count_);
  UserFinder finder(k_.log);
  ByteStream bytes(input_);
  // CheckRows has reported these faults; reporting them again would count them twice.
  const FaultReport quiet = [](const Fault&) {};
  std::unique_ptr<RowReader> reader = MakeReader(bytes, quiet);
  if (!reader->Start()) return false;
  // For each record with several rows, the hash and the line of the first of them. Other records
  // are left out, which keeps the map small.
  std::unordered_map<RecordNumber, std::pair<std::uint64_t, long>> first;
  bool unique = true;
  Row row;
  // Rows that CheckRows took whole through IsExportedLine are read cell by cell here, since
  // RowContent needs their cells.
  while (reader->Next(row)) {
    RecordNumber named = 0, found = 0;
    UserRecord before;
    // The order of the tests matters: named is set by RowRecordNumber and found by Locate, and
    // duplicated_ may be indexed only after both.
    if (!RowRecordNumber(row, named, quiet) || named == 0 ||
        !Locate(row, named, records, finder, quiet, found, before) ||
        !duplicated_[static_cast<std::size_t>(found)]) {
      continue;
    }
    const auto [it, inserted] = first.try_emplace(found, RowContent(row), row.line);
    if (inserted || it->second.first == RowContent(row)) continue;
    const RowCell& number = row.cells[kRecordColumn];
    Report({number.line, CellPlace(number, kRecordColumn),
            "record " + std::to_string(found) + " is also on line " +
                std::to_string(it->second.second) +
                ", with other values; rows for one user must be the same"});
    unique = false;
  }
  return unique;
}

void Import::ApplyEdit(const PlannedRow& plan, const Row& row, RecordNumber named,
                       UserFinder& finder) {
  UserKey key;
  const bool keyed = RowKey(row, key);
  // CheckRows sets plan.user just when the row lacks a full key, so the 0 is not compared for a
  // keyed row.
  const std::uint64_t hash = plan.user.value_or(0);
  auto holds = [&](const UserRecord& r) {
    return keyed ? KeyOf(r) == key : HashOf(KeyOf(r)) == hash;
  };
  const RecordNumber planned = named + plan.moved;
  RecordNumber n = planned;
  std::string why;
  // A log replaced or packed meanwhile: the user is looked for again in the log there is now.
  // Three tries, each of which may first find the user in another record.
  for (int look = 0; look < 6; ++look) {
    // The record is judged and changed under its lock, as it is then.
    bool held = false, judged = false;
    UserRecord before, after;
    // The function answers whether there is something to write, and held, judged, before and after
    // carry the rest of the outcome out of it.
    const bool looked = k_.log.ChangeRecord(n, [&](const UserRecord& now, UserRecord& changed) {
      held = holds(now);
      if (!held) return false;
      before = now;
      judged = JudgePlannedColumns(row, plan.columns, now, changed, why);
      after = judged ? changed : now;
      return after != now;
    });
    const auto record = [n] { return "record " + std::to_string(n); };
    if (!looked) {
      switch (k_.log.refusal()) {
        case WriteRefusal::kLocked:
        case WriteRefusal::kGivenUp:
          Failed(plan,
                 record() + " stayed locked by another program past the time limit; not changed");
          return;
        case WriteRefusal::kReplaced:
          // Kept for the message after the loop, should the turns run out. The same record is
          // tried again.
          why = record() + " was changed by another program as it was written";
          continue;
        default:
          break;  // gone: past the end, where no user is
      }
    }
    // Also false when the function above was not run, as held starts anew on each turn.
    if (!held) {
      // Past the end or another user: where the user is now.
      const Whereabouts w = finder.Find(named, k_.log.CountRecords(), keyed ? &key : nullptr, hash);
      if (w.holders != 1) {
        const std::string user = keyed ? "user " + StemText(key) : "the user of the row";
        Failed(plan, w.holders == 0 ? user + " is no longer in USER.LOG; not changed"
                                    : user + " is in records " + std::to_string(w.record) +
                                          " and " + std::to_string(w.other) +
                                          " now, and which one is meant is not known; not "
                                          "changed");
        return;
      }
      why = "record " + std::to_string(w.record) + " was changed by another program meanwhile";
      // The place is only a hint until the next turn has tested the user again under the lock,
      // since the log can change between the search and the lock.
      n = w.record;
      continue;
    }
    if (!judged) {
      Failed(plan, record() + ", " + why + "; not changed");
      return;
    }
    // Measured against planned and not against named, because a move the check saw has been told
    // already.
    if (n != planned) Moved(plan.line, plan.row, before, n);
    // Such a row counts neither as edited nor as failed, and no activity line is written for it.
    if (after == before) return;  // another program made the same change meanwhile
    ++edited_;
    UserRecord unmarked = after;
    // With the old flag put back, a difference from before means that some other field changed. A
    // row that only deletes a user thus gets the DELETED line alone, and one that does both gets
    // both lines.
    unmarked.SetDeletionFlag(before.DeletionFlag());
    if (unmarked != before) {
      lines_.Write("Edited User #" + NumericText(n) + " - " + NameText(after.FirstName()) + " " +
                   NameText(after.LastName()));
    }
    if (after.DeletionFlag() != before.DeletionFlag()) {
      lines_.Write((after.DeletionFlag() == -1 ? "DELETED User #" : "UNDELETED User #") +
                   NumericText(n));
    }
    return;
  }
  // Reached when six turns brought no result; why holds the reason of the last one.
  Failed(plan, why + "; not changed");
}

void Import::ApplyAdd(const PlannedRow& plan, const Row& row, std::mt19937& random) {
  const UserRecord start = NewUserStart();
  UserRecord user = start;
  const auto& columns = Columns();
  for (int i = kRecordColumn + 1; i < kColumnCount; ++i) {
    const Column& c = columns[static_cast<std::size_t>(i)];
    const RowCell& cell = row.cells[static_cast<std::size_t>(i)];
    // What the row leaves out or leaves empty, and derived columns, keep what NewUserStart gave.
    if (!cell.given || IsDerived(c) || CellValue(cell).empty()) continue;
    std::string why;
    // The verdict is not looked at, since only rows that CheckRow found good are planned.
    JudgeCell(c, cell, start, true, user, why);
  }
  // This and the next call follow the cells, so that they work on a record that holds the row's
  // values.
  StampNeverCalledUser(user, k_.platform.Now());
  FinishNewUser(user, random);
  const RecordNumber n = k_.log.AppendRecord(user);
  const std::string name = NameText(user.FirstName()) + " " + NameText(user.LastName());
  if (n == 0) {
    Failed(plan, "the new user " + name + " was not added: " +
                     (k_.log.refusal() == WriteRefusal::kLocked
                          ? "the end of USER.LOG stayed locked by another program past the time "
                            "limit"
                          : "USER.LOG could not be written"));
    return;
  }
  ++added_;
  lines_.Write("Added New User #" + NumericText(n) + " - " + name);
}

void Import::Apply() {
  ByteStream bytes(input_);
  const FaultReport quiet = [](const Fault&) {};
  std::unique_ptr<RowReader> reader = MakeReader(bytes, quiet);
  // Has to come before the first SkipTo, as it reads the CSV header.
  reader->Start();
  UserFinder finder(k_.log);
  // One generator serves the whole run, so that each added user draws further numbers from it.
  std::mt19937 random = NewUserRandom(k_.platform.MonotonicMs(), k_.platform.Now());
  plan_.StartReading();
  PlannedRow plan;
  Row row;
  while (plan_.Next(plan)) {
    // Passes over the rows that are not planned. The line number goes along because the lines
    // between are not read as rows.
    bytes.SkipTo(plan.offset, plan.line);
    RecordNumber named = 0;
    // A row that begins elsewhere than planned shows that the text is not what was checked. Rows
    // applied before this one stay in the log.
    if (!reader->Next(row) || row.offset != plan.offset || !RowRecordNumber(row, named, quiet)) {
      Note(path_ + " does not read as it did when it was checked; the rest is not imported");
      failed_ += plan_.size() - plan.row + 1;
      break;
    }
    if (named == 0) {
      ApplyAdd(plan, row, random);
    } else {
      ApplyEdit(plan, row, named, finder);
    }
  }
  // Reached after an early break as well, so that the rows applied until then are synced and their
  // activity lines finished.
  k_.log.Sync();
  lines_.Finish();
  MovedUntold();
}

int Import::Run() {
  if (!input_.IsOpen()) return 1;
  if (dry_run_) {
    k_.log.OpenForReading();
  } else {
    k_.log.Open();
  }
  count_ = k_.log.CountRecords();
  UserRecord first;
  k_.log.ReadRecord(1, first);
  if (first.LogVersion() < 2) {
    Note("USER.LOG is refused: record 1 is of log version " + std::to_string(first.LogVersion()) +
         ", and KORVA works on version 2; nothing imported");
    return 1;
  }
  CheckRows();
  MovedUntold();
  // Called even when there are bad rows, so that one run tells both kinds of fault.
  const bool unique = CheckDuplicates();
  if (faults_ > kFaultsShown) {
    Note(path_ + ": " + std::to_string(faults_ - kFaultsShown) + " more fault(s) not shown");
  }
  // unique is also false when the second reading could not start, which adds no bad row.
  if (!unique || bad_rows_ > 0) {
    k_.SafetyCopies.clear();  // dropped: the previous copies stay
    out_.Finish();
    Note(path_ + ": " + std::to_string(bad_rows_) + " bad row(s); nothing was imported");
    return 1;
  }
  if (dry_run_) {
    out_.Write("Dry run of " + path_ + ": " + std::to_string(rows_) + " rows, " +
               std::to_string(edits_) + " users would be edited (" + std::to_string(fields_) +
               " fields), " + std::to_string(adds_) + " added; nothing was written.\n");
    out_.Finish();
    return 0;
  }
  // With nothing planned, the log is not written and no safety copies are kept.
  if (plan_.size() > 0) {
    // The plan holds byte offsets into the file as it was checked, which mean nothing in a changed
    // one.
    if (!input_.Unchanged()) {
      k_.SafetyCopies.clear();
      Note(path_ + " changed while it was checked; nothing was imported");
      return 1;
    }
    // As at an interactive start, and complete before the first write.
    KeepSafetyCopies(k_);
    WaitForSafetyCopies(k_);
    Apply();
  }
  out_.Write("Imported " + path_ + ": " + std::to_string(rows_) + " rows, " +
             std::to_string(edited_) + " users edited, " + std::to_string(added_) + " added" +
             (failed_ ? ", " + std::to_string(failed_) + " not applied" : std::string()) + ".\n");
  out_.Finish();
  return failed_ ? 1 : 0;
}

}  // namespace

int ImportUserLog(Korva& k, const std::string& path, bool dry_run, TextOutput& out) {
  return Import(k, path, dry_run, out).Run();
}

}  // namespace korva
