// A copy of a file made on a thread of its own while the program goes on: the safety copies of
// a start, which never keep the first screen waiting.
#pragma once

#include <thread>

namespace korva {

class BackgroundCopy {
 public:
  /// Waits for the copy to end: a copy begun is always completed (or failed) before the
  /// program lets it go.
  ~BackgroundCopy();
  BackgroundCopy(const BackgroundCopy&) = delete;
  BackgroundCopy& operator=(const BackgroundCopy&) = delete;

  /// Waits until the copy is complete or failed; its result as DosFiles::CopyKeepStamp's.
  int Wait();

 private:
  friend class DosFiles;
  BackgroundCopy() = default;

  std::thread thread_;
  int result_ = -1;
};

}  // namespace korva
