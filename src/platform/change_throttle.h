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
  // Milliseconds from now until a change would be passed on as soon as it is seen; 0 when one
  // would be now. Until then the watch need not be looked at: a burst of writes wakes no one.
  std::int64_t MsUntilOpen(std::int64_t now_ms) const {
    const std::int64_t wait = last_ms_ + kIntervalMs - now_ms;
    return wait > 0 ? wait : 0;
  }
  // Milliseconds from now until a noted change may be passed on; -1 when none is noted.
  std::int64_t MsUntilDue(std::int64_t now_ms) const { return noted_ ? MsUntilOpen(now_ms) : -1; }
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

// Marks a wait for a key as one that also ends when the watch turns readable, for as long as it
// lasts.
class ChangeWait {
 public:
  ChangeWait(bool& flag, bool on) : flag_(flag) { flag_ = on; }
  ChangeWait(const ChangeWait&) = delete;
  ChangeWait& operator=(const ChangeWait&) = delete;
  ~ChangeWait() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace korva
