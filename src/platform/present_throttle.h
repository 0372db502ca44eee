// How often a long run without key waits shows the screen: a few dozen times a second at most.
#pragma once

#include <cstdint>

namespace korva {

class PresentThrottle {
 public:
  static constexpr std::int64_t kIntervalMs = 40;

  // True when the screen was last shown kIntervalMs ago or more; then counts it as shown now.
  bool Due(std::int64_t now_ms) {
    if (now_ms - last_ms_ < kIntervalMs) return false;
    last_ms_ = now_ms;
    return true;
  }
  void Shown(std::int64_t now_ms) { last_ms_ = now_ms; }

 private:
  std::int64_t last_ms_ = -kIntervalMs;
};

}  // namespace korva
