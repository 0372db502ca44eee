// USER.LOG: the board's file of callers, 200-byte records read and written in place.
#pragma once

#include <cstdint>

#include "data/user_record.h"
#include "platform/dos_files.h"

namespace korva {

using RecordNumber = std::int64_t;

inline constexpr char kUserLogName[] = "USER.LOG";

class UserLog {
 public:
  explicit UserLog(DosFiles& files) : files_(files) {}

  /// Opens the existing USER.LOG for reading and writing (a missing one is error 53).
  void Open();
  /// Opens USER.LOG, creating it empty when it is missing.
  void Create();
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }

  /// Whole records in the file; a partial tail does not count.
  RecordNumber CountRecords();
  /// Record n (1-based) into record; 200 zero bytes for a record past the end of the file or
  /// not whole.
  void ReadRecord(RecordNumber n, UserRecord& record);
  /// record into record n; n = CountRecords() + 1 appends.
  void WriteRecord(RecordNumber n, const UserRecord& record);
  /// Writes record to n and reads it back, so the buffer mirrors the file.
  void SaveCurrentRecord(RecordNumber n, UserRecord& record);
  /// Makes what was written durable.
  void Sync() { file_.Sync(); }

 private:
  // False (and error 63 reported) for a number below 1.
  bool CheckNumber(RecordNumber n);

  DosFiles& files_;
  File file_;
};

}  // namespace korva
