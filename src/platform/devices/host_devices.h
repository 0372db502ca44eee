// Devices on this machine: each maps to the environment variable KORVA_LPT1 ... KORVA_COM2,
// a path (appended to, created owner-only when missing) or "|command" (the bytes go to its
// standard input; it starts with default signals and descriptors 0 to 2 only, in a process
// group of its own). Unset, the printers go to the print queue (through the print server's own
// library) and COM1, COM2 to /dev/ttyS0, ttyS1, which are never created. A terminal gets raw output
// while it is open. A KORVA_DEVICE_TIMEOUT that is not a number of seconds opens no device.
#pragma once

#include <memory>
#include <string>

#include "platform/devices/devices.h"
#include "platform/error_sink.h"

namespace korva {

/// Opens a device (a name DeviceName gives); on failure reports the DOS number and returns
/// nullptr.
std::unique_ptr<DeviceChannel> OpenHostDevice(const std::string& device, ErrorSink& errors);

}  // namespace korva
