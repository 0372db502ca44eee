// Records of the log for the rows of a file, in whatever order the rows name them: a block of
// 64 KB read while the rows go through the log in order, a single record elsewhere.
#pragma once

#include "data/record_blocks.h"

namespace korva {

class RecordReader {
 public:
  RecordReader(UserLog& log, RecordNumber count) : log_(log), count_(count), blocks_(log, count) {}

  /// Record n (1 to the count given), or nullptr when it is not whole in the file.
  const UserRecord* Record(RecordNumber n) {
    if (n < 1 || n > count_) return nullptr;
    const bool in_order = n == last_ + 1;
    last_ = n;
    if (in_order || !blocks_.Reads(n)) return blocks_.Record(n);
    const std::size_t got =
        log_.file().ReadAt((n - 1) * UserRecord::kSize, single_.bytes(), "read of a record");
    return got == UserRecord::kSize ? &single_ : nullptr;
  }

 private:
  UserLog& log_;
  const RecordNumber count_;
  RecordBlocks blocks_;
  RecordNumber last_ = 0;
  UserRecord single_;
};

}  // namespace korva
