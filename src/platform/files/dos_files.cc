#include "platform/files/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/devices/device_wait.h"
#include "platform/files/trusted_link.h"

namespace korva {
namespace {

// The entry of dir whose name equals part ignoring case, or part itself.
std::string FindEntry(const std::string& dir, const std::string& part) {
  struct stat st;
  if (::lstat((dir + "/" + part).c_str(), &st) == 0) return part;
  std::string found = part;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* entry = ::readdir(d)) {
      if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    ::closedir(d);
  }
  return found;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    errors_ = other.errors_;
    faults_ = other.faults_;
    lock_wait_ = other.lock_wait_;
    failed_ = std::exchange(other.failed_, false);
  }
  return *this;
}

void File::Fail(const char* what) {
  int error = errno;
  failed_ = true;
  std::string detail = name_ + ": " + what + ": " + std::strerror(error);
  if (errors_) errors_->Report(DosErrorFromErrno(error, false), detail);
}

bool File::Faulted(const char* operation, const char* what) {
  if (faults_ == nullptr || !*faults_) return false;
  int error = (*faults_)(operation, name_);
  if (error == 0) return false;
  errno = error;
  Fail(what ? what : operation);
  return true;
}

std::int64_t File::Length() {
  if (fd_ < 0 || Faulted("length")) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    Fail("size");
    return 0;
  }
  return st.st_size;
}

std::size_t File::ReadAt(std::int64_t offset, std::span<std::uint8_t> out, const char* what) {
  std::size_t done = 0;
  if (fd_ < 0 || Faulted("read", what)) {
    std::fill(out.begin(), out.end(), 0);
    return 0;
  }
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fill(out.begin(), out.end(), 0);
      Fail(what);
      return 0;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::fill(out.begin() + done, out.end(), 0);
  return done;
}

namespace {

// Writes all of data with write_some (pwrite or write); how many bytes went, and errno set when
// that is fewer.
template <typename WriteSome>
std::size_t WriteAll(std::span<const std::uint8_t> data, WriteSome write_some) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write_some(data.data() + done, data.size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t LengthOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

}  // namespace

void File::WriteAt(std::int64_t offset, std::span<const std::uint8_t> data,
                   std::span<const std::uint8_t> previous) {
  if (fd_ < 0 || Faulted("write")) return;
  // Bytes that replace bytes the caller knows were there cannot make the file longer.
  const bool in_place = previous.size() >= data.size();
  const std::int64_t length = in_place ? -1 : LengthOf(fd_);
  const std::size_t done =
      WriteAll(data, [&](const std::uint8_t* at, std::size_t n, std::size_t from) {
        return ::pwrite(fd_, at, n, offset + static_cast<std::int64_t>(from));
      });
  if (done == data.size()) return;
  // What went is taken back, so the file holds no part of this write (a full disk).
  const int error = errno;
  if (done > 0) {
    const std::size_t back = std::min(done, previous.size());
    (void)!::pwrite(fd_, previous.data(), back, offset);
    if (length >= 0 && offset + static_cast<std::int64_t>(done) > length) {
      (void)!::ftruncate(fd_, std::max(length, offset));
    }
  }
  errno = error;
  Fail("write");
}

void File::Append(std::span<const std::uint8_t> data, std::int64_t length) {
  if (fd_ < 0 || Faulted("append")) return;
  if (length < 0) length = LengthOf(fd_);
  const std::size_t done = WriteAll(data, [&](const std::uint8_t* at, std::size_t n, std::size_t) {
    return ::write(fd_, at, n);
  });
  if (done == data.size()) return;
  const int error = errno;
  // Cut off again, unless another program appended behind it meanwhile.
  if (done > 0 && length >= 0 && LengthOf(fd_) == length + static_cast<std::int64_t>(done)) {
    (void)!::ftruncate(fd_, length);
  }
  errno = error;
  Fail("write");
}

void File::SetAppending(bool on) {
  const int status = fd_ < 0 ? -1 : ::fcntl(fd_, F_GETFL);
  if (status != -1) ::fcntl(fd_, F_SETFL, on ? status | O_APPEND : status & ~O_APPEND);
}

void File::Truncate(std::int64_t length) {
  if (fd_ < 0 || Faulted("write")) return;
  if (::ftruncate(fd_, length) != 0) Fail("truncate");
}

void File::Sync() {
  if (fd_ < 0 || Faulted("sync")) return;
  if (::fdatasync(fd_) != 0 && errno != EINVAL) Fail("sync");
}

void File::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::optional<FileIdentity> File::Identity() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

// Open file description locks where the kernel has them: they belong to this descriptor, so
// closing another descriptor of the same file does not drop them. They and the classic
// process-owned locks exclude each other.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

enum class LockTry { kLocked, kBusy, kNone };

// One try, without waiting: kBusy when another program holds the bytes, kNone where the file
// system has no locks (or the descriptor takes none).
LockTry TryLock(int fd, short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;
  for (;;) {
    if (::fcntl(fd, kSetLock, &lock) == 0) return LockTry::kLocked;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? LockTry::kBusy : LockTry::kNone;
  }
}

}  // namespace

File::RangeLock& File::RangeLock::operator=(RangeLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    start_ = other.start_;
    length_ = other.length_;
    held_ = other.held_;
    given_up_ = other.given_up_;
  }
  return *this;
}

void File::RangeLock::Release() {
  if (fd_ >= 0) TryLock(std::exchange(fd_, -1), F_UNLCK, start_, length_);
}

File::RangeLock File::TryLockRange(std::int64_t offset, std::int64_t length) {
  RangeLock lock;
  if (fd_ < 0) return lock;
  const LockTry got = TryLock(fd_, F_WRLCK, offset, length);
  if (got == LockTry::kBusy) {
    lock.held_ = false;
  } else if (got == LockTry::kLocked) {
    lock.fd_ = fd_;
    lock.start_ = offset;
    lock.length_ = length;
  }
  return lock;
}

File::RangeLock File::LockRange(std::int64_t offset, std::int64_t length) {
  RangeLock lock;
  if (fd_ < 0) return lock;
  const bool checked = lock_wait_ != nullptr && *lock_wait_;
  bool asked = false;  // the check was told of this wait
  const std::int64_t start = DeviceClockMs();
  for (bool first = true;; first = false) {
    LockTry got = TryLock(fd_, F_WRLCK, offset, length);
    if (got == LockTry::kBusy) {
      const std::int64_t waited = first ? 0 : DeviceClockMs() - start;
      asked = checked;
      if (checked ? (*lock_wait_)(name_, waited) : waited < DeviceTimeLimitMs()) {
        ::poll(nullptr, 0, 20);
        continue;
      }
      lock.held_ = false;
      lock.given_up_ = checked && waited < DeviceTimeLimitMs();
    } else if (got == LockTry::kLocked) {
      lock.fd_ = fd_;
      lock.start_ = offset;
      lock.length_ = length;
    }
    // kNone: no locks here (a file system without them, a file open for reading only): the
    // step goes on unguarded, as on a board without other writers.
    if (asked) (*lock_wait_)(name_, -1);
    return lock;
  }
}

std::string DosFiles::HostPath(std::string_view dos_name) const {
  std::string name(dos_name);
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string path = root_;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    const std::string entry = part == ".." ? part : FindEntry(path, part);
    path += '/';
    path += entry;
  }
  return path;
}

bool DosFiles::Exists(std::string_view dos_name) const {
  struct stat st;
  return ::stat(HostPath(dos_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosFiles::IsDirectory(std::string_view dos_name) const {
  struct stat st;
  return ::stat(HostPath(dos_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileIdentity> DosFiles::IdentityOf(std::string_view dos_name) const {
  return IdentityOfHostPath(HostPath(dos_name));
}

std::optional<FileIdentity> DosFiles::IdentityOfHostPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool DosFiles::CanRead(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  int fd = ::open(HostPath(dos_name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

bool DosFiles::IsRunnable(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  const std::string path = HostPath(dos_name);
  if (::access(path.c_str(), X_OK) != 0) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char magic[2] = {};
  const bool dos_program = ::pread(fd, magic, 2, 0) == 2 && ((magic[0] == 'M' && magic[1] == 'Z') ||
                                                             (magic[0] == 'Z' && magic[1] == 'M'));
  const bool runnable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !dos_program;
  ::close(fd);
  return runnable;
}

namespace {

// open() where O_CREAT creates only a new file: an existing one (also through a symbolic link)
// is opened as it is, a missing one is made with O_EXCL, which never follows a link. A dangling
// link fails with EEXIST.
int OpenOrCreate(const std::string& path, int flags, mode_t mode) {
  if (!(flags & O_CREAT)) return ::open(path.c_str(), flags);
  for (int tries = 0; tries < 3; ++tries) {
    int fd = ::open(path.c_str(), flags & ~O_CREAT);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), flags | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
    // Made by another program meanwhile, or a link to nowhere: look again.
  }
  errno = EEXIST;
  return -1;
}

// A named pipe or a socket: no file to read or write in place, and opening or reading one may
// wait for ever for a peer. Refused as a directory is.
bool IsPipeOrSocket(mode_t mode) {
  return S_ISFIFO(mode) || S_ISSOCK(mode);
}
constexpr int kNotAFileNumber = 75;  // Path/File Access Error, as EISDIR

// The DOS number of a failed open of path.
int OpenErrorNumber(const std::string& path, int error) {
  struct stat st;
  std::string dir = path.substr(0, path.rfind('/'));
  if (error == ENOENT && ::stat(dir.c_str(), &st) != 0) return 76;  // Path Not Found
  if (error == EEXIST) return 58;                                   // File Already Exists
  if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && IsPipeOrSocket(st.st_mode)) {
    return kNotAFileNumber;  // a pipe without a reader, opened for writing without waiting
  }
  return DosErrorFromErrno(error, false);
}

}  // namespace

File DosFiles::Open(std::string_view dos_name, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::kReadWriteCreate:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case OpenMode::kActivityLog:
      flags |= O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW;
      break;
    case OpenMode::kCreate:
    case OpenMode::kCreatePrivate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  std::string name(dos_name);
  std::string path = HostPath(dos_name);
  // The activity log is reached through a link only when nobody else could have made it.
  if (mode == OpenMode::kActivityLog) path = FollowTrustedLink(path);
  const int injected = faults_ ? faults_("open", name) : 0;
  // Without waiting: a named pipe would hold the open until a peer came.
  const mode_t create_mode = mode == OpenMode::kCreatePrivate ? 0600
                             : mode == OpenMode::kActivityLog ? 0644
                                                              : 0666;
  int fd = injected ? -1 : OpenOrCreate(path, flags | O_NONBLOCK, create_mode);
  if (fd < 0) {
    int error = injected ? injected : errno;
    errors_.Report(OpenErrorNumber(path, error), name + ": open: " + std::strerror(error));
    return File();
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && IsPipeOrSocket(st.st_mode)) {
    ::close(fd);
    errors_.Report(
        kNotAFileNumber,
        name + ": open: " + (S_ISFIFO(st.st_mode) ? "a named pipe" : "a socket") + ", not a file");
    return File();
  }
  if (mode == OpenMode::kActivityLog && (st.st_nlink > 1 || !S_ISREG(st.st_mode))) {
    // Another name of the same file may be anyone's file: lines are never added to it.
    ::close(fd);
    errors_.Report(kNotAFileNumber, name + ": open: the file has other names (a hard link)");
    return File();
  }
  // Reads and writes wait as on any file (a character device, too).
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return File(fd, name, &errors_, &faults_, &lock_wait_);
}

bool DosFiles::CreatePrivate(std::string_view dos_name) {
  std::string name(dos_name);
  std::string path = HostPath(dos_name);
  const int injected = faults_ ? faults_("open", name) : 0;
  int fd = injected ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int error = injected ? injected : errno;
  struct stat st;
  if (fd < 0 && error == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    return true;  // made by another program meanwhile
  }
  if (fd < 0) {
    errors_.Report(OpenErrorNumber(path, error), name + ": create: " + std::strerror(error));
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace korva
