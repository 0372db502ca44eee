// What a run of KORVA ends with, in any of its modes.
#pragma once

#include <string>

namespace korva {

struct RunResult {
  int status = 0;       // the exit status
  std::string message;  // for standard error, once the screen is given back
};

}  // namespace korva
