/*
 * Opens a device for output, either as a file or as a command fed through a pipe. The environment
 * variable KORVA_ plus the device name decides: a value that begins with "|" is a shell command,
 * another value is a path, and an unset or empty one falls back to lp for LPT names or to a serial
 * port. Both channels report failures to the ErrorSink they are given. A command's exit status is
 * reported only by Close; the destructor waits for the command but drops its status.
 */
#include "platform/host_devices.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/child_process.h"

namespace korva {
namespace {

// Error numbers of device failures.
constexpr int kDeviceFault = 25;
constexpr int kDeviceUnavailable = 68;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class FileChannel : public DeviceChannel {
 public:
  FileChannel(int fd, std::string device, ErrorSink& errors)
      : fd_(fd), device_(std::move(device)), errors_(errors) {}
  ~FileChannel() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(std::string_view bytes) override {
    if (fd_ >= 0 && !WriteAll(fd_, bytes)) Fail();
  }
  void Close() override {
    // fd_ is given up before the result is known, so the descriptor is not closed twice; a close
    // can still deliver the error of an earlier write.
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) Fail();
  }

 private:
  void Fail() {
    int error = errno;
    errors_.Report(DosErrorFromErrno(error, true), device_ + ": " + std::strerror(error));
  }
  int fd_;
  std::string device_;
  ErrorSink& errors_;
};

// A command that takes the bytes on its standard input; its own output is dropped so that it
// cannot write over the screen.
class CommandChannel : public DeviceChannel {
 public:
  CommandChannel(pid_t pid, int fd, std::string device, ErrorSink& errors)
      : pid_(pid), fd_(fd), device_(std::move(device)), errors_(errors) {}
  ~CommandChannel() override { Finish(); }
  void Write(std::string_view bytes) override {
    if (fd_ < 0 || failed_) return;
    if (!WriteAll(fd_, bytes)) {
      // One report is enough: later writes are dropped, and Close stays silent about the exit
      // status.
      failed_ = true;
      int error = errno;
      errors_.Report(DosErrorFromErrno(error, true), device_ + ": " + std::strerror(error));
    }
  }
  void Close() override {
    int status = Finish();
    if (failed_ || status == 0) return;
    // 127 is what the child exits with when execvp fails, and what a shell returns for a command
    // it cannot find, so it counts as unavailable rather than as a fault.
    errors_.Report(status == 127 ? kDeviceUnavailable : kDeviceFault,
                   device_ + ": the command ended with status " + std::to_string(status));
  }

 private:
  // Closes the pipe and waits for the command; its exit status, or -1.
  int Finish() {
    // The pipe is closed before the wait, because a command that reads to the end of its input
    // would otherwise never finish.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgotten once reaped, so that the destructor after Close does not wait for a pid that may
    // belong to another process.
    pid_ = -1;
    // Death by a signal is given as a shell gives it: signal 9 becomes 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t pid_;
  int fd_;
  std::string device_;
  ErrorSink& errors_;
  bool failed_ = false;
};

std::unique_ptr<DeviceChannel> StartCommand(const std::string& device,
                                            const std::vector<std::string>& argv,
                                            ErrorSink& errors) {
  int fds[2];
  // Both ends close at exec, while the dup2 copy on standard input stays open. If the command
  // inherited the write end, it would never see the end of its own input.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    errors.Report(kDeviceUnavailable, device + ": " + std::strerror(errno));
    return nullptr;
  }
  // Built before the fork, so that the child need not allocate memory; the pointers borrow the
  // strings of argv.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    errors.Report(kDeviceUnavailable, device + ": " + std::strerror(errno));
    return nullptr;
  }
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(fds[0], STDIN_FILENO);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ResetChildProcess();
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  return std::make_unique<CommandChannel>(pid, fds[1], device, errors);
}

}  // namespace

std::unique_ptr<DeviceChannel> OpenHostDevice(const std::string& device, ErrorSink& errors) {
  const char* setting = std::getenv(("KORVA_" + device).c_str());
  std::string target = setting ? setting : "";
  if (target.empty()) {
    if (device.rfind("LPT", 0) == 0) return StartCommand(device, {"lp", "-s"}, errors);
    target = device == "COM1" ? "/dev/ttyS0" : "/dev/ttyS1";
  }
  // "|cat >out" runs "cat >out" through the shell.
  if (target[0] == '|') return StartCommand(device, {"/bin/sh", "-c", target.substr(1)}, errors);
  // O_NOCTTY keeps a serial line from becoming the program's controlling terminal.
  int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    int error = errno;
    errors.Report(kDeviceUnavailable, device + " (" + target + "): " + std::strerror(error));
    return nullptr;
  }
  return std::make_unique<FileChannel>(fd, device, errors);
}

}  // namespace korva
