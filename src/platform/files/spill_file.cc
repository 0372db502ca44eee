/*
 * Keeps appended bytes in a temporary file without a name, made at the first Append, and reads
 * them back by position. Append returns the offset where its bytes begin, which is what ReadAt
 * needs to find them again. Both loop until the whole span is transferred, and failures go through
 * Fail, which reads errno before anything else can change it.
 */
#include "platform/files/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace korva {
namespace {

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A file without a name in dir; -1 (errno set) when none can be made.
int Nameless(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // These three errors can mean that the kernel or file system has no O_TMPFILE, so a named file
  // is tried; others, such as EACCES, are returned.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
  std::string name = dir + "/korva-spill-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);  // made 0600
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

}  // namespace

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

void SpillFile::Fail(const char* what) {
  const int error = errno;
  errors_.Report(DosErrorFromErrno(error, false),
                 "temporary file in " + TemporaryDirectory() + ": " + what);
}

std::int64_t SpillFile::Append(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    fd_ = Nameless(TemporaryDirectory());
    if (fd_ < 0) Fail("create");
  }
  const std::int64_t at = length_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(at + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A count of 0 sets no errno, so one is chosen for Fail to report.
      if (n == 0) errno = ENOSPC;
      Fail("write");
      return at;
    }
    done += static_cast<std::size_t>(n);
  }
  // Grows only after a complete write: if 100 bytes are held and an append of 50 fails after 20,
  // the next one starts at 100 again.
  length_ += static_cast<std::int64_t>(bytes.size());
  return at;
}

void SpillFile::ReadAt(std::int64_t offset, std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      Fail("read");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace korva
