// The periodic event run from the key waits (the status line's once-a-minute refresh).
#pragma once

#include <cstdint>
#include <functional>

namespace korva {

class MinuteTimer {
 public:
  // Arms the event: it falls due period_ms after now, and every period_ms after that.
  void Arm(std::int64_t now_ms, std::int64_t period_ms, std::function<void()> event);
  // Suspends and resumes the event; a resumed event keeps its schedule.
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // Milliseconds from now until the event falls due; -1 when none is armed and enabled.
  std::int64_t MsUntilDue(std::int64_t now_ms) const;
  // Runs the event when it is due, and schedules the next.
  void RunIfDue(std::int64_t now_ms);

 private:
  std::function<void()> event_;
  std::int64_t period_ms_ = 0;
  std::int64_t due_ms_ = 0;
  bool enabled_ = false;
};

}  // namespace korva
