/*
 * Supplies the clock, the time limits and the two steps that DeviceWaiter::Wait repeats. Deadlines
 * are absolute times on the steady clock, so setting the system time does not move them. PollOnce
 * sleeps for one slice at most, which lets Wait look at the deadline and the wait check in
 * between.
 */
#include "platform/device_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace korva {
namespace {

constexpr std::int64_t kDefaultLimitMs = 5000;
constexpr std::int64_t kSliceMs = 100;

}  // namespace

std::int64_t DeviceTimeLimitMs() {
  const char* setting = std::getenv("KORVA_DEVICE_TIMEOUT");
  if (!setting || !*setting) return kDefaultLimitMs;
  char* end = nullptr;
  const double seconds = std::strtod(setting, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds < 0) return kDefaultLimitMs;
  // The cap of one day keeps the conversion in range; 2.5 gives 2500, and 0 is accepted.
  return static_cast<std::int64_t>(std::min(seconds, 86400.0) * 1000);
}

std::int64_t DeviceClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string TimeLimitText() {
  const std::int64_t ms = DeviceTimeLimitMs();
  std::string text = std::to_string(ms / 1000);
  // Tenths are cut, not rounded: 2590 ms reads 2.5 s.
  if (ms % 1000 != 0) text += "." + std::to_string(ms % 1000 / 100);
  return text + " s";
}

std::int64_t WriteDeadline(bool stalled, ErrorSink& errors) {
  const std::int64_t limit = DeviceTimeLimitMs();
  if (!stalled) return DeviceClockMs() + limit;
  // After a stall the wait is at most 1 s, and none at all without a wait check to end it early.
  return DeviceClockMs() + (errors.HasWaitCheck() ? std::min<std::int64_t>(limit, 1000) : 0);
}

void DeviceWaiter::PollOnce(int fd, short events, int drain_fd, std::int64_t deadline_ms,
                            bool& fd_ready, bool& drain_ready) {
  pollfd fds[2];
  nfds_t count = 0;
  if (fd >= 0) fds[count++] = {fd, events, 0};
  if (drain_fd >= 0) fds[count++] = {drain_fd, POLLIN, 0};
  const std::int64_t left = std::max<std::int64_t>(0, deadline_ms - DeviceClockMs());
  const int timeout = static_cast<int>(std::min(left, kSliceMs));
  // A timeout or an interrupted poll leaves both flags as they were, and Wait goes round again.
  if (::poll(fds, count, timeout) <= 0) return;
  nfds_t i = 0;
  // POLLERR and POLLHUP count as ready too, though not asked for.
  if (fd >= 0) fd_ready = fds[i++].revents != 0;
  if (drain_fd >= 0) drain_ready = fds[i].revents != 0;
}

bool DeviceWaiter::CheckDue() {
  const std::int64_t now = DeviceClockMs();
  if (last_check_ms_ >= 0 && now - last_check_ms_ < kSliceMs) return false;
  last_check_ms_ = now;
  return true;
}

}  // namespace korva
