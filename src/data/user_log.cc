#include "data/user_log.h"

namespace korva {

void UserLog::Open() {
  file_ = files_.Open(kUserLogName, OpenMode::kReadWrite);
}

void UserLog::Create() {
  file_ = files_.Open(kUserLogName, OpenMode::kReadWriteCreate);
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
  if (!CheckNumber(n)) {
    record = UserRecord();
    return;
  }
  // A partial record at the end of the file reads as zero bytes, like one past the end.
  if (file_.ReadAt((n - 1) * UserRecord::kSize, record.bytes()) < UserRecord::kSize) {
    record = UserRecord();
  }
}

void UserLog::WriteRecord(RecordNumber n, const UserRecord& record) {
  if (!CheckNumber(n)) return;
  file_.WriteAt((n - 1) * UserRecord::kSize, record.bytes());
}

void UserLog::SaveCurrentRecord(RecordNumber n, UserRecord& record) {
  WriteRecord(n, record);
  ReadRecord(n, record);
}

}  // namespace korva
