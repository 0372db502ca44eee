// Comma-separated values as RFC 4180 has them: a header row, CR LF line ends, a value in double
// quotes when it holds a comma or a quote (doubled inside) or begins with a blank.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "exchange/byte_stream.h"
#include "exchange/import_row.h"

namespace korva {

// Appends a text value of code page 437 codes in UTF-8, quoted where it needs to be.
void AppendCsvText(std::string& out, std::span<const std::uint8_t> codes);

// Reads rows of the columns its header row names. Line ends may be CR LF, LF or CR, quoted
// values may hold line ends, and lines with nothing in them are passed over.
class CsvReader : public RowReader {
 public:
  CsvReader(ByteStream& in, FaultReport report) : in_(in), report_(std::move(report)) {
    in_.set_lone_cr_ends_lines(true);
  }
  bool Next(Row& row) override;
  bool Start() override;
  /// True once a header of every column in the export's order has been read.
  bool HasExportHeader() const { return export_header_; }

 private:
  struct Field {
    std::string text;
    long line = 0;
    bool too_long = false;
  };
  // The fields of the next record of the file; false at its end.
  bool ReadFields();
  void Add(Field& f, int c);
  void Add(Field& f, std::string_view run);
  void FieldFault(std::size_t index, long line, const std::string& message);
  bool ReadHeader();

  ByteStream& in_;
  FaultReport report_;
  std::vector<Field> fields_;
  std::size_t count_ = 0;
  long record_line_ = 0;
  std::int64_t record_offset_ = 0;
  bool bad_record_ = false;
  bool header_read_ = false;
  bool header_good_ = false;
  bool export_header_ = false;
  std::vector<int> columns_;  // the column of each header position
};

}  // namespace korva
