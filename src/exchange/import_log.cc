#include "exchange/import_log.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <memory>
#include <vector>

#include "data/activity_log.h"
#include "data/text.h"
#include "exchange/csv.h"
#include "exchange/export_rows.h"
#include "exchange/import_changes.h"
#include "exchange/import_check.h"
#include "exchange/import_values.h"
#include "exchange/json_lines.h"
#include "platform/files/host_input.h"
#include "records/new_user.h"
#include "screen/number_forms.h"
#include "startup/startup_checks.h"

namespace korva {
namespace {

// A row that changes something: what the second pass writes.
struct PlannedRow {
  RecordNumber record;     // 0: a new user
  long line;               // where the row begins
  std::uint32_t columns;   // the columns that change
  std::uint32_t identity;  // the user the record held when it was checked
};

std::string NameText(std::string stored) {
  return Trimmed(CrToBlank(stored));
}

class Import {
 public:
  Import(Korva& k, const std::string& path, bool dry_run, TextOutput& out)
      : k_(k), path_(path), dry_run_(dry_run), out_(out), input_(path, k.platform.Errors()) {}

  int Run();

 private:
  void Report(const Fault& fault) {
    std::string line = "korva: " + path_ + ":" + std::to_string(fault.line) + ": ";
    if (!fault.place.empty()) line += fault.place + ": ";
    k_.platform.WriteErrorLine(line + fault.message);
    if (fault.line != last_bad_line_) ++bad_rows_;
    last_bad_line_ = fault.line;
  }
  void Note(const std::string& text) { k_.platform.WriteErrorLine("korva: " + text); }
  std::unique_ptr<RowReader> MakeReader(ByteStream& bytes, FaultReport report);
  bool IsExportedLine(std::string_view line, RecordReader& records);
  bool CheckFile();
  bool FindDuplicates();
  void Apply();
  void ApplyEdit(const PlannedRow& plan, const Row& row);
  void ApplyAdd(const Row& row, std::mt19937& random);

  Korva& k_;
  const std::string path_;
  const bool dry_run_;
  TextOutput& out_;
  HostInput input_;
  RecordNumber count_ = 0;
  std::vector<PlannedRow> plan_;
  long bad_rows_ = 0, last_bad_line_ = 0;
  long rows_ = 0, fields_ = 0;
  long edited_ = 0, added_ = 0, skipped_ = 0;
  bool json_ = false;
  CsvReader* csv_ = nullptr;  // the reader, when the file is CSV
  std::string line_;
  ActivityLines lines_{k_};
};

std::unique_ptr<RowReader> Import::MakeReader(ByteStream& bytes, FaultReport report) {
  json_ = bytes.Peek() == '{';
  if (json_) return std::make_unique<JsonLinesReader>(bytes, std::move(report));
  auto csv = std::make_unique<CsvReader>(bytes, std::move(report));
  csv_ = csv.get();
  return csv;
}

// A line just as the export writes the record it names is a row that changes nothing, known
// without reading its values.
bool Import::IsExportedLine(std::string_view line, RecordReader& records) {
  const std::string_view prefix = json_ ? "{\"Record\":" : "";
  if (line.substr(0, prefix.size()) != prefix) return false;
  RecordNumber n = 0;
  const auto error = std::from_chars(line.data() + prefix.size(), line.data() + line.size(), n).ec;
  if (error != std::errc() || n < 1 || n > count_) return false;
  const UserRecord* record = records.Record(n);
  if (record == nullptr) return false;
  line_.clear();
  if (json_) {
    AppendJsonRow(line_, n, *record);
  } else {
    AppendCsvRow(line_, n, *record);
  }
  return line == line_;
}

bool Import::CheckFile() {
  RecordReader records(k_.log, count_);
  ByteStream bytes(input_);
  std::unique_ptr<RowReader> reader = MakeReader(bytes, [this](const Fault& f) { Report(f); });
  Row row;
  for (;;) {
    if (rows_ > 0 && (json_ || csv_->HasExportHeader())) {
      const std::string_view line = bytes.PeekLine();
      if (!line.empty() && IsExportedLine(line, records)) {
        bytes.TakeLine(line);
        ++rows_;
        continue;
      }
    }
    if (!reader->Next(row)) break;
    ++rows_;
    const RowCheck check = CheckRow(row, records, count_, [this](const Fault& f) { Report(f); });
    if (!check.good || check.columns == 0) continue;
    plan_.push_back({check.record, row.line, check.columns, UserIdentity(check.before)});
    if (!check.adding) fields_ += std::popcount(check.columns);
    if (dry_run_) {
      DescribeChanges(out_.buffer(), check, row.line);
      out_.Written();
    }
  }
  return FindDuplicates() && bad_rows_ == 0;
}

// Two rows that change one record would leave it to their order which change stays.
bool Import::FindDuplicates() {
  std::vector<std::pair<RecordNumber, long>> edits;
  for (const PlannedRow& p : plan_) {
    if (p.record != 0) edits.emplace_back(p.record, p.line);
  }
  std::sort(edits.begin(), edits.end());
  bool unique = true;
  for (std::size_t i = 1; i < edits.size(); ++i) {
    if (edits[i].first != edits[i - 1].first) continue;
    Report({edits[i].second, "column 1 (Record)",
            "record " + std::to_string(edits[i].first) + " is also changed on line " +
                std::to_string(edits[i - 1].second)});
    unique = false;
  }
  return unique;
}

void Import::ApplyEdit(const PlannedRow& plan, const Row& row) {
  UserRecord now;
  k_.log.ReadRecord(plan.record, now);
  if (UserIdentity(now) != plan.identity) {
    Note(path_ + ":" + std::to_string(plan.line) + ": record " + std::to_string(plan.record) +
         " is no longer the user it was when the file was checked; not changed");
    ++skipped_;
    return;
  }
  UserRecord changed = now;
  const auto& columns = Columns();
  for (int i = 0; i < kColumnCount; ++i) {
    if (!(plan.columns & (1u << i))) continue;
    std::string why;
    JudgeCell(columns[static_cast<std::size_t>(i)], row.cells[static_cast<std::size_t>(i)], now,
              false, changed, why);
  }
  if (changed == now) return;  // another program made the same change meanwhile
  if (!k_.log.WriteRecord(plan.record, changed)) {
    Note(path_ + ":" + std::to_string(plan.line) + ": record " + std::to_string(plan.record) +
         " is gone from USER.LOG; not changed");
    ++skipped_;
    return;
  }
  ++edited_;
  UserRecord unmarked = changed;
  unmarked.SetDeletionFlag(now.DeletionFlag());
  if (unmarked != now) {
    lines_.Write("Edited User #" + NumericText(plan.record) + " - " +
                 NameText(changed.FirstName()) + " " + NameText(changed.LastName()));
  }
  if (changed.DeletionFlag() != now.DeletionFlag()) {
    lines_.Write((changed.DeletionFlag() == -1 ? "DELETED User #" : "UNDELETED User #") +
                 NumericText(plan.record));
  }
}

void Import::ApplyAdd(const Row& row, std::mt19937& random) {
  const UserRecord start = NewUserStart();
  UserRecord user = start;
  const auto& columns = Columns();
  for (int i = kRecordColumn + 1; i < kColumnCount; ++i) {
    const Column& c = columns[static_cast<std::size_t>(i)];
    const RowCell& cell = row.cells[static_cast<std::size_t>(i)];
    if (!cell.given || IsDerived(c) || CellValue(cell).empty()) continue;
    std::string why;
    JudgeCell(c, cell, start, true, user, why);
  }
  StampNeverCalledUser(user, k_.platform.Now());
  FinishNewUser(user, random);
  const RecordNumber n = k_.log.AppendRecord(user);
  ++added_;
  lines_.Write("Added New User #" + NumericText(n) + " - " + NameText(user.FirstName()) + " " +
               NameText(user.LastName()));
}

void Import::Apply() {
  input_.Rewind();
  ByteStream bytes(input_);
  std::unique_ptr<RowReader> reader = MakeReader(bytes, [](const Fault&) {});
  std::mt19937 random = NewUserRandom(k_.platform.MonotonicMs(), k_.platform.Now());
  Row row;
  std::size_t next = 0;
  bool started = false;  // the first row read (and with it a CSV header)
  while (next < plan_.size()) {
    if (started) bytes.SkipToLine(plan_[next].line);
    if (!reader->Next(row)) break;
    started = true;
    if (row.line != plan_[next].line) continue;
    const PlannedRow& plan = plan_[next++];
    if (plan.record == 0) {
      ApplyAdd(row, random);
    } else {
      ApplyEdit(plan, row);
    }
  }
  k_.log.Sync();
  lines_.Finish();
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
  const bool good = CheckFile();
  const long adds =
      std::count_if(plan_.begin(), plan_.end(), [](const PlannedRow& p) { return p.record == 0; });
  const long edits = static_cast<long>(plan_.size()) - adds;
  if (!good) {
    out_.Finish();
    Note(path_ + ": " + std::to_string(bad_rows_) + " bad row(s); nothing was imported");
    return 1;
  }
  if (dry_run_) {
    out_.Write("Dry run of " + path_ + ": " + std::to_string(rows_) + " rows, " +
               std::to_string(edits) + " users would be edited (" + std::to_string(fields_) +
               " fields), " + std::to_string(adds) + " added; nothing was written.\n");
    out_.Finish();
    return 0;
  }
  if (!plan_.empty()) {
    if (!input_.Unchanged()) {
      Note(path_ + " changed while it was checked; nothing was imported");
      return 1;
    }
    // As at an interactive start, and complete before the first write.
    RemoveLeftoverSafetyCopies(k_);
    MakeSafetyCopies(k_);
    WaitForSafetyCopies(k_);
    Apply();
  }
  out_.Write("Imported " + path_ + ": " + std::to_string(rows_) + " rows, " +
             std::to_string(edited_) + " users edited, " + std::to_string(added_) + " added" +
             (skipped_ ? ", " + std::to_string(skipped_) + " not applied" : std::string()) + ".\n");
  out_.Finish();
  return skipped_ ? 1 : 0;
}

}  // namespace

int ImportUserLog(Korva& k, const std::string& path, bool dry_run, TextOutput& out) {
  return Import(k, path, dry_run, out).Run();
}

}  // namespace korva
