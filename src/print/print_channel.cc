#include "print/print_channel.h"

#include <utility>

namespace korva {

bool IsValidFileName(std::string_view name) {
  if (name.empty() || name.back() == '\\') return false;
  constexpr std::string_view kForbidden = "\"*+,/:;<=>?[]|";
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 || kForbidden.find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<PrintChannel> PrintChannel::Open(Korva& k, const std::string& destination) {
  auto channel = std::make_unique<PrintChannel>();
  if (std::optional<std::string> device = DeviceName(destination)) {
    channel->device_ = k.platform.OpenDevice(*device);
    if (!channel->device_) return nullptr;
    return channel;
  }
  DosFiles& files = k.platform.Files();
  if (!IsValidFileName(destination) || files.IsDirectory(destination)) {
    k.platform.Errors().Report(52, destination + ": not a file name for a listing");
    return nullptr;
  }
  channel->file_ = ReplacementFile(files, destination);
  if (!channel->file_.IsOpen()) return nullptr;
  return channel;
}

void PrintChannel::Write(std::string_view bytes) {
  if (buffer_.capacity() < kBufferSize + kSlack) buffer_.reserve(kBufferSize + kSlack);
  buffer_ += bytes;
  // A full buffer goes on: to a file 64 KiB of it (whole pages, each written once), the rest
  // waiting; to a device all of it, so that a write the device fails loses whole records.
  while (buffer_.size() >= kBufferSize)
    Send(device_ ? buffer_.size() : kBufferSize);
}

void PrintChannel::Flush() {
  Send(buffer_.size());
}

void PrintChannel::Send(std::size_t count) {
  if (count == 0) return;
  // The bytes are gone whether or not they got there: a failed write has no effect.
  std::string bytes = std::exchange(buffer_, {});
  buffer_.reserve(kBufferSize + kSlack);
  buffer_.assign(bytes, count);
  bytes.resize(count);
  if (device_) {
    device_->Write(bytes);
  } else {
    file_.file().Append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
}

std::string PrintChannel::JobName() const {
  return device_ ? device_->JobName() : std::string();
}

void PrintChannel::Close(bool complete) {
  Flush();
  if (device_) {
    if (complete) {
      device_->Close();
    } else {
      device_->Cancel();
    }
    device_.reset();
  }
  if (complete) file_.Commit();
  file_ = ReplacementFile();
}

}  // namespace korva
