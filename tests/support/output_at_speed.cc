/*
 * Swaps standard output for a pseudo-terminal line of a chosen output speed and puts the old one
 * back on destruction.
 */
#include "support/output_at_speed.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace korva::testing {

OutputAtSpeed::OutputAtSpeed(speed_t speed) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const int line = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios modes{};
  if (line < 0 || ::tcgetattr(line, &modes) != 0 || ::cfsetospeed(&modes, speed) != 0 ||
      ::tcsetattr(line, TCSANOW, &modes) != 0) {
    throw std::runtime_error("cannot set the pseudo-terminal's speed");
  }
  // Text still buffered belongs to the old output, so it must leave before descriptor 1 changes.
  // The destructor flushes for the same reason, and keeps master_ open until then because closing
  // it hangs up the line.
  std::fflush(stdout);
  saved_stdout_ = ::dup(STDOUT_FILENO);
  ::dup2(line, STDOUT_FILENO);
  ::close(line);
}

OutputAtSpeed::~OutputAtSpeed() {
  std::fflush(stdout);
  ::dup2(saved_stdout_, STDOUT_FILENO);
  ::close(saved_stdout_);
  ::close(master_);
}

}  // namespace korva::testing
