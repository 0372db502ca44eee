// Waiting for a device that does not answer: a time limit, and the operator's Esc meanwhile.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error_sink.h"

namespace korva {

// Error numbers of device failures.
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kDeviceUnavailable = 68;

/// How long a device may take to answer: KORVA_DEVICE_TIMEOUT in seconds, else 5 seconds
/// (also when the setting is not valid; see DeviceTimeLimitProblem).
std::int64_t DeviceTimeLimitMs();

/// What is wrong with KORVA_DEVICE_TIMEOUT, or nullopt when it is unset or a number of seconds
/// (digits with an optional decimal fraction) of at least 0.001 and at most 86400.
std::optional<std::string> DeviceTimeLimitProblem();

/// Milliseconds on a clock that only goes forward.
std::int64_t DeviceClockMs();

/// The time limit as text for a message: "5 s", "0.5 s".
std::string TimeLimitText();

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

// Writes the bytes to a non-blocking descriptor, waiting while it takes none for at most the
// time limit, counted afresh from every byte it takes: each write has a full wait of its own,
// also after an earlier one timed out. How it ended, with errno set for kFailed. drain_fd and
// drain as for DeviceWaiter::Wait.
enum class WriteEnd { kDone, kTimedOut, kStopped, kFailed };
template <typename Drain>
WriteEnd WriteWithLimit(int fd, std::string_view bytes, ErrorSink& errors, int& drain_fd,
                        Drain drain) {
  DeviceWaiter waiter(errors);
  const std::int64_t limit = DeviceTimeLimitMs();
  std::int64_t deadline = DeviceClockMs() + limit;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      deadline = DeviceClockMs() + limit;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return WriteEnd::kFailed;
    switch (waiter.Wait(fd, POLLOUT, deadline, drain_fd, drain)) {
      case DeviceWaitEnd::kReady:
        break;
      case DeviceWaitEnd::kTimedOut:
        return WriteEnd::kTimedOut;
      case DeviceWaitEnd::kStopped:
        return WriteEnd::kStopped;
    }
  }
  return WriteEnd::kDone;
}

// The time limits in a row that a device has taken nothing, against the ErrorSink's stall
// limit.
class StallCount {
 public:
  /// Notes how a write ended (a time-out is a whole limit without a byte taken); true when the
  /// device is to be given up now.
  bool GiveUp(WriteEnd end, const ErrorSink& errors) {
    in_a_row_ = end == WriteEnd::kTimedOut ? in_a_row_ + 1 : 0;
    return errors.StallLimit() > 0 && in_a_row_ >= errors.StallLimit();
  }
  /// The words of the report that gives the device up.
  std::string GivenUpText() const {
    return "took nothing for " + std::to_string(in_a_row_) + " time limits of " + TimeLimitText() +
           " in a row; given up (device timeout)";
  }

 private:
  int in_a_row_ = 0;
};

}  // namespace korva
