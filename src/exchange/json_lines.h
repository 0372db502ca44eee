// JSON Lines: one object a line, a key for each column, texts as strings and numbers as
// numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "exchange/byte_stream.h"
#include "exchange/import_row.h"

namespace korva {

// Appends a text value of code page 437 codes as a JSON string in UTF-8.
void AppendJsonText(std::string& out, std::span<const std::uint8_t> codes);
// The same at out, which has room for three bytes a code and three more; returns the end.
char* PutJsonText(char* out, std::span<const std::uint8_t> codes);

// Reads one object a line; blank lines are passed over. Values may be strings, numbers or null
// (a column with null is as one that is not there).
class JsonLinesReader : public RowReader {
 public:
  JsonLinesReader(ByteStream& in, FaultReport report) : in_(in), report_(std::move(report)) {}
  bool Next(Row& row) override;

 private:
  // What a fault in the line stops: false, with the fault reported at the byte it lies at.
  bool Fail(const std::string& message);
  int Get() {
    const int c = in_.Get();
    if (c != ByteStream::kEnd) ++column_;
    return c;
  }
  void SkipBlanks();
  bool Expect(char c, const char* what);
  bool ReadString(std::string& out, bool& too_long);
  bool ReadValue(RowCell& cell);
  bool ReadObject(Row& row);

  ByteStream& in_;
  FaultReport report_;
  long line_ = 0;
  long column_ = 0;  // bytes of the line read so far
  bool bad_row_ = false;
  std::string key_;
  int next_column_ = 0;  // the column the next key is likely to name
};

}  // namespace korva
