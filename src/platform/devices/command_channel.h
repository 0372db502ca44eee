// A device that is a command: the bytes go to its standard input, its output is dropped, and
// the first line of its standard error is the reason of its failure. It starts with default
// signals and descriptors 0 to 2 only, in a process group of its own, and is ended (with what
// it started) when it takes nothing, or does not end, within the device time limit.
#pragma once

#include <memory>
#include <string>

#include "platform/devices/devices.h"
#include "platform/error_sink.h"

namespace korva {

/// Starts the command (a line for /bin/sh); on failure reports the DOS number and returns
/// nullptr.
std::unique_ptr<DeviceChannel> StartCommand(const std::string& device, const std::string& command,
                                            ErrorSink& errors);

}  // namespace korva
