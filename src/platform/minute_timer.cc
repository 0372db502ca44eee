/*
 * Keeps one periodic event against a clock reading that the caller passes in.
 */
#include "platform/minute_timer.h"

#include <algorithm>

namespace korva {

void MinuteTimer::Arm(std::int64_t now_ms, std::int64_t period_ms, std::function<void()> event) {
  event_ = std::move(event);
  // A period of 0 would keep the catch-up loop in RunIfDue from ending.
  period_ms_ = std::max<std::int64_t>(period_ms, 1);
  due_ms_ = now_ms + period_ms_;
  enabled_ = true;
}

std::int64_t MinuteTimer::MsUntilDue(std::int64_t now_ms) const {
  if (!enabled_ || !event_) return -1;
  return std::max<std::int64_t>(due_ms_ - now_ms, 0);
}

// Due at 1000 with a period of 1000 and called at 3500, it runs once and is next due at 4000.
void MinuteTimer::RunIfDue(std::int64_t now_ms) {
  if (!enabled_ || !event_ || now_ms < due_ms_) return;
  // A late event runs once; the schedule moves past now.
  while (due_ms_ <= now_ms)
    due_ms_ += period_ms_;
  event_();
}

}  // namespace korva
