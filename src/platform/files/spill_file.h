// A temporary file for what a run sets aside beyond the memory it allows itself: in $TMPDIR (or
// /tmp), readable by its owner only, without a name, so that it goes when the run ends however
// it ends.
#pragma once

#include <cstdint>
#include <span>

#include "platform/error_sink.h"

namespace korva {

class SpillFile {
 public:
  /// The file is made at the first Append; a failure to make, write or read it is reported to
  /// errors as the failure of a disk.
  explicit SpillFile(ErrorSink& errors) : errors_(errors) {}
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  /// Writes bytes at the end; the offset they start at.
  std::int64_t Append(std::span<const std::uint8_t> bytes);
  /// Reads bytes.size() bytes written earlier from offset.
  void ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes);

 private:
  void Fail(const char* what);

  ErrorSink& errors_;
  int fd_ = -1;
  std::int64_t length_ = 0;
};

}  // namespace korva
