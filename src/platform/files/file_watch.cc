#include "platform/files/file_watch.h"

#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace korva {
namespace {

constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF;
// A rename under any of the file's names, or a name of it removed: a change only when another
// file now has the log's name (a log that is a link, whose file is replaced where it lives,
// which the directory watch does not see).
constexpr std::uint32_t kNameEvents = IN_MOVE_SELF | IN_ATTRIB;
// Only what changes which file has the name: writes are the file watch's, so that the writes
// of the board's other files (its activity log) wake no one.
constexpr std::uint32_t kDirectoryEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;

}  // namespace

bool FileWatch::Start(std::function<std::string()> path_now) {
  Stop();
  path_now_ = std::move(path_now);
  const std::string path = path_now_();
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  directory_watch_ = ::inotify_add_watch(fd_, directory.c_str(), kDirectoryEvents);
  if (directory_watch_ < 0) {
    Stop();
    return false;
  }
  WatchFile();
  return true;
}

void FileWatch::Stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = directory_watch_ = file_watch_ = -1;
}

void FileWatch::WatchFile() {
  const int watch = ::inotify_add_watch(fd_, path_now_().c_str(), kFileEvents | kNameEvents);
  if (file_watch_ >= 0 && file_watch_ != watch && file_watch_ != directory_watch_) {
    ::inotify_rm_watch(fd_, file_watch_);
  }
  file_watch_ = watch;
}

bool FileWatch::TakeEvents() {
  if (fd_ < 0) return false;
  bool changed = false;
  bool name_moved = false;
  bool name_asked = false;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      const char* name = events + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        changed = name_moved = true;
      } else if (event.wd == directory_watch_) {
        if (event.len == 0 || ::strcasecmp(name, name_.c_str()) != 0) continue;
        changed = name_moved = true;
      } else if (event.wd == file_watch_) {
        changed |= (event.mask & kFileEvents) != 0;
        name_moved |= (event.mask & IN_DELETE_SELF) != 0;
        name_asked |= (event.mask & kNameEvents) != 0;
      }
    }
  }
  if (name_moved) {
    WatchFile();
  } else if (name_asked) {
    const int before = file_watch_;
    WatchFile();
    changed |= file_watch_ != before;
  }
  return changed;
}

}  // namespace korva
