/*
 * Bounds how long a device is waited for: it reads the limit from the environment and supplies the
 * short polls that the wait loop is built from. DeviceWaiter::Wait calls PollOnce and CheckDue in
 * turn until a descriptor is ready, the operator stops it or the deadline passes. Deadlines are
 * points on DeviceClockMs, so they must be computed from that clock and no other.
 */
#include "platform/devices/device_wait.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

namespace korva {
namespace {

constexpr std::int64_t kDefaultLimitMs = 5000;
constexpr std::int64_t kSliceMs = 100;
constexpr std::int64_t kLongestLimitMs = 86400 * 1000;

// The setting in milliseconds: digits, optionally a point and more digits; nullopt for any
// other text and for a value outside 1 ms to a day.
std::optional<std::int64_t> ParseLimitMs(std::string_view text) {
  std::int64_t ms = 0;
  std::size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Each digit counts as whole seconds, so "12" goes 1000, then 12000. Checking the range at
    // every digit keeps a long row of digits from overflowing.
    ms = ms * 10 + (text[i] - '0') * 1000;
    if (ms > kLongestLimitMs) return std::nullopt;
  }
  const std::size_t whole_digits = i;
  if (i < text.size() && text[i] == '.') {
    // The first decimal is worth 100 ms, the next 10, then 1: "2.25" gives 2000 + 200 + 50. From
    // the fourth on the scale is 0, so "0.0019" is 1 ms and "0.0005" is 0 and refused below.
    std::int64_t scale = 100;
    std::size_t fraction_digits = 0;
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      ms += (text[i] - '0') * scale;
      scale /= 10;
      ++fraction_digits;
    }
    // "5." is refused here, while ".5" passes as 500 ms.
    if (fraction_digits == 0) return std::nullopt;
  } else if (whole_digits == 0) {
    return std::nullopt;
  }
  if (i != text.size() || ms < 1 || ms > kLongestLimitMs) return std::nullopt;
  return ms;
}

}  // namespace

std::int64_t DeviceTimeLimitMs() {
  const char* setting = std::getenv("KORVA_DEVICE_TIMEOUT");
  if (!setting) return kDefaultLimitMs;
  return ParseLimitMs(setting).value_or(kDefaultLimitMs);
}

std::optional<std::string> DeviceTimeLimitProblem() {
  const char* setting = std::getenv("KORVA_DEVICE_TIMEOUT");
  if (!setting || ParseLimitMs(setting)) return std::nullopt;
  std::string shown;
  // Only the first 40 bytes are shown, with control characters as '?', so that the setting cannot
  // upset the terminal or the message.
  for (char c : std::string_view(setting).substr(0, 40))
    shown += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  return "KORVA_DEVICE_TIMEOUT is \"" + shown +
         "\", not a number of seconds from 0.001 to 86400 (say 5 or 0.5); nothing was sent";
}

std::int64_t DeviceClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string TimeLimitText() {
  const std::int64_t ms = DeviceTimeLimitMs();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: 50 ms gives "1050", then "050", then "05", shown as
    // "0.05 s". A nonzero digit is certain here, so the stripping loop ends.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0')
      fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

void DeviceWaiter::PollOnce(int fd, short events, int drain_fd, std::int64_t deadline_ms,
                            bool& fd_ready, bool& drain_ready) {
  pollfd fds[2];
  nfds_t count = 0;
  if (fd >= 0) fds[count++] = {fd, events, 0};
  if (drain_fd >= 0) fds[count++] = {drain_fd, POLLIN, 0};
  // A passed deadline becomes 0, since a negative timeout would make poll wait without end.
  const std::int64_t left = std::max<std::int64_t>(0, deadline_ms - DeviceClockMs());
  const int timeout = static_cast<int>(std::min(left, kSliceMs));
  // A timeout and an interrupted poll both leave the flags as the caller set them, and Wait goes
  // round again.
  if (::poll(fds, count, timeout) <= 0) return;
  nfds_t i = 0;
  // Results are read in the order the entries were added. Any event counts, also an error or
  // hang-up that was not asked for, so that the caller's next write meets the failure.
  if (fd >= 0) fd_ready = fds[i++].revents != 0;
  if (drain_fd >= 0) drain_ready = fds[i].revents != 0;
}

bool DeviceWaiter::CheckDue() {
  const std::int64_t now = DeviceClockMs();
  // Data on the drain can end polls early, so the check is held to once in 100 ms; -1 makes the
  // first one due at once.
  if (last_check_ms_ >= 0 && now - last_check_ms_ < kSliceMs) return false;
  last_check_ms_ = now;
  return true;
}

}  // namespace korva
