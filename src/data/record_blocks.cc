#include "data/record_blocks.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace korva {
namespace {

std::uint8_t* BytesOf(std::vector<UserRecord>& records) {
  return records.front().bytes().data();
}

}  // namespace

static_assert(sizeof(UserRecord) == UserRecord::kSize, "records lie side by side in a block");

RecordBlocks::RecordBlocks(UserLog& log, RecordNumber count, bool backward, Use use)
    : log_(log),
      count_(count),
      backward_(backward),
      use_(use),
      capacity_(std::clamp<RecordNumber>(
          count, 0, use == Use::kMarkDeletions ? kRecordsPerMarkingBlock : kRecordsPerBlock)),
      block_(static_cast<std::size_t>(capacity_)) {
  if (use_ == Use::kMarkDeletions) marked_.reserve(block_.size());
}

void RecordBlocks::Load(RecordNumber n) {
  Finish();
  if (stopped_ != WriteRefusal::kNone) return;
  first_ = backward_ ? std::max<RecordNumber>(1, n - capacity_ + 1) : n;
  const RecordNumber last = std::min(count_, first_ + capacity_ - 1);
  const std::int64_t offset = (first_ - 1) * UserRecord::kSize;
  const std::size_t bytes = static_cast<std::size_t>(last - first_ + 1) * UserRecord::kSize;
  locked_read_ = false;
  finished_ = false;
  if (use_ == Use::kMarkDeletions && lock_ahead_) {
    held_ = log_.file().TryLockRange(offset, static_cast<std::int64_t>(bytes));
    locked_read_ = held_.held();
  }
  // What a failure reports: the first record of the block, the first one not read.
  char what[48] = "read of record ";
  *std::to_chars(what + 15, what + sizeof what - 1, first_).ptr = '\0';
  const std::size_t got =
      log_.file().ReadAt(offset, std::span<std::uint8_t>(BytesOf(block_), bytes), what);
  whole_ = static_cast<RecordNumber>(got / UserRecord::kSize);
  loaded_ = true;
}

bool RecordBlocks::UnchangedOnDisk() {
  check_.resize(block_.size());
  const std::size_t bytes = static_cast<std::size_t>(whole_) * UserRecord::kSize;
  const std::size_t got = log_.file().ReadAt((first_ - 1) * UserRecord::kSize,
                                             std::span<std::uint8_t>(BytesOf(check_), bytes));
  checked_ = static_cast<RecordNumber>(got / UserRecord::kSize);
  if (got != bytes) return false;
  // Compared with the marks as they were read (the latest change undone first), then the new
  // marks set again.
  const auto record = [&](const Marked& m) -> UserRecord& {
    return block_[static_cast<std::size_t>(m.n - first_)];
  };
  for (auto m = marked_.rbegin(); m != marked_.rend(); ++m)
    record(*m).SetDeletionFlag(m->before);
  const bool same = std::memcmp(BytesOf(check_), BytesOf(block_), bytes) == 0;
  for (const Marked& m : marked_)
    record(m).SetDeletionFlag(m.after);
  return same;
}

void RecordBlocks::WriteMarksAlone() {
  const std::size_t on_disk = static_cast<std::size_t>(checked_);
  for (const Marked& m : marked_) {
    const std::size_t i = static_cast<std::size_t>(m.n - first_);
    // Gone from the file, another user there now, or a mark another program changed meanwhile:
    // not written.
    if (i >= on_disk || !SameUser(check_[i], block_[i]) || check_[i].DeletionFlag() != m.before) {
      continue;
    }
    const std::uint8_t* mark = block_[i].bytes().data() + field::kDeletionFlag.offset;
    log_.file().WriteAt((m.n - 1) * UserRecord::kSize + field::kDeletionFlag.offset,
                        std::span<const std::uint8_t>(mark, field::kDeletionFlag.width));
  }
}

void RecordBlocks::Finish() {
  if (finished_) return;
  finished_ = true;
  // Whether the next block is worth locking before its read: this one had marks to write.
  lock_ahead_ = !marked_.empty();
  if (!marked_.empty() && locked_read_) {
    if (!log_.IsStillAtName()) {
      // The lock was granted on a file that is no longer USER.LOG.
      stopped_ = WriteRefusal::kReplaced;
    } else {
      // Read under the lock, which is still held: nobody wrote the block since.
      WriteMarkRange();
    }
  } else if (!marked_.empty()) {
    held_.Release();
    // Locked from the read that decides how the marks are written to their write; a block
    // without changed marks is never waited for.
    File::RangeLock lock =
        log_.file().LockRange((first_ - 1) * UserRecord::kSize, whole_ * UserRecord::kSize);
    if (!lock.held()) {
      // Another program kept the block locked until the wait was given up: its marks are not
      // written.
      stopped_ = lock.given_up() ? WriteRefusal::kGivenUp : WriteRefusal::kLocked;
    } else if (!log_.IsStillAtName()) {
      // The lock was granted on a file that is no longer USER.LOG.
      stopped_ = WriteRefusal::kReplaced;
    } else if (UnchangedOnDisk()) {
      WriteMarkRange();
    } else {
      WriteMarksAlone();
    }
  }
  held_.Release();
  locked_read_ = false;
  marked_.clear();
}

void RecordBlocks::WriteMarkRange() {
  // The block's records from the first changed mark to the last, in one write.
  const auto [low, high] = std::minmax_element(
      marked_.begin(), marked_.end(), [](const Marked& a, const Marked& b) { return a.n < b.n; });
  const std::int64_t from = (low->n - first_) * UserRecord::kSize + field::kDeletionFlag.offset;
  const std::int64_t to = (high->n - first_) * UserRecord::kSize + field::kDeletionFlag.offset +
                          field::kDeletionFlag.width;
  log_.file().WriteAt(
      (first_ - 1) * UserRecord::kSize + from,
      std::span<const std::uint8_t>(BytesOf(block_) + from, static_cast<std::size_t>(to - from)));
}

}  // namespace korva
