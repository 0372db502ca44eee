/*
 * Guards a print job from a forked process that reads messages from a pipe. Start must come first;
 * Watch then names the job, and KeepCopies makes later Copy calls pass their bytes along. Release
 * and Cancel send a last message that says how to finish. End of file without one means KORVA is
 * gone: the watchdog then cancels the job and, if it keeps copies, queues them as a new job.
 */
#include "platform/devices/job_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/devices/child_process.h"
#include "platform/devices/cups_library.h"
#include "platform/devices/device_wait.h"
#include "platform/devices/print_server.h"

namespace korva {
namespace {

// How long the watchdog may take to cancel and to queue the copy, and its last resort.
constexpr std::int64_t kServerLimitMs = 10000;
constexpr unsigned kLastResortSeconds = 60;

// A message on the pipe: its type, four bytes of length, the payload.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // End of file also fails partway through a message, so a message that KORVA's end cut short is
    // dropped whole.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct Job {
  int id = 0;
  std::string destination, format, title;
};

void CancelJob(const Job& job) {
  PrintServer server(nullptr);
  // Id 0 stands for a job not yet made, as when the bytes are still held; there is nothing to
  // cancel then.
  if (job.id <= 0 || !server.Connect(kServerLimitMs)) return;
  server.Arm(kServerLimitMs);
  Cups().cupsCancelJob2(server.http(), job.destination.c_str(), job.id, 0);
}

// Queues the bytes as a job of their own.
void QueueCopy(const Job& job, const std::string& bytes) {
  PrintServer server(nullptr);
  if (bytes.empty() || !server.Connect(kServerLimitMs)) return;
  server.Arm(kServerLimitMs);
  const int id =
      Cups().cupsCreateJob(server.http(), job.destination.c_str(), job.title.c_str(), 0, nullptr);
  if (id <= 0) return;
  if (Cups().cupsStartDocument(server.http(), job.destination.c_str(), id, job.title.c_str(),
                               job.format.c_str(), 1) != HTTP_STATUS_CONTINUE ||
      Cups().cupsWriteRequestData(server.http(), bytes.data(), bytes.size()) !=
          HTTP_STATUS_CONTINUE ||
      Cups().cupsFinishDocument(server.http(), job.destination.c_str()) >
          IPP_STATUS_OK_EVENTS_COMPLETE) {
    // A copy that went over only in part must not stay in the queue. This connection is dropped
    // first, as CancelJob opens its own.
    server.Disconnect();
    CancelJob({id, job.destination, job.format, job.title});
  }
}

[[noreturn]] void RunWatchdog(int input) {
  Job job;
  std::string copy;
  bool keep = false;
  for (;;) {
    char head[5];
    if (!ReadAll(input, head, sizeof head)) break;  // KORVA has ended
    std::uint32_t size;
    std::memcpy(&size, head + 1, sizeof size);
    std::string payload(size, '\0');
    if (!ReadAll(input, payload.data(), size)) break;
    switch (head[0]) {
      case 'J': {
        // The fields are split at NUL bytes: "12", destination, format, title. The title comes
        // last and takes the rest. A second such message replaces the first, which is how held
        // output gets its real id once its job is made.
        const std::size_t a = payload.find('\0'), b = payload.find('\0', a + 1),
                          c = payload.find('\0', b + 1);
        if (c == std::string::npos) ::_exit(1);
        job.id = std::atoi(payload.c_str());
        job.destination = payload.substr(a + 1, b - a - 1);
        job.format = payload.substr(b + 1, c - b - 1);
        job.title = payload.substr(c + 1);
        break;
      }
      case 'K':
        keep = true;
        break;
      case 'B':
        // Bytes are gathered only after 'K', and stay in this process's memory until it ends.
        if (keep) copy += payload;
        break;
      case 'R':
        ::_exit(0);
      case 'C':
        ::alarm(kLastResortSeconds);
        CancelJob(job);
        ::_exit(0);
    }
  }
  ::alarm(kLastResortSeconds);  // the server's waits are bound; this is the last resort
  // The cancel comes before the copy, so that a half-sent job and its replacement do not both
  // print.
  CancelJob(job);
  if (keep) QueueCopy(job, copy);
  ::_exit(0);
}

}  // namespace

bool JobWatchdog::Start() {
  int fds[2];
  // Close-on-exec keeps the write end out of commands started later. One of them holding it would
  // delay the end of file that tells the watchdog KORVA has ended.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::setpgid(0, 0);  // out of reach of the terminal's signals and of KORVA's group
    // RunWatchdog(3) below relies on the pipe's read end being on descriptor 3 after this call.
    // The write end must not stay open in this process either, or its own copy would hold back the
    // end of file.
    ResetChildProcess(fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3 && null >= 0; ++fd)
      ::dup2(null, fd);
    // Descriptors 0 to 2 now lead to /dev/null; the extra one is closed unless it is itself one of
    // these.
    if (null > 3) ::close(null);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
      ::signal(sig, SIG_IGN);
    RunWatchdog(3);
  }
  ::close(fds[0]);
  pid_ = pid;
  pipe_ = fds[1];
  return true;
}

void JobWatchdog::Send(char type, std::string_view payload) {
  // After a failed write the pipe is closed and set to -1, so later messages are dropped silently
  // and printing goes on unwatched.
  if (pipe_ < 0) return;
  char head[5];
  head[0] = type;
  const auto size = static_cast<std::uint32_t>(payload.size());
  // The length goes in the machine's own byte order, as both ends are the same program on the same
  // machine.
  std::memcpy(head + 1, &size, sizeof size);
  if (!WriteAll(pipe_, head, sizeof head) || !WriteAll(pipe_, payload.data(), payload.size())) {
    ::close(std::exchange(pipe_, -1));
  }
}

void JobWatchdog::Watch(int job_id, const std::string& destination, const std::string& format,
                        const std::string& title) {
  std::string payload = std::to_string(job_id);
  // A NUL goes before each part, so job 12 begins "12", NUL, destination.
  for (const std::string* part : {&destination, &format, &title})
    payload += '\0' + *part;
  Send('J', payload);
}

void JobWatchdog::KeepCopies() {
  keep_copies_ = true;
  Send('K', {});
}

void JobWatchdog::Copy(std::string_view bytes) {
  if (keep_copies_) Send('B', bytes);
}

void JobWatchdog::Release() {
  End('R', 1000);
}

void JobWatchdog::Cancel(std::int64_t limit_ms) {
  End('C', limit_ms);
}

void JobWatchdog::End(char type, std::int64_t limit_ms) {
  // Does nothing before Start or after an earlier end, so the destructor's Cancel is harmless
  // after Release.
  if (pid_ <= 0) return;
  Send(type, {});
  // Closed only after the last message is sent; the other way round, a finished job would look
  // like KORVA's death and be cancelled.
  if (pipe_ >= 0) ::close(std::exchange(pipe_, -1));
  // Reaped when it is done, within the limit; else left to finish on its own.
  const std::int64_t deadline = DeviceClockMs() + limit_ms;
  int status = 0;
  // WNOHANG lets the limit hold: the child is looked for every 5 ms, and with a limit of 0 just
  // once.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (DeviceClockMs() >= deadline) break;
    ::poll(nullptr, 0, 5);
  }
  pid_ = -1;
}

}  // namespace korva
