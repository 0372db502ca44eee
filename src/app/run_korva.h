// One run of KORVA on a platform, from start-up to its end.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace korva {

struct RunResult {
  int status = 0;       // the exit status
  std::string message;  // for standard error, once the screen is given back
};

// Runs the program with its command-line arguments.
RunResult RunKorva(Platform& platform, const std::vector<std::string>& args);

}  // namespace korva
