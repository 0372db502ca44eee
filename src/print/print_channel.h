// Where a listing goes: a printer or serial device, or a file in the board's directory, through
// one buffer of 64 KB.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/korva.h"
#include "platform/files/replacement_file.h"

namespace korva {

class PrintChannel {
 public:
  // Opens the destination: a device name (LPT1: ... COM2:, PRN:) or a file, written new
  // (readable by its owner only: listings hold passwords) and put in place of the old one when
  // closed complete. A name DOS would refuse, a
  // name ending in a colon that is no device, or a directory is error 52. Returns nullptr after
  // a reported failure. Only the environment's own "|command" device settings run programs.
  static std::unique_ptr<PrintChannel> Open(Korva& k, const std::string& destination);

  // Adds the bytes to the buffer; a full buffer is sent on, and a device error shows then.
  void Write(std::string_view bytes);
  // Sends what the buffer holds.
  void Flush();
  // Flushes and closes the destination. A file takes its name only when the listing is
  // complete and every write went; otherwise the file that was there stays. The print job
  // of an incomplete listing is cancelled.
  void Close(bool complete = true);
  // The print job the listing goes to ("queue-12"), or empty.
  std::string JobName() const;

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // Room past a full buffer for the rest of the text that filled it.
  static constexpr std::size_t kSlack = 4096;

  // Sends the first count bytes of the buffer.
  void Send(std::size_t count);

  std::unique_ptr<DeviceChannel> device_;
  ReplacementFile file_;
  std::string buffer_;
};

// False for a name that DOS would refuse as a file name.
bool IsValidFileName(std::string_view name);

}  // namespace korva
