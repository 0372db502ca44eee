/*
 * Reads a host file in blocks at an offset kept in the object, so a second pass needs only that
 * offset set back. The constructor records the opened file's device, inode, length and
 * modification time, and Unchanged compares them with what the path leads to later. Standard input
 * may be a pipe, which cannot be reread, so it is first copied whole to a temporary file. A failed
 * read closes the descriptor; from then on Read gives 0 and Unchanged is false.
 */
#include "platform/files/host_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korva {
namespace {

std::int64_t ModifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> HostFileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

// Standard input copied to an unnamed file of the temporary directory; -1 on a failure, with
// errno.
int CopyOfStandardInput() {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/korva-import-XXXXXX";
  // Fills in the X's of name itself, so the unlink below removes the file just made.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(name.c_str());
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return fd;
    if (n < 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        // Saved because close may set errno, which the constructor turns into the reported error.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
      }
      done += w;
    }
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

HostInput::HostInput(std::string path, ErrorSink& errors)
    : path_(std::move(path)), errors_(errors) {
  if (path_ == "-") {
    standard_input_ = true;
    fd_ = CopyOfStandardInput();
    if (fd_ < 0) errors_.Report(DosErrorFromErrno(errno, false), "standard input: read");
    return;
  }
  // Non-blocking, so that a named pipe at the name does not wait for a writer.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    errors_.Report(DosErrorFromErrno(errno, false), path_ + ": open");
    return;
  }
  struct stat st;
  // Asked of the descriptor, not the path, so the file checked is the one that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errors_.Report(75, path_ + ": not a regular file (it is read twice)");
    return;
  }
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  modified_ns_ = ModifiedNs(st);
}

HostInput::~HostInput() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t HostInput::Read(std::span<char> out) {
  if (fd_ < 0) return 0;
  for (;;) {
    // Ignores the descriptor's own position, which copying standard input leaves at the end.
    const ssize_t n = ::pread(fd_, out.data(), out.size(), offset_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd_);
      fd_ = -1;
      errors_.Report(DosErrorFromErrno(error, false), path_ + ": read");
      return 0;
    }
    offset_ += n;
    return static_cast<std::size_t>(n);
  }
}

bool HostInput::Unchanged() const {
  if (standard_input_) return fd_ >= 0;
  struct stat now;
  // Looks up the path again: a file renamed over it shows another inode, while the open descriptor
  // would still show the old file.
  if (fd_ < 0 || ::stat(path_.c_str(), &now) != 0) return false;
  return now.st_dev == device_ && now.st_ino == inode_ && now.st_size == size_ &&
         ModifiedNs(now) == modified_ns_;
}

}  // namespace korva
