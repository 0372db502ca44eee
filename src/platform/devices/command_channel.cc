#include "platform/devices/command_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/devices/child_process.h"
#include "platform/devices/command_groups.h"
#include "platform/devices/device_wait.h"

namespace korva {
namespace {

// The longest first line of a command's standard error that is kept.
constexpr std::size_t kReasonLimit = 200;

// The exit status of a command as a number, and the device error it stands for: 127 is a
// command that could not be run.
std::string ExitText(int status) {
  return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}
int ExitNumber(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? kDeviceUnavailable : kDeviceFault;
}

// A command that takes the bytes on its standard input. Its output is dropped so that it
// cannot write over the screen; the first line of its standard error is kept as the reason
// of a failure.
class CommandChannel : public DeviceChannel {
 public:
  CommandChannel(pid_t pid, int input, int error_output, std::string device, ErrorSink& errors)
      : pid_(pid),
        input_(input),
        error_output_(error_output),
        device_(std::move(device)),
        errors_(errors) {}
  ~CommandChannel() override {
    if (input_ >= 0) ::close(input_);
    End(true);
  }
  void Write(std::string_view bytes) override {
    if (input_ < 0) return;
    const WriteEnd end =
        WriteWithLimit(input_, bytes, errors_, error_output_, [this] { return DrainReason(); });
    if (stalls_.GiveUp(end, errors_)) {
      ::close(std::exchange(input_, -1));
      End(true);
      Report(kDeviceTimeout, "the command " + stalls_.GivenUpText());
      return;
    }
    switch (end) {
      case WriteEnd::kDone:
        return;
      case WriteEnd::kTimedOut:
        Report(kDeviceTimeout,
               "the command took nothing for " + TimeLimitText() + " (device timeout)");
        return;
      case WriteEnd::kStopped:
        ::close(std::exchange(input_, -1));  // given up by the operator
        End(true);
        return;
      case WriteEnd::kFailed: {
        const int error = errno;
        if (error != EPIPE) {
          Report(DosErrorFromErrno(error, true), std::strerror(error));
          return;
        }
        // The command stopped reading: it has ended or is about to; its reason is wanted.
        DeviceWaiter waiter(errors_);
        const std::int64_t deadline =
            DeviceClockMs() + std::min<std::int64_t>(DeviceTimeLimitMs(), 500);
        while (error_output_ >= 0 && waiter.Wait(-1, 0, deadline, error_output_, [this] {
          return DrainReason();
        }) == DeviceWaitEnd::kReady) {
        }
        // Its standard error has ended with it: its status follows in a moment.
        int status = 0;
        while (pid_ > 0) {
          if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            Reaped();
            exit_status_ = status;
            break;
          }
          if (error_output_ >= 0 || DeviceClockMs() >= deadline) break;
          ::poll(nullptr, 0, 2);
        }
        if (exit_status_ && *exit_status_ == 0) {
          Report(kDeviceFault, "the command ended without taking the rest of its input");
        } else if (exit_status_) {
          Report(ExitNumber(*exit_status_),
                 "the command ended with status " + ExitText(*exit_status_));
        } else {
          Report(kDeviceFault, "the command stopped reading");
        }
        return;
      }
    }
  }
  void HandOverOnEnd() override { HandOverCommandGroup(pid_); }
  void WaitTaken() override {
    if (pid_ <= 0 || input_ < 0) return;
    DeviceWaiter waiter(errors_);
    WaitUntilRead(waiter);
  }
  void Close() override {
    if (pid_ <= 0) {  // ended and reported by a write
      if (input_ >= 0) ::close(std::exchange(input_, -1));
      return;
    }
    DeviceWaiter waiter(errors_);
    const std::int64_t limit = DeviceTimeLimitMs();
    if (!WaitUntilRead(waiter)) return;
    int status = 0;
    if (input_ >= 0) ::close(std::exchange(input_, -1));
    // Then until it ends, from the moment it took the last byte.
    std::int64_t deadline = DeviceClockMs() + limit;
    for (;;) {
      pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
      if (!WaitASlice(waiter, deadline)) return;
      if (DeviceClockMs() >= deadline) {
        End(true);
        Report(kDeviceTimeout, "the command did not end within " + TimeLimitText() +
                                   " of the end of its input (device timeout)");
        return;
      }
    }
    Reaped();
    while (error_output_ >= 0 && DrainReason()) {
    }
    if (status == 0 || reported_) return;
    Report(ExitNumber(status), "the command ended with status " + ExitText(status));
  }

 private:
  void Report(int number, const std::string& what) {
    reported_ = true;
    std::string detail = device_ + ": " + what;
    if (!reason_.empty()) detail += ": " + reason_;
    errors_.Report(number, detail);
  }

  // Waits until the command has taken every byte the pipe holds; each byte it takes is
  // progress. Only then does it see the end of its input: a command that ends before is found
  // out. False when it has ended that way or been given up (reported, or by the operator).
  bool WaitUntilRead(DeviceWaiter& waiter) {
    const std::int64_t limit = DeviceTimeLimitMs();
    std::int64_t deadline = DeviceClockMs() + limit;
    int status = 0;
    std::int64_t unread = Unread();
    while (unread > 0) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        Reaped();
        while (error_output_ >= 0 && DrainReason()) {
        }
        ::close(std::exchange(input_, -1));
        if (status != 0) {
          Report(ExitNumber(status), "the command ended with status " + ExitText(status));
        } else {
          Report(kDeviceFault,
                 "the command ended without taking the last " + std::to_string(unread) + " bytes");
        }
        return false;
      }
      if (!WaitASlice(waiter, deadline)) return false;
      if (DeviceClockMs() >= deadline) {
        Report(kDeviceTimeout,
               "the command took nothing for " + TimeLimitText() + " (device timeout)");
        ::close(std::exchange(input_, -1));
        End(true);
        return false;
      }
      const std::int64_t now_unread = Unread();
      if (now_unread < unread) deadline = DeviceClockMs() + limit;
      unread = now_unread;
    }
    return true;
  }

  // Reads what the command wrote on its standard error without waiting; keeps the first line.
  // False at its end (the descriptor is then closed) or when nothing is there now.
  bool DrainReason() {
    char buffer[4096];
    ssize_t n = ::read(error_output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && errno == EAGAIN) return false;
    if (n <= 0) {
      ::close(std::exchange(error_output_, -1));
      return false;
    }
    for (ssize_t i = 0; i < n && !reason_done_; ++i) {
      const char c = buffer[i];
      if (c == '\n' && !reason_.empty()) {
        reason_done_ = true;
      } else if (c != '\n' && c != '\r' && reason_.size() < kReasonLimit) {
        reason_ += static_cast<unsigned char>(c) < 32 ? ' ' : c;
      }
    }
    return true;
  }

  // The bytes written that the command has not read yet (0 when that cannot be told).
  std::int64_t Unread() const {
    int pending = 0;
    if (input_ < 0 || ::ioctl(input_, FIONREAD, &pending) != 0) return 0;
    return pending;
  }

  // Waits a fiftieth of a second at most, or until the deadline, taking the command's standard
  // error meanwhile. False when the operator ended the wait: the command is then ended.
  bool WaitASlice(DeviceWaiter& waiter, std::int64_t deadline) {
    const DeviceWaitEnd end = waiter.Wait(-1, 0, std::min(deadline, DeviceClockMs() + 20),
                                          error_output_, [this] { return DrainReason(); });
    if (end != DeviceWaitEnd::kStopped) return true;
    if (input_ >= 0) ::close(std::exchange(input_, -1));
    End(true);
    return false;
  }

  // Ends the command (and whatever it started) if it still runs, and reaps it.
  void End(bool kill) {
    if (error_output_ >= 0) ::close(std::exchange(error_output_, -1));
    if (pid_ <= 0) return;
    int status = 0;
    if (kill && ::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(-pid_, SIGTERM);  // the group, and the command itself should it have none
      ::kill(pid_, SIGTERM);
      const std::int64_t deadline = DeviceClockMs() + 300;
      while (::waitpid(pid_, &status, WNOHANG) == 0 && DeviceClockMs() < deadline)
        ::poll(nullptr, 0, 10);
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
    }
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Reaped();
  }

  void Reaped() {
    ForgetCommandGroup(pid_);
    pid_ = -1;
  }

  pid_t pid_;
  int input_;
  int error_output_;
  std::string device_;
  ErrorSink& errors_;
  std::string reason_;
  bool reason_done_ = false;
  bool reported_ = false;  // a failure of this command has been reported
  std::optional<int> exit_status_;
  StallCount stalls_;
};

}  // namespace

std::unique_ptr<DeviceChannel> StartCommand(const std::string& device, const std::string& command,
                                            ErrorSink& errors) {
  int input[2];
  int error_output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    errors.Report(kDeviceUnavailable, device + ": " + std::strerror(errno));
    return nullptr;
  }
  if (::pipe2(error_output, O_CLOEXEC) != 0) {
    errors.Report(kDeviceUnavailable, device + ": " + std::strerror(errno));
    ::close(input[0]);
    ::close(input[1]);
    return nullptr;
  }
  const char* args[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  // An ending signal waits until the command's group is noted, so that it ends the command too.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    for (int fd : {input[0], input[1], error_output[0], error_output[1]})
      ::close(fd);
    errors.Report(kDeviceUnavailable, device + ": " + std::strerror(error));
    return nullptr;
  }
  if (pid == 0) {
    // Its own process group, so that a command that does not end is ended with its children.
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(input[0], STDIN_FILENO);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::dup2(error_output[1], STDERR_FILENO);
    ResetChildProcess();
    ::execv(args[0], const_cast<char* const*>(args));
    const std::string why = std::string(args[0]) + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] ssize_t said = ::write(STDERR_FILENO, why.data(), why.size());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here: the group must exist before the parent may end it
  RecordCommandGroup(pid);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::close(input[0]);
  ::close(error_output[1]);
  ::fcntl(input[1], F_SETFL, O_NONBLOCK);
  ::fcntl(error_output[0], F_SETFL, O_NONBLOCK);
  return std::make_unique<CommandChannel>(pid, input[1], error_output[0], device, errors);
}

}  // namespace korva
