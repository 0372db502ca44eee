/*
 * Carries blocks of text to standard output, to a temporary renamed over its destination, or
 * straight into something that is not a regular file. The base class fills the buffer and hands it
 * to Send. After a failed write an output drops whatever follows. A new file appears at its path
 * only through Finish, since the destructor deletes a temporary that still has its name.
 */
#include "platform/files/text_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/replacement_file.h"
#include "platform/files/trusted_link.h"

namespace korva {
namespace {

// Writes all of bytes; false (errno set) on a failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void StandardOutput::Send(std::string_view bytes) {
  if (failed_) return;
  if (WriteAll(STDOUT_FILENO, bytes)) return;
  // Set before the throw: Flush has not cleared its buffer then, and a second flush must not write
  // it again.
  failed_ = true;
  if (errno == EPIPE && reader_gone_ends_run_) throw ReaderGone{};
  errors_.Report(DosErrorFromErrno(errno, false), "standard output");
}

// path_ is declared before through_link_, so it is already resolved when the two paths are
// compared.
NewHostFile::NewHostFile(std::string path, ErrorSink& errors)
    : path_(FollowTrustedLink(path)), through_link_(path_ != path), errors_(errors) {
  temporary_ = path_ + ".korva-XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);  // created 0600
  if (fd_ < 0) {
    temporary_.clear();
    Fail("create");
  }
}

NewHostFile::~NewHostFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void NewHostFile::Fail(const char* what) {
  // Saved first, because close and unlink may change errno.
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  errors_.Report(DosErrorFromErrno(error, false), path_ + ": " + what);
}

void NewHostFile::Send(std::string_view bytes) {
  if (fd_ >= 0 && !WriteAll(fd_, bytes)) Fail("write");
}

void NewHostFile::Finish() {
  Flush();
  if (fd_ < 0) return;
  // Must come before the rename, while path_ still names the file being replaced.
  KeepModeAndGroup(fd_, path_, through_link_);
  // The data is synced before the name changes, so that a crash cannot leave the name on a file
  // whose contents never reached the disk.
  if (::fdatasync(fd_) != 0) return Fail("sync");
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Fail("rename");
  // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
  // it.
  temporary_.clear();
  ::close(fd_);
  fd_ = -1;
}

HostFileInPlace::HostFileInPlace(std::string path, ErrorSink& errors)
    : path_(std::move(path)), errors_(errors) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) errors_.Report(DosErrorFromErrno(errno, false), path_ + ": open");
}

HostFileInPlace::~HostFileInPlace() {
  if (fd_ >= 0) ::close(fd_);
}

void HostFileInPlace::Send(std::string_view bytes) {
  if (fd_ < 0 || WriteAll(fd_, bytes)) return;
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  errors_.Report(DosErrorFromErrno(error, false), path_ + ": write");
}

void HostFileInPlace::Finish() {
  Flush();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::unique_ptr<TextOutput> OpenHostOutput(const std::string& path, ErrorSink& errors) {
  const std::string at = FollowTrustedLink(path);
  struct stat st;
  if (::lstat(at.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return std::make_unique<HostFileInPlace>(at, errors);
  }
  // Gets path, not at, so that NewHostFile resolves the link itself and knows that it came through
  // one.
  return std::make_unique<NewHostFile>(path, errors);
}

}  // namespace korva
