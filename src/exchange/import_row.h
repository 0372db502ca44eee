// One row of a file to import, as its reader found it, and what readers say of a file's form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "exchange/columns.h"

namespace korva {

struct RowCell {
  bool given = false;     // the row has this column
  bool null = false;      // a JSON null
  bool too_long = false;  // longer than kMaxCellBytes; text holds its start
  std::string text;       // the value, UTF-8
  long line = 0;          // where it starts
  int position = 0;       // the CSV column number; 0 in JSON Lines
};

// No field takes more than a few dozen bytes: what goes beyond this is not kept.
inline constexpr std::size_t kMaxCellBytes = 1024;

struct Row {
  long line = 0;
  std::int64_t offset = 0;  // the byte of the file it begins at
  std::array<RowCell, kColumnCount> cells;
};

// A fault in a file to import: where it lies and what it is.
struct Fault {
  long line;
  std::string place;  // "column 9 (SecurityLevel)", "SecurityLevel", or empty for the row
  std::string message;
};
using FaultReport = std::function<void(const Fault&)>;

// Where a cell stands, for a fault's report.
inline std::string CellPlace(const RowCell& cell, int column) {
  const std::string name(Columns()[static_cast<std::size_t>(column)].name);
  if (cell.position == 0) return name;
  return "column " + std::to_string(cell.position) + " (" + name + ")";
}

// Reads the rows of a file one at a time.
class RowReader {
 public:
  virtual ~RowReader() = default;
  /// The next row with its cells; false at the end. A row whose form is faulty is reported and
  /// left out.
  virtual bool Next(Row& row) = 0;
  /// Reads what comes before the first row (a CSV header); false when the file has no rows.
  virtual bool Start() { return true; }
};

}  // namespace korva
