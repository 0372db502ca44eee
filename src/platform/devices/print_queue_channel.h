// A printer that is the system's print queue: the destination is PRINTER or LPDEST (else the
// user's and then the server's default), on CUPS_SERVER's server. The listing goes out as it is
// made, as the document of a job of its own, and is complete only when the device is closed:
// a listing ended before that is cancelled by its job id and never printed. A queue without a
// driver gets the exact bytes; one whose driver lays out text gets UTF-8 text in plain lines.
#pragma once

#include <memory>
#include <string>

#include "platform/devices/devices.h"
#include "platform/error_sink.h"

namespace korva {

/// Creates the job; on failure reports the DOS number with the server's reason and returns
/// nullptr.
std::unique_ptr<DeviceChannel> OpenPrintQueue(const std::string& device, ErrorSink& errors);

}  // namespace korva
