// Waiting for a device that does not answer: a time limit, and the operator's Esc meanwhile.
#pragma once

#include <cstdint>

#include "platform/error_sink.h"

namespace korva {

/// How long a device may take to answer: KORVA_DEVICE_TIMEOUT in seconds, else 5 seconds.
std::int64_t DeviceTimeLimitMs();

/// Milliseconds on a clock that only goes forward.
std::int64_t DeviceClockMs();

enum class DeviceWaitEnd {
  kReady,     // the descriptor is ready
  kTimedOut,  // the deadline passed
  kStopped,   // the ErrorSink's wait check ended the wait
};

/// Waits until fd (-1: none, a plain pause) has one of the poll events, the deadline on
/// DeviceClockMs passes or the wait check says to stop. While it waits, every byte that
/// arrives on drain_fd (-1: none) is handed to drain; drain returns false at its end of file.
class DeviceWaiter {
 public:
  explicit DeviceWaiter(ErrorSink& errors) : errors_(errors) {}
  template <typename Drain>
  DeviceWaitEnd Wait(int fd, short events, std::int64_t deadline_ms, int& drain_fd, Drain drain);
  DeviceWaitEnd Wait(int fd, short events, std::int64_t deadline_ms) {
    int none = -1;
    return Wait(fd, events, deadline_ms, none, [] { return false; });
  }

 private:
  // One poll of at most a tenth of a second; which of the two descriptors are ready.
  void PollOnce(int fd, short events, int drain_fd, std::int64_t deadline_ms, bool& fd_ready,
                bool& drain_ready);
  bool CheckDue();

  ErrorSink& errors_;
  std::int64_t last_check_ms_ = -1;
};

template <typename Drain>
DeviceWaitEnd DeviceWaiter::Wait(int fd, short events, std::int64_t deadline_ms, int& drain_fd,
                                 Drain drain) {
  for (;;) {
    bool fd_ready = false;
    bool drain_ready = false;
    PollOnce(fd, events, drain_fd, deadline_ms, fd_ready, drain_ready);
    if (drain_ready && !drain()) drain_fd = -1;
    if (fd_ready) return DeviceWaitEnd::kReady;
    if (CheckDue() && errors_.StopWaiting()) return DeviceWaitEnd::kStopped;
    if (DeviceClockMs() >= deadline_ms) return DeviceWaitEnd::kTimedOut;
  }
}

}  // namespace korva
