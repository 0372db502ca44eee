#include "platform/error_sink.h"

#include <cerrno>

#include "platform/program_end.h"

namespace korva {

void ErrorSink::Report(int number, const std::string& detail) {
  if (handler_) {
    handler_(number, detail);
    return;
  }
  throw ProgramEnd(1, "korva: error " + std::to_string(number) + ": " + detail);
}

int DosErrorFromErrno(int error, bool on_device) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return on_device ? 25 : 61;  // Device Fault, Disk Full
    case ENOENT:
      return on_device ? 68 : 53;  // Device UnAvailable, File Not Found
    case ENOTDIR:
      return 76;  // Path Not Found
    case EACCES:
    case EPERM:
    case EROFS:
      return on_device ? 68 : 70;  // Permission Denied
    case EMFILE:
    case ENFILE:
      return 67;  // Too Many Files
    case EIO:
      return 57;  // Device I/O Error
    case ETIMEDOUT:
    case EAGAIN:
      return 24;  // Device Timeout
    case ENXIO:
    case ENODEV:
    case EBUSY:
      return 68;  // Device UnAvailable
    case EISDIR:
    case ENAMETOOLONG:
    case EINVAL:
      return on_device ? 52 : 75;  // Bad FileName, Path/File Access Error
    case EPIPE:
      return on_device ? 25 : 57;
    default:
      return on_device ? 57 : 75;
  }
}

}  // namespace korva
