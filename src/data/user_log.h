// USER.LOG: the board's file of callers, 200-byte records read and written in place.
//
// The log may have company: the board, a second KORVA, a packer that replaces the file. Every
// write locks the record's bytes, reads the record afresh and writes only the fields that the
// step changed since the record was read, and only while it is still the user that was read;
// an add goes to the end of the file as it is then; the log is opened again when the file at its
// name is no longer the one open, and is looked for again after every lock is granted: a packer
// may hold the lock while it renames a new log over the old.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/user_record.h"
#include "platform/files/dos_files.h"
#include "platform/files/name_watch.h"

namespace korva {

using RecordNumber = std::int64_t;

// Why a write wrote nothing.
enum class WriteRefusal {
  kNone,
  kGone,      // the record is no longer in the log (it shrank)
  kChanged,   // another user has the number now (the log was packed or replaced), or none was read
  kLocked,    // another program held the record's lock until the time limit
  kGivenUp,   // the operator stopped the wait for another program's lock
  kReplaced,  // another file has USER.LOG's name now than the one the record was read from (a
              // packer renamed a new log over it, perhaps while the lock was awaited); the log
              // is open at the new file, where the number may be someone else's
};

inline constexpr char kUserLogName[] = "USER.LOG";

class UserLog {
 public:
  explicit UserLog(DosFiles& files) : files_(files) {}

  /// Opens the existing USER.LOG for reading and writing (a missing one is error 53).
  void Open();
  /// Opens the existing USER.LOG for reading only.
  void OpenForReading();
  /// Opens USER.LOG, creating it empty when it is missing.
  void Create();
  void Close() {
    file_.Close();
    name_watch_.Stop();
  }
  bool IsOpen() const { return file_.IsOpen(); }

  /// Opens USER.LOG again when the file at its name is not the one open (another program
  /// replaced it); a name with no file behind it keeps the one open.
  void FollowReplacement();
  /// True when the file open is the one at USER.LOG's name now, or the name has none: what a
  /// lock on the open file guards is USER.LOG. Asked after each lock is granted.
  bool IsStillAtName();

  /// Whole records in the file; a partial tail does not count.
  RecordNumber CountRecords();
  /// Record n (1-based) into record; 200 zero bytes for a record past the end of the file or
  /// not whole, from the file that is USER.LOG now. The record read is what the next write of n
  /// is measured against.
  void ReadRecord(RecordNumber n, UserRecord& record);
  /// Stores record as record n, which the last ReadRecord (or AppendRecord) read: only the
  /// fields that differ from what was read are written, under the record's lock, over the
  /// record as it is now. False, with nothing written and refusal() saying why, when n was not
  /// the record last read, is gone (the log shrank), holds another user than was read (the log
  /// was packed in place), was read from a file that USER.LOG no longer is (kReplaced: read it
  /// again from the new one), or stays locked. Nothing is ever written past the end.
  bool WriteRecord(RecordNumber n, const UserRecord& record);
  /// Changes record n under its lock, with no read before: change(now, changed) gets the record
  /// as USER.LOG holds it once the lock is granted, and changed a copy of it to change, and says
  /// whether to write; the fields changed differ in are written before the lock goes. False, with
  /// refusal() saying why and nothing written, when n is gone (the log shrank), the lock was not
  /// had, or USER.LOG is another file now (kReplaced: the log is open at it, where n may be
  /// another user). The record as left is what the next write of n is measured against.
  bool ChangeRecord(RecordNumber n,
                    const std::function<bool(const UserRecord& now, UserRecord& changed)>& change);
  /// Writes record to n and gives it back as the file holds it then, so the buffer mirrors the
  /// file; false as WriteRecord, with record read afresh.
  bool SaveCurrentRecord(RecordNumber n, UserRecord& record);
  /// Writes record after the last whole record of USER.LOG as it is at this moment (a log
  /// renamed over the open one while the end's lock was awaited is opened, and the record goes
  /// to its end); the number it got, or 0 (refusal() kLocked or kGivenUp) when the end stayed
  /// locked.
  RecordNumber AppendRecord(const UserRecord& record);
  /// Why the last write that returned false wrote nothing.
  WriteRefusal refusal() const { return refusal_; }
  /// Makes what was written durable.
  void Sync() { file_.Sync(); }

  /// The open file, for the scans that read and write it a block at a time.
  File& file() { return file_; }
  DosFiles& files() { return files_; }

 private:
  // False (and error 63 reported) for a number below 1.
  bool CheckNumber(RecordNumber n);
  // Records why nothing was written; false.
  bool Refuse(WriteRefusal why);
  void OpenAs(OpenMode mode);
  // Where USER.LOG's name leads now: the file at the path it was opened at, or when none is
  // there any more, at the name looked up again.
  std::optional<FileIdentity> IdentityAtName();
  // Why a lock that is not held wrote nothing; false.
  bool RefuseLock(const File::RangeLock& lock);
  // Locks record n's bytes, then looks whether the open file is still USER.LOG; false, with the
  // lock let go and refusal() saying why, when the lock was not had or the log was replaced (it
  // is open at the new file then).
  bool LockRecordAtName(RecordNumber n, File::RangeLock& lock);
  // Writes over record n, which the file holds as now, the fields in which record differs from
  // base; now is left as the file holds it then.
  void WriteChangedFields(RecordNumber n, const UserRecord& base, const UserRecord& record,
                          UserRecord& now);
  // Notes where the open file is found and which file it is, for FollowReplacement.
  void NoteOpenFile();

  DosFiles& files_;
  File file_;
  OpenMode mode_ = OpenMode::kReadWrite;
  std::string host_path_;                      // where USER.LOG was found when opened
  std::optional<FileIdentity> open_identity_;  // the file open
  NameWatch name_watch_;                       // spares the look at the name while quiet
  // The record last read, and its number: what a write of that number changes.
  RecordNumber read_number_ = 0;
  UserRecord read_;
  bool replaced_since_read_ = false;  // the log was opened again after that read
  WriteRefusal refusal_ = WriteRefusal::kNone;
};

}  // namespace korva
