// Whether another program may have put a file at a name, or taken it away, seen through an
// inotify watch on the directory the name is in: a look at the name itself is needed only after
// the watch saw something. Where no watch can be had, every look is needed.
#pragma once

#include <string>

namespace korva {

class NameWatch {
 public:
  NameWatch() = default;
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;
  ~NameWatch() { Stop(); }

  /// Watches the last part of the host path (in any case) in its directory. Not where the path
  /// is a symbolic link or leads through one: the file behind it could be replaced elsewhere.
  void Start(const std::string& path);
  void Stop();
  /// Takes what the watch saw since it was last asked, without waiting: true only when it is
  /// running and nothing could have changed which file has the name. False the first time after
  /// Start, so that the caller looks at the name once the watch runs.
  bool Unchanged();

 private:
  int fd_ = -1;
  int watch_ = -1;
  bool asked_ = false;  // Unchanged was asked since Start
  std::string name_;
};

}  // namespace korva
