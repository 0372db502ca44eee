#include "platform/devices/host_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/devices/command_channel.h"
#include "platform/devices/device_wait.h"
#include "platform/devices/print_queue_channel.h"

namespace korva {
namespace {

// A file, a FIFO or a character device. A terminal (a serial port) gets the bytes unchanged:
// its output processing (a CR added before each LF) and echo are off while it is open, its
// speed and flow control stay as set, and it is given back as it was.
class PathChannel : public DeviceChannel {
 public:
  PathChannel(int fd, std::string device, ErrorSink& errors)
      : fd_(fd), device_(std::move(device)), errors_(errors) {
    if (::isatty(fd_) && ::tcgetattr(fd_, &saved_) == 0) {
      termios raw = saved_;
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      restore_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
  }
  ~PathChannel() override {
    if (fd_ >= 0) {
      GiveBack();
      ::close(fd_);
    }
  }
  void Write(std::string_view bytes) override {
    if (fd_ < 0) return;
    int none = -1;
    const WriteEnd end = WriteWithLimit(fd_, bytes, errors_, none, [] { return false; });
    if (stalls_.GiveUp(end, errors_)) {
      GiveBack();
      ::close(std::exchange(fd_, -1));
      errors_.Report(kDeviceTimeout, device_ + ": " + stalls_.GivenUpText());
      return;
    }
    switch (end) {
      case WriteEnd::kDone:
        return;
      case WriteEnd::kTimedOut:
        errors_.Report(kDeviceTimeout,
                       device_ + ": took nothing for " + TimeLimitText() + " (device timeout)");
        return;
      case WriteEnd::kStopped:
        GiveBack();
        ::close(std::exchange(fd_, -1));  // given up by the operator: nothing more goes out
        return;
      case WriteEnd::kFailed: {
        int error = errno;
        errors_.Report(DosErrorFromErrno(error, true), device_ + ": " + std::strerror(error));
        return;
      }
    }
  }
  void Close() override {
    if (fd_ >= 0) GiveBack();
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) {
      int error = errno;
      errors_.Report(DosErrorFromErrno(error, true), device_ + ": " + std::strerror(error));
    }
  }

 private:
  // The terminal's settings as they were. Output already queued keeps the settings it was
  // written under.
  void GiveBack() {
    if (restore_) ::tcsetattr(fd_, TCSANOW, &saved_);
    restore_ = false;
  }

  int fd_;
  std::string device_;
  ErrorSink& errors_;
  termios saved_{};
  bool restore_ = false;
  StallCount stalls_;
};

// Opens a path for appending without blocking: a FIFO nobody reads is waited for, at most the
// time limit. A path of KORVA_... may be created (owner only); a default one never is.
std::unique_ptr<DeviceChannel> OpenPath(const std::string& device, const std::string& target,
                                        bool may_create, ErrorSink& errors) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const std::int64_t deadline = DeviceClockMs() + DeviceTimeLimitMs();
  DeviceWaiter waiter(errors);
  for (;;) {
    int fd = ::open(target.c_str(), flags | (may_create ? O_CREAT : 0), 0600);
    if (fd >= 0) return std::make_unique<PathChannel>(fd, device, errors);
    const int error = errno;
    if (error == EINTR) continue;
    struct stat st;
    const bool fifo = ::stat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (error != ENXIO || !fifo) {
      errors.Report(kDeviceUnavailable, device + " (" + target + "): " + std::strerror(error));
      return nullptr;
    }
    // No reader yet: look again a little later.
    const DeviceWaitEnd end = waiter.Wait(-1, 0, std::min(deadline, DeviceClockMs() + 50));
    if (end == DeviceWaitEnd::kStopped) return nullptr;
    if (DeviceClockMs() >= deadline) {
      errors.Report(kDeviceTimeout, device + " (" + target + "): nobody read it within " +
                                        TimeLimitText() + " (device timeout)");
      return nullptr;
    }
  }
}

}  // namespace

std::unique_ptr<DeviceChannel> OpenHostDevice(const std::string& device, ErrorSink& errors) {
  if (std::optional<std::string> problem = DeviceTimeLimitProblem()) {
    errors.Report(kDeviceUnavailable, device + ": " + *problem);
    return nullptr;
  }
  const char* setting = std::getenv(("KORVA_" + device).c_str());
  std::string target = setting ? setting : "";
  if (target.empty()) {
    if (device.rfind("LPT", 0) == 0) {
      return OpenPrintQueue(device, errors);
    }
    return OpenPath(device, device == "COM1" ? "/dev/ttyS0" : "/dev/ttyS1", false, errors);
  }
  if (target[0] == '|') return StartCommand(device, target.substr(1), errors);
  return OpenPath(device, target, true, errors);
}

}  // namespace korva
