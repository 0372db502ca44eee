// Standard output on a pseudo-terminal set to a line speed, while the object lives: what a
// terminal's padding is worked out from.
#pragma once

#include <termios.h>

namespace korva::testing {

class OutputAtSpeed {
 public:
  explicit OutputAtSpeed(speed_t speed);
  ~OutputAtSpeed();
  OutputAtSpeed(const OutputAtSpeed&) = delete;
  OutputAtSpeed& operator=(const OutputAtSpeed&) = delete;

 private:
  int master_ = -1;
  int saved_stdout_ = -1;
};

}  // namespace korva::testing
