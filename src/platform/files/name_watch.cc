#include "platform/files/name_watch.h"

#include <limits.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace korva {
namespace {

// What changes which file a name in the directory leads to, and the directory itself going.
constexpr std::uint32_t kEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The directory of path, made absolute, when no part of it is a symbolic link; else empty.
std::string PlainDirectory(const std::string& directory) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(directory.c_str(), nullptr),
                                                   &std::free);
  if (!real) return {};
  std::string absolute = directory;
  if (absolute.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return {};
    absolute = std::string(cwd) + "/" + directory;
  }
  // The same place with no "." or ".." and no link on the way.
  std::string tidy;
  for (std::size_t at = 0; at < absolute.size();) {
    std::size_t end = absolute.find('/', at);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    tidy += "/" + part;
  }
  if (tidy.empty()) tidy = "/";
  return tidy == real.get() ? tidy : std::string();
}

}  // namespace

void NameWatch::Start(const std::string& path) {
  Stop();
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  const std::string plain = PlainDirectory(directory);
  if (plain.empty()) return;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  watch_ = ::inotify_add_watch(fd_, plain.c_str(), kEvents);
  if (watch_ < 0) Stop();
}

void NameWatch::Stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = watch_ = -1;
  asked_ = false;
}

bool NameWatch::Unchanged() {
  if (fd_ < 0) return false;
  bool unchanged = asked_;
  asked_ = true;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      Stop();  // the watch broke: every look from now on
      return false;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      const char* name = events + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.len != 0 && ::strcasecmp(name, name_.c_str()) != 0) continue;
      unchanged = false;
      if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) {
        // The directory went or moved, or events were lost: the watch says nothing more.
        Stop();
        return false;
      }
    }
  }
  return unchanged;
}

}  // namespace korva
