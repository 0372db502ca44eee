// A run of KORVA for another tool: an export, an import or a check of USER.LOG, without a
// screen.
#pragma once

#include <string>
#include <vector>

#include "platform/files/text_output.h"
#include "platform/platform.h"
#include "startup/run_result.h"

namespace korva {

// Runs the command line (one that IsExchangeCommandLine accepts); what a tool reads goes to
// standard_output. Exit status 2 for a usage error.
RunResult RunExchange(Platform& platform, const std::vector<std::string>& args,
                      TextOutput& standard_output);

}  // namespace korva
