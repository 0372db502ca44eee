// USER.LOG read a block of whole records at a time, for the scans that go through the log in
// order (search, tag, untag, the listing): 64 KB or so, 256 KB for a scan that marks. A scan that
// marks records for deletion writes a block whose marks changed under a lock on it: whole when a
// read under the lock shows that nobody changed it since it was read, else each changed mark alone;
// never when USER.LOG is another file by the time the lock is granted. After a block whose marks
// changed the next is locked before it is read, when that lock can be had at once: its marks are
// then written without a second read (and the lock let go unused when none changed).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "data/user_log.h"

namespace korva {

class RecordBlocks {
 public:
  // 64 KB or so of whole records.
  static constexpr RecordNumber kRecordsPerBlock = 65536 / UserRecord::kSize;
  // The blocks of a scan that marks records, four times as large: its lock, its look at the
  // log's name and its write come once for them all.
  static constexpr RecordNumber kRecordsPerMarkingBlock = 4 * kRecordsPerBlock;

  enum class Use { kRead, kMarkDeletions };

  /// Reads records 1 to count of log; backward scans read the blocks that end at the record
  /// asked for.
  RecordBlocks(UserLog& log, RecordNumber count, bool backward = false, Use use = Use::kRead);
  // Marks not yet written when a scan is cut short (a fatal error) stay unwritten.
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  /// Record n (1 to count), or nullptr when it is not whole in the file (the log shrank). A read
  /// error is reported for the first record of the block that could not be read.
  const UserRecord* Record(RecordNumber n) {
    if (n < 1 || n > count_ || stopped_ != WriteRefusal::kNone) return nullptr;
    if (Reads(n)) Load(n);
    // The marks of the block before may have been refused on the way.
    if (stopped_ != WriteRefusal::kNone || n >= first_ + whole_) return nullptr;
    return &block_[static_cast<std::size_t>(n - first_)];
  }
  /// The block last read: its first record, its last (whole or not), and its whole records.
  RecordNumber First() const { return first_; }
  RecordNumber Last() const { return std::min(count_, first_ + capacity_ - 1); }
  std::span<const UserRecord> Whole() const {
    return {block_.data(), static_cast<std::size_t>(whole_)};
  }
  /// True when Record(n) reads a block from the file (and so may fail).
  bool Reads(RecordNumber n) const { return !loaded_ || n < first_ || n >= first_ + capacity_; }
  /// Sets the DeletionFlag of record n, of the block last read; the change is written when the
  /// scan moves to the next block or finishes.
  void SetDeletionFlag(RecordNumber n, std::int16_t flag) {
    if (!loaded_ || n < first_ || n >= first_ + whole_) return;
    UserRecord& record = block_[static_cast<std::size_t>(n - first_)];
    if (record.DeletionFlag() != flag) Mark(n, record, flag);
  }
  /// The same for every whole record of the block last read that counts(record) picks; returns
  /// how many it picked.
  template <typename Counts>
  RecordNumber SetDeletionFlags(std::int16_t flag, Counts counts) {
    if (!loaded_) return 0;
    RecordNumber picked = 0;
    for (RecordNumber i = 0; i < whole_; ++i) {
      UserRecord& record = block_[static_cast<std::size_t>(i)];
      if (!counts(static_cast<const UserRecord&>(record))) continue;
      ++picked;
      if (record.DeletionFlag() != flag) Mark(first_ + i, record, flag);
    }
    return picked;
  }
  /// Writes the marks still pending.
  void Finish();
  /// Why the marks of a block were not written (kNone while they all were): another program
  /// kept it locked (kLocked, kGivenUp), or a new log had been renamed over the one open by the
  /// time the lock was granted (kReplaced). Record() gives nullptr from then on.
  WriteRefusal Stopped() const { return stopped_; }

 private:
  // A mark changed in the block: the record, what it held before and what it holds now.
  struct Marked {
    RecordNumber n;
    std::int16_t before;
    std::int16_t after;
  };

  void Load(RecordNumber n);
  void Mark(RecordNumber n, UserRecord& record, std::int16_t flag) {
    marked_.push_back({n, record.DeletionFlag(), flag});
    record.SetDeletionFlag(flag);
  }
  // True when the block on disk still holds what was read: the block of marks can then be
  // written whole. Reads it again into check_.
  bool UnchangedOnDisk();
  // Writes each changed mark alone, to the records that are still the users that were read and
  // whose mark nobody else changed meanwhile.
  void WriteMarksAlone();
  // Writes the block's records from its first changed mark to its last, in one write.
  void WriteMarkRange();

  UserLog& log_;
  const RecordNumber count_;
  const bool backward_;
  const Use use_;
  const RecordNumber capacity_;    // records a block holds
  std::vector<UserRecord> block_;  // records first_ to first_ + whole_ - 1
  RecordNumber first_ = 0;
  RecordNumber whole_ = 0;
  bool loaded_ = false;
  WriteRefusal stopped_ = WriteRefusal::kNone;
  std::vector<Marked> marked_;     // records of the block whose mark changed, in order
  std::vector<UserRecord> check_;  // the block read again just before its write (when needed)
  bool lock_ahead_ = false;        // the next block is locked before it is read
  File::RangeLock held_;           // the lock taken before the block in hand was read
  bool locked_read_ = false;       // the block in hand was read under held_
  bool finished_ = true;           // the block in hand has its marks written
  RecordNumber checked_ = 0;       // the whole records of that read
};

}  // namespace korva
