// USER.LOG read a block of whole records at a time, for the scans that go through the log in
// order (search, tag, untag, the listing). A scan that marks records for deletion holds a lock
// on each block while it is read and its changed marks are written.
#pragma once

#include <cstdint>
#include <vector>

#include "data/user_log.h"

namespace korva {

class RecordBlocks {
 public:
  // 64 KB or so of whole records.
  static constexpr RecordNumber kRecordsPerBlock = 65536 / UserRecord::kSize;

  enum class Use { kRead, kMarkDeletions };

  /// Reads records 1 to count of log; backward scans read the blocks that end at the record
  /// asked for.
  RecordBlocks(UserLog& log, RecordNumber count, bool backward = false, Use use = Use::kRead);
  // Marks not yet written when a scan is cut short (a fatal error) stay unwritten.
  ~RecordBlocks() { lock_.Release(); }
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  /// Record n (1 to count), or nullptr when it is not whole in the file (the log shrank). A read
  /// error is reported for the first record of the block that could not be read.
  const UserRecord* Record(RecordNumber n) {
    if (n < 1 || n > count_) return nullptr;
    if (Reads(n)) Load(n);
    if (n >= first_ + whole_) return nullptr;
    return &block_[static_cast<std::size_t>(n - first_)];
  }
  /// True when Record(n) reads a block from the file (and so may fail).
  bool Reads(RecordNumber n) const { return !loaded_ || n < first_ || n >= first_ + capacity_; }
  /// Sets the DeletionFlag of record n, of the block last read; the two bytes are written when
  /// the scan moves to the next block or finishes.
  void SetDeletionFlag(RecordNumber n, std::int16_t flag) {
    if (!loaded_ || n < first_ || n >= first_ + whole_) return;
    UserRecord& record = block_[static_cast<std::size_t>(n - first_)];
    if (record.DeletionFlag() != flag) Mark(n, record, flag);
  }
  /// Writes the marks still pending and lets the last block's lock go.
  void Finish();
  /// True when a block could not be locked (the wait was given up): Record() has given nullptr
  /// from its first record on, and nothing of it or after it was marked.
  bool LockedOut() const { return locked_out_; }

 private:
  void Load(RecordNumber n);
  void Mark(RecordNumber n, UserRecord& record, std::int16_t flag);

  UserLog& log_;
  const RecordNumber count_;
  const bool backward_;
  const Use use_;
  const RecordNumber capacity_;    // records a block holds
  std::vector<UserRecord> block_;  // records first_ to first_ + whole_ - 1
  RecordNumber first_ = 0;
  RecordNumber whole_ = 0;
  bool loaded_ = false;
  bool locked_out_ = false;
  std::vector<RecordNumber> marked_;  // records of the block whose mark changed
  File::RangeLock lock_;
};

}  // namespace korva
