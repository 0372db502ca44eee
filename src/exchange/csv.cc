/*
 * Splits a comma-separated file into records and hands each one on as a row keyed by column; it
 * also writes a single text value in the same format. Next calls Start, which reads the header
 * once and fills columns_, the map from header position to column. ReadFields then gathers each
 * record into fields_, and Next moves the texts into the row's cells through that map. fields_ is
 * reused from record to record, so just its first count_ entries belong to the current one. A
 * record with a fault is reported and passed over, and reading goes on after it.
 */
#include "exchange/csv.h"

#include <algorithm>

#include "exchange/exchange_text.h"

namespace korva {

void AppendCsvText(std::string& out, std::span<const std::uint8_t> codes) {
  // Codes 10 and 13 need no quotes, because AppendExchangeText writes them as pictures and not as
  // line ends.
  const bool quoted =
      (!codes.empty() && codes[0] == ' ') ||
      std::any_of(codes.begin(), codes.end(), [](std::uint8_t c) { return c == ',' || c == '"'; });
  if (!quoted) return AppendExchangeText(out, codes);
  out += '"';
  for (std::uint8_t c : codes) {
    if (c == '"') out += '"';
    AppendExchangeText(out, {&c, 1});
  }
  out += '"';
}

void CsvReader::Add(Field& f, int c) {
  if (f.text.size() < kMaxCellBytes) {
    f.text += static_cast<char>(c);
  } else {
    f.too_long = true;
  }
}

void CsvReader::Add(Field& f, std::string_view run) {
  // The inner min keeps the unsigned subtraction from wrapping. What does not fit is dropped and
  // marked, so a long value is never mistaken for a complete one.
  const std::size_t room = kMaxCellBytes - std::min(kMaxCellBytes, f.text.size());
  f.text.append(run.substr(0, room));
  if (run.size() > room) f.too_long = true;
}

void CsvReader::FieldFault(std::size_t index, long line, const std::string& message) {
  std::string place = "column " + std::to_string(index + 1);
  // Until the header is known good, columns_ can hold -1 for an unknown name, so a fault in the
  // header itself gives the position alone.
  if (header_good_ && index < columns_.size()) {
    place += " (" + std::string(Columns()[static_cast<std::size_t>(columns_[index])].name) + ")";
  }
  report_({line, place, message});
  bad_record_ = true;
}

bool CsvReader::ReadFields() {
  count_ = 0;
  bad_record_ = false;
  if (in_.Peek() == ByteStream::kEnd) return false;
  record_line_ = in_.line();
  record_offset_ = in_.offset();
  for (;;) {
    if (fields_.size() <= count_) fields_.emplace_back();
    Field& f = fields_[count_];
    const std::size_t index = count_++;
    f.text.clear();
    f.too_long = false;
    // Each field keeps its own line, since a quoted value earlier in the record may have spanned
    // several.
    f.line = in_.line();
    int c = in_.Peek();
    if (c == '"') {
      in_.Get();
      // After the opening quote, a""b" yields a, then one quote for the doubled pair, then b; the
      // last quote ends the value because no other follows it.
      for (;;) {
        Add(f, in_.TakeRun([](unsigned char b) { return b == '"'; }));
        c = in_.Get();
        if (c == ByteStream::kEnd) {
          FieldFault(index, f.line, "the quoted value is not closed before the end of the file");
          return true;
        }
        if (c == '"') {
          if (in_.Peek() != '"') break;
          in_.Get();
        }
        Add(f, c);
      }
      c = in_.Peek();
      if (c != ',' && c != '\r' && c != '\n' && c != ByteStream::kEnd) {
        FieldFault(index, in_.line(), "text after the closing quote");
        // Skipping to the next separator keeps the later fields in their places, so their faults
        // are still found.
        while ((c = in_.Peek()) != ',' && c != '\r' && c != '\n' && c != ByteStream::kEnd)
          in_.Get();
      }
    } else {
      bool quote_reported = false;
      for (;;) {
        Add(f, in_.TakeRun(
                   [](unsigned char b) { return b == ',' || b == '\r' || b == '\n' || b == '"'; }));
        c = in_.Peek();
        if (c == ',' || c == '\r' || c == '\n' || c == ByteStream::kEnd) break;
        in_.Get();
        if (c == '"' && !quote_reported) {
          FieldFault(index, f.line, "a quote inside a value that does not begin with one");
          quote_reported = true;
        }
        Add(f, c);
      }
    }
    c = in_.Get();
    // A comma always opens another field, so "a,b," has three, the last one empty.
    if (c == ',') continue;
    if (c == '\r' && in_.Peek() == '\n') in_.Get();
    return true;
  }
}

bool CsvReader::ReadHeader() {
  // Set before reading, so that a second Start after a bad header returns the same answer instead
  // of taking a data row for the header.
  header_read_ = true;
  if (!ReadFields()) {
    report_({1, "", "the file is empty: it has no header row"});
    return false;
  }
  if (bad_record_) return false;
  std::array<bool, kColumnCount> seen{};
  bool good = true;
  columns_.clear();
  for (std::size_t i = 0; i < count_; ++i) {
    const int column = ColumnIndex(fields_[i].text);
    const std::string place = "column " + std::to_string(i + 1);
    if (column < 0) {
      report_({record_line_, place, "unknown column \"" + fields_[i].text + "\""});
      good = false;
    } else if (seen[static_cast<std::size_t>(column)]) {
      report_({record_line_, place, "column " + fields_[i].text + " appears twice"});
      good = false;
    } else {
      seen[static_cast<std::size_t>(column)] = true;
    }
    columns_.push_back(column);
  }
  export_header_ = count_ == kColumnCount;
  for (std::size_t i = 0; i < columns_.size(); ++i)
    export_header_ = export_header_ && columns_[i] == static_cast<int>(i);
  if (!seen[kRecordColumn]) {
    report_({record_line_, "", "the header has no Record column"});
    good = false;
  }
  return good;
}

bool CsvReader::Start() {
  if (!header_read_) header_good_ = ReadHeader();
  return header_good_;
}

bool CsvReader::Next(Row& row) {
  if (!Start()) return false;  // without a header no row can be read
  while (ReadFields()) {
    if (bad_record_) continue;
    // A line of commas alone counts as blank too. The test comes before the count check, which
    // would otherwise report an empty line as one value.
    const bool blank = std::all_of(fields_.begin(), fields_.begin() + count_,
                                   [](const Field& f) { return f.text.empty(); });
    if (blank) continue;
    if (count_ != columns_.size()) {
      report_({record_line_, "",
               std::to_string(count_) + " values, and the header has " +
                   std::to_string(columns_.size())});
      continue;
    }
    // The caller's row may still hold the previous record, and columns the header does not name
    // are not touched below.
    for (RowCell& cell : row.cells)
      cell.given = false;
    for (std::size_t i = 0; i < count_; ++i) {
      RowCell& cell = row.cells[static_cast<std::size_t>(columns_[i])];
      cell.given = true;
      cell.null = false;
      cell.too_long = fields_[i].too_long;
      // The swap avoids a copy and leaves the cell's old buffer in the field, where ReadFields
      // clears it before use.
      cell.text.swap(fields_[i].text);
      cell.line = fields_[i].line;
      cell.position = static_cast<int>(i) + 1;
    }
    row.line = record_line_;
    row.offset = record_offset_;
    return true;
  }
  return false;
}

}  // namespace korva
