/*
 * Writes the new contents of a file into a temporary, which takes the real name only in Commit.
 * Two descriptors share that temporary: file_ writes through a duplicate, while temporary_ keeps
 * its own for Publish. A failed write, sync or rename ends in Abandon, which closes both.
 */
#include "platform/replacement_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korva {

ReplacementFile::ReplacementFile(DosFiles& files, std::string_view dos_name)
    : path_(files.HostPath(dos_name)), errors_(&files.errors()) {
  const std::string name(dos_name);
  const FaultHook& faults = *files.fault_hook();
  // A nonzero result is treated as the errno of a failed create; temporary_.fd stays -1, so a
  // later Commit does nothing.
  if (const int injected = faults ? faults("open", name) : 0) {
    errors_->Report(DosErrorFromErrno(injected, false),
                    name + ": create: " + std::strerror(injected));
    return;
  }
  temporary_ = MakeTemporary(path_);
  if (temporary_.fd < 0) {
    const int error = temporary_.error;
    errors_->Report(DosErrorFromErrno(error, false), name + ": create: " + std::strerror(error));
    return;
  }
  // The File writes and reports; the descriptor stays the temporary's until it is committed.
  file_ = File(::dup(temporary_.fd), name, errors_, files.fault_hook());
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    // Drops this object's own temporary first, or its descriptor and name would be left behind.
    Abandon();
    file_ = std::move(other.file_);
    temporary_ = std::exchange(other.temporary_, {});
    path_ = std::move(other.path_);
    errors_ = other.errors_;
  }
  return *this;
}

void ReplacementFile::Commit() {
  if (temporary_.fd < 0) return;
  if (file_.IsOpen() && !file_.Failed()) {
    file_.Sync();
    // Asked again, because a file whose sync failed must not be published.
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

void ReplacementFile::Abandon() {
  file_.Close();
  if (temporary_.fd < 0) return;
  // A temporary without a name needs no unlink; it goes with its last descriptor.
  if (!temporary_.name.empty()) ::unlink(temporary_.name.c_str());
  ::close(std::exchange(temporary_.fd, -1));
}

}  // namespace korva
