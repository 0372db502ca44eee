// One run of KORVA on a platform, from start-up to its end.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "startup/run_result.h"

namespace korva {

// Runs the program with its command-line arguments.
RunResult RunKorva(Platform& platform, const std::vector<std::string>& args);

}  // namespace korva
