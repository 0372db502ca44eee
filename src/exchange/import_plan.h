// What the second pass of an import writes: for each row that changes something, where it
// begins and which columns change, a few bytes a row, set aside in a temporary file beyond a
// limit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/user_log.h"
#include "platform/files/spill_file.h"

namespace korva {

struct PlannedRow {
  std::int64_t offset = 0;            // the byte of the file the row begins at
  long line = 0;                      // the line it begins on
  long row = 0;                       // the row's number among the file's rows
  std::uint32_t columns = 0;          // bit i: column i changes
  RecordNumber moved = 0;             // the record the user was found at less the one the row names
  std::optional<std::uint64_t> user;  // the user's identity, when the row does not give it
};

class ImportPlan {
 public:
  // Bytes held in memory before they go to the file.
  static constexpr std::size_t kMemoryLimit = 1 << 20;

  /// A failure of the temporary file is reported to errors.
  explicit ImportPlan(ErrorSink& errors) : spill_(errors) {}

  /// Adds a row; rows are added in the order of the file.
  void Add(const PlannedRow& row);
  long size() const { return count_; }
  /// The bytes the plan takes, in memory and in its file.
  std::size_t bytes() const { return spilled_ + buffer_.size(); }

  /// Reads the rows from the first on.
  void StartReading();
  /// The next row; false after the last.
  bool Next(PlannedRow& row);

 private:
  int NextByte();
  std::uint64_t NextNumber();

  std::vector<std::uint8_t> buffer_;
  SpillFile spill_;
  std::size_t spilled_ = 0;  // bytes in the file
  long count_ = 0;
  PlannedRow last_;  // the last row added or read: what the next is written against
  // Reading.
  long read_ = 0;
  std::vector<std::uint8_t> block_;
  std::size_t block_at_ = 0;
  std::size_t file_at_ = 0;  // the next byte of the file to read
  bool in_memory_ = false;   // reading the bytes held in memory
};

}  // namespace korva
