// How often changes that other programs make to a watched file are passed on: the first after a
// quiet spell at once, the rest of a burst at most every kIntervalMs, the last of it included.
#pragma once

#include <cstdint>

namespace korva {

class ChangeThrottle {
 public:
  static constexpr std::int64_t kIntervalMs = 250;

  // A change was seen.
  void Noted() { noted_ = true; }
  // Milliseconds from now until a noted change may be passed on; -1 when none is noted.
  std::int64_t MsUntilDue(std::int64_t now_ms) const {
    if (!noted_) return -1;
    const std::int64_t wait = last_ms_ + kIntervalMs - now_ms;
    return wait > 0 ? wait : 0;
  }
  // True when a noted change may be passed on now; it then counts as passed on.
  bool Take(std::int64_t now_ms) {
    if (MsUntilDue(now_ms) != 0) return false;
    noted_ = false;
    last_ms_ = now_ms;
    return true;
  }

 private:
  bool noted_ = false;
  std::int64_t last_ms_ = -kIntervalMs;
};

// Marks a wait for a key as one that also ends on a change, for as long as it lasts.
class ChangeWait {
 public:
  explicit ChangeWait(bool& flag) : flag_(flag) { flag_ = true; }
  ChangeWait(const ChangeWait&) = delete;
  ChangeWait& operator=(const ChangeWait&) = delete;
  ~ChangeWait() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace korva
