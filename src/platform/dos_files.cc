/*
 * Maps DOS names onto a host directory tree and does the file work there, turning errno values
 * into DOS error numbers. HostPath resolves a name, and Open makes a File of the result. Reads,
 * writes, length and sync first let the fault hook fail them, then call the system, and report
 * through Fail to the ErrorSink, which may throw. If its handler returns, the caller goes on with
 * zeros or an unfinished write; a File without a descriptor does the same silently. CopyKeepStamp
 * reports nothing and answers with a code instead.
 */
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace korva {
namespace {

// The entry of dir whose name equals part ignoring case, or part itself.
std::string FindEntry(const std::string& dir, const std::string& part) {
  struct stat st;
  // An exact match wins over one that differs in case. lstat also finds a link whose target is
  // gone.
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
  // With no match the part comes back as given, so a file about to be created gets the caller's
  // spelling.
  return found;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    // A descriptor has one owner: other is left with -1, and closing it later does nothing.
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    errors_ = other.errors_;
    faults_ = other.faults_;
  }
  return *this;
}

void File::Fail(const char* what) {
  // Saved first, because building the detail string may change errno.
  int error = errno;
  std::string detail = name_ + ": " + what + ": " + std::strerror(error);
  if (errors_) errors_->Report(DosErrorFromErrno(error, false), detail);
}

bool File::Faulted(const char* operation, const char* what) {
  if (faults_ == nullptr || !*faults_) return false;
  int error = (*faults_)(operation, name_);
  if (error == 0) return false;
  // Fail reads errno, so an injected fault is reported just like a real one.
  errno = error;
  Fail(what ? what : operation);
  return true;
}

std::int64_t File::Length() {
  // 0 stands for a closed file and a failed call as well as for an empty file.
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
      // Cleared before Fail, which may throw: the caller never sees a half-read record. Bytes from
      // earlier rounds are discarded too.
      std::fill(out.begin(), out.end(), 0);
      Fail(what);
      return 0;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A read past the end is no error. Reading 64 bytes at 80 from a file of 100 gets 20, then 0:
  // bytes 20 to 63 are zeroed and 20 is returned.
  std::fill(out.begin() + done, out.end(), 0);
  return done;
}

void File::WriteAt(std::int64_t offset, std::span<const std::uint8_t> data) {
  if (fd_ < 0 || Faulted("write")) return;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("write");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void File::Append(std::span<const std::uint8_t> data) {
  if (fd_ < 0 || Faulted("append")) return;
  std::size_t done = 0;
  while (done < data.size()) {
    // Takes no offset: O_APPEND, set by OpenMode::kAppend, puts each write at the current end of
    // the file, even when another program has made it longer.
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("write");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void File::Sync() {
  if (fd_ < 0 || Faulted("sync")) return;
  // EINVAL means that this kind of file cannot be synced, which is not a lost write.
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
#ifdef F_OFD_SETLKW
constexpr int kSetLockWait = F_OFD_SETLKW;
#else
// These locks belong to the process, so two Files open on the same file in one program do not
// exclude each other.
constexpr int kSetLockWait = F_SETLKW;
#endif

bool SetLock(int fd, short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  // Open file description locks are refused with EINVAL unless l_pid is 0.
  lock.l_pid = 0;
  for (;;) {
    // Waits without a time limit until the range is free; a signal only restarts the wait.
    if (::fcntl(fd, kSetLockWait, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

File::RangeLock& File::RangeLock::operator=(RangeLock&& other) noexcept {
  if (this != &other) {
    // Drops the range held so far before taking over the other one, which would otherwise stay
    // locked.
    Release();
    fd_ = std::exchange(other.fd_, -1);
    start_ = other.start_;
    length_ = other.length_;
  }
  return *this;
}

void File::RangeLock::Release() {
  // Unlocks once at most, as fd_ becomes -1. The lock only borrows the File's descriptor, so
  // release it before the File is closed: the number may by then belong to another file.
  if (fd_ >= 0) SetLock(std::exchange(fd_, -1), F_UNLCK, start_, length_);
}

File::RangeLock File::LockRange(std::int64_t offset, std::int64_t length) {
  RangeLock lock;
  // No lock (a file system without them, a file open for reading only): the step goes on
  // unguarded, as on a board without other writers.
  if (fd_ >= 0 && SetLock(fd_, F_WRLCK, offset, length)) {
    lock.fd_ = fd_;
    lock.start_ = offset;
    lock.length_ = length;
  }
  return lock;
}

std::string DosFiles::HostPath(std::string_view dos_name) const {
  std::string name(dos_name);
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string path = root_;
  std::size_t start = 0;
  // Each round takes the part up to the next slash. Empty parts and "." are skipped, so
  // "DATA\\.\USER.LOG" gives the parts DATA and USER.LOG, and an empty name gives the root itself.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // Looked up in the path found so far, so each directory's real spelling is settled before the
    // next part is searched for in it.
    path += "/" + (part == ".." ? part : FindEntry(path, part));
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
  struct stat st;
  if (::stat(HostPath(dos_name).c_str(), &st) != 0) return std::nullopt;
  // Device and inode together identify a file, so this equals File::Identity as long as the name
  // still leads to the file that was opened.
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool DosFiles::CanRead(std::string_view dos_name) const {
  if (dos_name.empty()) return false;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a named pipe; the check
  // below then turns it down.
  int fd = ::open(HostPath(dos_name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

namespace {

// The DOS code of a source that cannot be opened.
int OpenErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      // Covers a refused permission and whatever else is not listed. CopyKeepStamp also gives 5
      // for a source that is not a regular file.
      return 5;
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int DosFiles::CopyKeepStamp(std::string_view source, std::string_view destination) const {
  // Results: 0 when copied, a positive DOS code when the source cannot be opened or is no regular
  // file, -1 for other failures.
  if (source.empty() || destination.empty()) return -1;
  const std::string from = HostPath(source);
  const std::string to = HostPath(destination);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return OpenErrorCode(errno);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return 5;
  }
  // Made beside the destination, because rename works only within one file system. Until that
  // rename the previous destination stays whole.
  std::string temporary = to + ".korva-XXXXXX";
  int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return -1;
  }
  bool ok = true;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
    if (n < static_cast<ssize_t>(sizeof buffer)) break;
  }
  ::close(in);
  // Set after the last write, which would change the modification time again. The sync comes
  // before the rename, so that the new name does not lead to data still unwritten after a crash.
  const timespec stamps[2] = {st.st_atim, st.st_mtim};
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0 &&
       ::futimens(out, stamps) == 0;
  // close stands first so that it runs even after a failure; its own error also spoils the copy.
  ok = ::close(out) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), to.c_str()) == 0) return 0;
  ::unlink(temporary.c_str());
  return -1;
}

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
    case OpenMode::kCreate:
    case OpenMode::kCreatePrivate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  std::string name(dos_name);
  std::string path = HostPath(dos_name);
  const int injected = faults_ ? faults_("open", name) : 0;
  int fd =
      injected ? -1 : ::open(path.c_str(), flags, mode == OpenMode::kCreatePrivate ? 0600 : 0666);
  if (fd < 0) {
    // Taken before the stat below, which may overwrite errno.
    int error = injected ? injected : errno;
    int number = DosErrorFromErrno(error, false);
    struct stat st;
    std::string dir = path.substr(0, path.rfind('/'));
    // ENOENT maps to 53, but that is meant for a missing file: if the directory is missing as
    // well, the number becomes 76.
    if (error == ENOENT && ::stat(dir.c_str(), &st) != 0) number = 76;  // Path Not Found
    errors_.Report(number, name + ": open: " + std::strerror(error));
    return File();
  }
  // The File keeps the addresses of the sink and the fault hook, so both must outlive it.
  return File(fd, name, &errors_, &faults_);
}

}  // namespace korva
