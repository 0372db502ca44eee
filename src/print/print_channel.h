// Where a listing goes: a printer or serial device, or a file in the board's directory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/korva.h"

namespace korva {

class PrintChannel {
 public:
  // Opens the destination: a device name (LPT1: ... COM2:, PRN:) or a file, created or emptied
  // (a new one readable by its owner only: listings hold passwords). A name DOS would refuse, a
  // name ending in a colon that is no device, or a directory is error 52. Returns nullptr after
  // a reported failure. Only the environment's own "|command" device settings run programs.
  static std::unique_ptr<PrintChannel> Open(Korva& k, const std::string& destination);

  void Write(std::string_view bytes);
  void Close();

 private:
  std::unique_ptr<DeviceChannel> device_;
  File file_;
};

// False for a name that DOS would refuse as a file name.
bool IsValidFileName(std::string_view name);

}  // namespace korva
