#include "data/user_log.h"

#include <algorithm>
#include <iterator>

namespace korva {
namespace {

constexpr RecordField kFields[] = {
    field::kLogVersion,    field::kDeletionFlag, field::kUserFileStem, field::kFirstName,
    field::kLastName,      field::kPassword,     field::kCallingFrom,  field::kAccessLevel,
    field::kSecurityLevel, field::kDownloads,    field::kUploads,      field::kUserSetting1,
    field::kUserSetting2,  field::kUserSetting3, field::kDateFirstOn,  field::kTimeFirstOn,
    field::kDateLastOn,    field::kTimeLastOn,   field::kTimesOn,      field::kUserSetting4,
    field::kComments};

bool FieldDiffers(const UserRecord& a, const UserRecord& b, RecordField f) {
  return !std::equal(a.bytes().begin() + f.offset, a.bytes().begin() + f.offset + f.width,
                     b.bytes().begin() + f.offset);
}

std::int64_t OffsetOf(RecordNumber n) {
  return (n - 1) * UserRecord::kSize;
}

}  // namespace

void UserLog::OpenAs(OpenMode mode) {
  mode_ = mode == OpenMode::kReadWriteCreate ? OpenMode::kReadWrite : mode;
  read_number_ = 0;
  file_ = files_.Open(kUserLogName, mode);
  NoteOpenFile();
}

void UserLog::NoteOpenFile() {
  host_path_ = files_.HostPath(kUserLogName);
  open_identity_ = file_.Identity();
  if (file_.IsOpen()) {
    name_watch_.Start(host_path_);
  } else {
    name_watch_.Stop();
  }
}

void UserLog::Open() {
  OpenAs(OpenMode::kReadWrite);
}

void UserLog::OpenForReading() {
  OpenAs(OpenMode::kRead);
}

void UserLog::Create() {
  OpenAs(OpenMode::kReadWriteCreate);
}

std::optional<FileIdentity> UserLog::IdentityAtName() {
  // One look at the path the name had when the log was opened; only when nothing is there any
  // more (a packer renamed a file of another case over it) is the name looked up again.
  std::optional<FileIdentity> at_name = DosFiles::IdentityOfHostPath(host_path_);
  if (!at_name) {
    host_path_ = files_.HostPath(kUserLogName);
    at_name = DosFiles::IdentityOfHostPath(host_path_);
  }
  return at_name;
}

bool UserLog::IsStillAtName() {
  // Nothing put at the name or taken from it since the last look: still the file open.
  if (name_watch_.Unchanged()) return true;
  const std::optional<FileIdentity> at_name = IdentityAtName();
  if (!at_name || at_name == open_identity_) return true;
  name_watch_.Stop();  // it vouches again for the file opened next
  return false;
}

void UserLog::FollowReplacement() {
  if (!file_.IsOpen() || IsStillAtName()) return;
  replaced_since_read_ = true;
  // The record last read stays what a write measures its changes against: a step that began
  // on the old file changes the same fields of the new one.
  file_ = files_.Open(kUserLogName, mode_);
  NoteOpenFile();
}

RecordNumber UserLog::CountRecords() {
  return file_.Length() / UserRecord::kSize;
}

bool UserLog::CheckNumber(RecordNumber n) {
  if (n >= 1) return true;
  files_.errors().Report(63, std::string(kUserLogName) + ": record " + std::to_string(n));
  return false;
}

void UserLog::ReadRecord(RecordNumber n, UserRecord& record) {
  FollowReplacement();
  if (!CheckNumber(n)) {
    record = UserRecord();
    return;
  }
  // A partial record at the end of the file reads as zero bytes, like one past the end.
  if (file_.ReadAt(OffsetOf(n), record.bytes()) < UserRecord::kSize) {
    record = UserRecord();
  }
  read_number_ = n;
  read_ = record;
  replaced_since_read_ = false;
}

bool UserLog::Refuse(WriteRefusal why) {
  refusal_ = why;
  return false;
}

bool UserLog::RefuseLock(const File::RangeLock& lock) {
  return Refuse(lock.given_up() ? WriteRefusal::kGivenUp : WriteRefusal::kLocked);
}

bool UserLog::LockRecordAtName(RecordNumber n, File::RangeLock& lock) {
  lock = file_.LockRange(OffsetOf(n), UserRecord::kSize);
  if (!lock.held()) return RefuseLock(lock);
  if (IsStillAtName()) return true;
  // What the lock guards is a file that is no longer USER.LOG.
  lock.Release();
  FollowReplacement();
  return Refuse(WriteRefusal::kReplaced);
}

bool UserLog::WriteRecord(RecordNumber n, const UserRecord& record) {
  if (!CheckNumber(n)) return Refuse(WriteRefusal::kGone);
  // A step that changed nothing writes nothing, and so waits for no lock; it is still told
  // whether the record is the user it read. A step that writes looks for a new log once it
  // holds the lock, which also finds one renamed over the log before.
  const bool changes = record != read_;
  if (!changes) FollowReplacement();
  // Nothing read to measure against: number n may be another user.
  if (read_number_ != n) return Refuse(WriteRefusal::kChanged);
  if (replaced_since_read_) return Refuse(WriteRefusal::kReplaced);
  File::RangeLock lock;
  if (changes && !LockRecordAtName(n, lock)) return false;
  UserRecord now;
  if (file_.ReadAt(OffsetOf(n), now.bytes()) < UserRecord::kSize) {
    return Refuse(WriteRefusal::kGone);
  }
  if (!SameUser(now, read_)) return Refuse(WriteRefusal::kChanged);
  // The fields this step changed, over what the record holds now.
  WriteChangedFields(n, read_, record, now);
  read_ = now;
  refusal_ = WriteRefusal::kNone;
  return true;
}

bool UserLog::ChangeRecord(
    RecordNumber n, const std::function<bool(const UserRecord& now, UserRecord& changed)>& change) {
  if (!CheckNumber(n)) return Refuse(WriteRefusal::kGone);
  File::RangeLock lock;
  if (!LockRecordAtName(n, lock)) return false;
  UserRecord now;
  if (file_.ReadAt(OffsetOf(n), now.bytes()) < UserRecord::kSize) {
    return Refuse(WriteRefusal::kGone);
  }
  UserRecord changed = now;
  if (change(now, changed)) {
    const UserRecord before = now;
    WriteChangedFields(n, before, changed, now);
  }
  read_number_ = n;
  read_ = now;
  replaced_since_read_ = false;
  refusal_ = WriteRefusal::kNone;
  return true;
}

void UserLog::WriteChangedFields(RecordNumber n, const UserRecord& base, const UserRecord& record,
                                 UserRecord& now) {
  // Each run of neighbouring changed fields in one write.
  const UserRecord before = now;
  const std::size_t count = std::size(kFields);
  for (std::size_t i = 0; i < count;) {
    if (!FieldDiffers(record, base, kFields[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < count && FieldDiffers(record, base, kFields[end]))
      ++end;
    const int from = kFields[i].offset;
    const auto width =
        static_cast<std::size_t>(kFields[end - 1].offset + kFields[end - 1].width - from);
    std::copy_n(record.bytes().begin() + from, width, now.bytes().begin() + from);
    file_.WriteAt(OffsetOf(n) + from, std::span(now.bytes().data() + from, width),
                  std::span(before.bytes().data() + from, width));
    i = end;
  }
}

bool UserLog::SaveCurrentRecord(RecordNumber n, UserRecord& record) {
  if (!WriteRecord(n, record)) {
    const WriteRefusal why = refusal_;
    ReadRecord(n, record);
    return Refuse(why);
  }
  // What the lock saw, with this write in it: no other read can land on another user.
  record = read_;
  return true;
}

RecordNumber UserLog::AppendRecord(const UserRecord& record) {
  FollowReplacement();
  // The end may move while the lock is awaited: lock from the end seen, then look again.
  for (;;) {
    const RecordNumber n = CountRecords() + 1;
    File::RangeLock lock = file_.LockRange(OffsetOf(n), 0);
    if (!lock.held()) {
      RefuseLock(lock);
      return 0;
    }
    if (!IsStillAtName()) {
      // A new log was renamed over the open one meanwhile: the record goes to its end.
      lock.Release();
      FollowReplacement();
      if (!file_.IsOpen()) {
        Refuse(WriteRefusal::kReplaced);
        return 0;
      }
      continue;
    }
    if (CountRecords() + 1 != n) continue;
    file_.WriteAt(OffsetOf(n), record.bytes());
    read_number_ = n;
    read_ = record;
    replaced_since_read_ = false;
    refusal_ = WriteRefusal::kNone;
    return n;
  }
}

}  // namespace korva
