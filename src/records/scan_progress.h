// When a run over the log draws its progress. The screen is offered for showing only right after
// the progress is drawn, so every time it is shown it holds the progress of the record at hand;
// between those times nothing is drawn that no one would see.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/present_throttle.h"

namespace korva {

class ScanProgress {
 public:
  // Several draws to every time the screen can be shown.
  static constexpr std::int64_t kDrawIntervalMs = PresentThrottle::kIntervalMs / 4;

  explicit ScanProgress(Platform& platform) : platform_(platform) {}

  /// For record n: draws with draw() and offers the screen when must is set (the first record,
  /// the last, one whose reading may fail), or when kDrawIntervalMs have passed since the last
  /// draw.
  template <typename Draw>
  void Show(std::int64_t n, bool must, Draw draw) {
    // The clock is looked at every few records only.
    if (!must && (n & 15) != 0) return;
    const std::int64_t now = platform_.MonotonicMs();
    if (!must && now - last_ms_ < kDrawIntervalMs) return;
    last_ms_ = now;
    draw();
    platform_.PresentSoon();
  }

 private:
  Platform& platform_;
  std::int64_t last_ms_ = 0;
};

}  // namespace korva
