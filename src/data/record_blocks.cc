#include "data/record_blocks.h"

#include <algorithm>
#include <charconv>

namespace korva {

static_assert(sizeof(UserRecord) == UserRecord::kSize, "records lie side by side in a block");

RecordBlocks::RecordBlocks(UserLog& log, RecordNumber count, bool backward, Use use)
    : log_(log),
      count_(count),
      backward_(backward),
      use_(use),
      capacity_(std::clamp<RecordNumber>(count, 0, kRecordsPerBlock)),
      block_(static_cast<std::size_t>(capacity_)) {
  marked_.reserve(block_.size());
}

void RecordBlocks::Load(RecordNumber n) {
  Finish();
  first_ = backward_ ? std::max<RecordNumber>(1, n - capacity_ + 1) : n;
  const RecordNumber last = std::min(count_, first_ + capacity_ - 1);
  const std::int64_t offset = (first_ - 1) * UserRecord::kSize;
  const std::size_t bytes = static_cast<std::size_t>(last - first_ + 1) * UserRecord::kSize;
  if (use_ == Use::kMarkDeletions) {
    lock_ = log_.file().LockRange(offset, std::int64_t(bytes));
    if (!lock_.held()) {
      // Another program kept the block locked: the scan ends here, as at the end of the log.
      locked_out_ = true;
      whole_ = 0;
      loaded_ = true;
      return;
    }
  }
  // What a failure reports: the first record of the block, the first one not read.
  char what[48] = "read of record ";
  *std::to_chars(what + 15, what + sizeof what - 1, first_).ptr = '\0';
  const std::size_t got = log_.file().ReadAt(
      offset, std::span<std::uint8_t>(block_.front().bytes().data(), bytes), what);
  whole_ = static_cast<RecordNumber>(got / UserRecord::kSize);
  loaded_ = true;
}

void RecordBlocks::Mark(RecordNumber n, UserRecord& record, std::int16_t flag) {
  record.SetDeletionFlag(flag);
  marked_.push_back(n);
}

void RecordBlocks::Finish() {
  for (RecordNumber n : marked_) {
    const std::uint8_t* mark =
        block_[static_cast<std::size_t>(n - first_)].bytes().data() + field::kDeletionFlag.offset;
    log_.file().WriteAt((n - 1) * UserRecord::kSize + field::kDeletionFlag.offset,
                        std::span<const std::uint8_t>(mark, field::kDeletionFlag.width));
  }
  marked_.clear();
  lock_.Release();
}

}  // namespace korva
