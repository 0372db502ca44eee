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

namespace {

// The DOS error number of each errno, on a file and on a device.
struct ErrnoNumber {
  int error;
  int on_file;
  int on_device;
};
// On a file every failure ends the program: a run that went on after a failed read of USER.LOG
// would write back what it never read.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOSPC, 61, 25},        // Disk Full / Device Fault
    {EDQUOT, 61, 25},        //
    {EFBIG, 61, 25},         //
    {ENOENT, 53, 68},        // File Not Found / Device UnAvailable
    {ENOTDIR, 76, 68},       // Path Not Found
    {EACCES, 70, 68},        // Permission Denied
    {EPERM, 70, 68},         //
    {EROFS, 70, 68},         //
    {EMFILE, 67, 67},        // Too Many Files
    {ENFILE, 67, 67},        //
    {EIO, 72, 57},           // Disk-Media Error / Device I/O Error
    {ETIMEDOUT, 71, 24},     // Disk Not Ready / Device Timeout
    {EAGAIN, 71, 24},        //
    {ENXIO, 71, 68},         // Disk Not Ready / Device UnAvailable
    {ENODEV, 71, 68},        //
    {EBUSY, 71, 68},         //
    {EISDIR, 75, 52},        // Path/File Access Error / Bad FileName
    {ENAMETOOLONG, 75, 52},  //
    {EINVAL, 75, 52},        //
    {EPIPE, 72, 25},         // Device Fault: the printer's command ended early
};

}  // namespace

int DosErrorFromErrno(int error, bool on_device) {
  for (const ErrnoNumber& e : kErrnoNumbers) {
    if (e.error == error) return on_device ? e.on_device : e.on_file;
  }
  return on_device ? 57 : 75;  // Device I/O Error / Path/File Access Error
}

}  // namespace korva
