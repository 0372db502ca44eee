// A copy of a file made on a thread of its own while the program goes on: the safety copies of
// a start, which never keep the first screen waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/dos_files.h"

namespace korva {

class BackgroundCopy {
 public:
  /// Gives up a wait for the source's lock that is still going on, then waits for the copy to
  /// end: a copy begun is always completed (or failed) before the program lets it go. Waits
  /// also for the file the copy replaced to be freed, which Wait does not.
  ~BackgroundCopy();
  BackgroundCopy(const BackgroundCopy&) = delete;
  BackgroundCopy& operator=(const BackgroundCopy&) = delete;

  /// Waits until the copy is complete or failed; its result as DosFiles::CopyKeepStamp's.
  int Wait();
  /// True once the copy is complete or failed: Wait() then returns at once.
  bool Done() const { return done_; }
  /// How long the copy has waited so far for a lock another program holds on the source, in
  /// milliseconds; -1 when it is not waiting for one.
  std::int64_t LockWaitedMs() const;
  /// Ends a wait for the source's lock: nothing is copied (kCopySourceLocked) and the previous
  /// destination stays. A held copy not kept yet is dropped (kCopyDropped).
  void GiveUp();
  /// Lets a held copy take the destination's name once it is complete.
  void Keep();
  /// The file the copy is made from; nullopt when none was opened.
  const std::optional<FileIdentity>& source_identity() const { return source_identity_; }

  /// The DOS names the copy was asked for.
  const std::string& source() const { return source_; }
  const std::string& destination() const { return destination_; }

 private:
  friend class DosFiles;
  friend struct CopyWaits;
  BackgroundCopy() = default;
  // Makes (or drops) a copy that had no thread of its own.
  void RunUnstarted();

  std::thread thread_;
  int result_ = -1;
  std::string source_;
  std::string destination_;
  std::optional<FileIdentity> source_identity_;
  std::atomic<bool> done_{false};
  std::atomic<bool> give_up_{false};
  // A held copy: kHeld until kept (kFree) or given up (kDropped).
  static constexpr int kFree = 0, kHeld = 1, kDropped = 2;
  std::atomic<int> hold_{kFree};
  std::atomic<std::int64_t> lock_wait_since_{-1};  // the device clock when the wait began
  // A held copy that got no thread: made on the program's own once kept, or dropped.
  std::function<void()> unstarted_;
};

}  // namespace korva
