#include "platform/files/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/trusted_link.h"

namespace korva {

ReplacementFile::ReplacementFile(DosFiles& files, std::string_view dos_name)
    : path_(FollowTrustedLink(files.HostPath(dos_name))), errors_(&files.errors()) {
  through_link_ = path_ != files.HostPath(dos_name);
  const std::string name(dos_name);
  const FaultHook& faults = *files.fault_hook();
  if (const int injected = faults ? faults("open", name) : 0) {
    errors_->Report(DosErrorFromErrno(injected, false),
                    name + ": create: " + std::strerror(injected));
    return;
  }
  if (const int injected = faults ? faults("create", name) : 0) {
    temporary_.error = injected;
  } else {
    temporary_ = MakeTemporary(path_);
  }
  if (temporary_.fd < 0) {
    const int error = temporary_.error;
    // No file can be made in the directory, but the one at the name may be writable: it is
    // written over in place, as before there were temporaries (not when the disk is full).
    if ((error == EACCES || error == EPERM) && OpenInPlace(name, files)) return;
    errors_->Report(DosErrorFromErrno(error, false), name + ": create: " + std::strerror(error));
    return;
  }
  // The File writes and reports; the descriptor stays the temporary's until it is committed.
  file_ = File(::dup(temporary_.fd), name, errors_, files.fault_hook());
}

bool ReplacementFile::OpenInPlace(const std::string& name, DosFiles& files) {
  // Never through a link, nor a file that has other names.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  file_ = File(fd, name, errors_, files.fault_hook());
  return true;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    file_ = std::move(other.file_);
    temporary_ = std::exchange(other.temporary_, {});
    path_ = std::move(other.path_);
    through_link_ = other.through_link_;
    errors_ = other.errors_;
  }
  return *this;
}

void ReplacementFile::Commit() {
  if (temporary_.fd < 0) {  // written in place, or nothing opened
    file_.Sync();
    file_.Close();
    return;
  }
  if (file_.IsOpen() && !file_.Failed()) {
    KeepModeAndGroup(temporary_.fd, path_, through_link_);
    file_.Sync();
    if (!file_.Failed()) {
      if (Publish(temporary_, path_)) {
        file_.Close();
        ::close(std::exchange(temporary_.fd, -1));
        return;
      }
      const int error = errno;
      errors_->Report(DosErrorFromErrno(error, false),
                      file_.name() + ": rename: " + std::strerror(error));
    }
  }
  Abandon();
}

void KeepModeAndGroup(int fd, const std::string& path, bool through_link) {
  // Someone else's file at the name says nothing of who may read ours, unless the sysop's own
  // link chose it.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_uid != ::geteuid() && !through_link)) {
    return;
  }
  // The group first: a file given to a group we are not in keeps the mode of a new one.
  if (st.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) return;
  ::fchmod(fd, st.st_mode & 0777);
}

void ReplacementFile::Abandon() {
  file_.Close();
  if (temporary_.fd < 0) return;
  if (!temporary_.name.empty()) ::unlink(temporary_.name.c_str());
  ::close(std::exchange(temporary_.fd, -1));
}

}  // namespace korva
