// Changes that other programs make to one file, seen through inotify: a watch on the file and
// one on its directory, which also sees the file replaced, created or removed under its name.
#pragma once

#include <functional>
#include <string>

namespace korva {

class FileWatch {
 public:
  FileWatch() = default;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  ~FileWatch() { Stop(); }

  /// Watches the file at the host path that path_now gives, asked again whenever another file
  /// may have taken the name; false, with nothing watched, where the machine or the file system
  /// offers no watch.
  bool Start(std::function<std::string()> path_now);
  void Stop();
  /// Turns readable when an event waits; -1 when nothing is watched.
  int fd() const { return fd_; }
  /// Takes every event waiting, without waiting; true when one of them is about the file
  /// (written, cut, replaced, created or removed) or events were lost.
  bool TakeEvents();

 private:
  // Watches the file now at the path, dropping the watch on one that left it.
  void WatchFile();

  int fd_ = -1;
  int directory_watch_ = -1;
  int file_watch_ = -1;
  std::function<std::string()> path_now_;
  std::string name_;  // the last part of the path
};

}  // namespace korva
