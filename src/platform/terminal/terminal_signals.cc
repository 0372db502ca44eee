#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/devices/command_groups.h"

namespace korva {
namespace {

// The longest leave and enter strings kept: room for the pad characters of slow lines (the way
// out holds three cursor addresses, each with up to 1,280 of them).
constexpr std::size_t kMaxBytes = 16384;

// What the handlers need, fixed before they are installed; they only read it.
struct SignalState {
  termios saved;
  termios raw;
  char leave[kMaxBytes];
  std::size_t leave_size;
  char enter[kMaxBytes];
  std::size_t enter_size;
  char hand_back[kMaxBytes];
  std::size_t hand_back_size;
  int pipe_read = -1;
  int pipe_write = -1;
  bool installed = false;
};
SignalState state;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[64];

void WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Sets the terminal's modes even from the background (a wrapper script's job may already have
// been given back to the shell): with SIGTTOU blocked the change is made instead of stopping us.
// On the way out the keys typed and not yet read are thrown away (flush_input), so that none
// meant for KORVA reaches the shell.
void SetModes(const termios& modes, bool flush_input = false) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &old);
  if (flush_input) ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Writes what the terminal takes at once and drops the rest: a terminal that has stopped reading
// (a frozen link) must not keep an ending process alive.
void WriteWithoutWaiting(const char* bytes, std::size_t size) {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return;
  if (!(flags & O_NONBLOCK)) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

void Interrupted(int) {}

// From here on a call that blocks is interrupted after a moment, so that nothing the terminal
// does can keep an ending process alive.
void LimitBlockingCalls() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = Interrupted;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
  itimerval limit;
  std::memset(&limit, 0, sizeof limit);
  limit.it_value.tv_usec = 200000;
  ::setitimer(ITIMER_REAL, &limit, nullptr);
}

void Notify(char what) {
  int saved_errno = errno;
  ssize_t ignored = ::write(state.pipe_write, &what, 1);
  (void)ignored;
  errno = saved_errno;
}

void OnEndingSignal(int sig) {
  EndCommandGroups();
  LimitBlockingCalls();
  WriteWithoutWaiting(state.leave, state.leave_size);
  SetModes(state.saved, true);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnSuspend(int) {
  int saved_errno = errno;
  WriteAll(state.leave, state.leave_size);
  SetModes(state.saved);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  ::raise(SIGTSTP);
  // Stopped here until continued.
  ::signal(SIGTSTP, OnSuspend);
  SetModes(state.raw);
  WriteAll(state.enter, state.enter_size);
  Notify('R');
  errno = saved_errno;
}

void OnResize(int) {
  Notify('W');
}
void OnContinue(int) {
  Notify('R');
}

// Installs a handler; the one it replaces is kept in previous when save is true.
void Handle(int sig, void (*handler)(int), int flags, bool save = true) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, save ? &previous[sig] : nullptr);
}

void CopyBytes(char* to, std::size_t& size, const std::string& from) {
  size = from.size() < kMaxBytes ? from.size() : kMaxBytes;
  std::memcpy(to, from.data(), size);
}

}  // namespace

void InstallTerminalSignals(const termios& saved, const termios& raw, const std::string& leave,
                            const std::string& enter, const std::string& hand_back) {
  if (state.pipe_read < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      state.pipe_read = fds[0];
      state.pipe_write = fds[1];
    }
  }
  state.saved = saved;
  state.raw = raw;
  CopyBytes(state.leave, state.leave_size, leave);
  CopyBytes(state.enter, state.enter_size, enter);
  CopyBytes(state.hand_back, state.hand_back_size, hand_back);
  for (int sig : kEndingSignals)
    Handle(sig, OnEndingSignal, SA_RESETHAND);
  Handle(SIGTSTP, OnSuspend, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  state.installed = true;
}

void SetTerminalLeave(const std::string& leave) {
  // No handler reads the bytes while they change.
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  CopyBytes(state.leave, state.leave_size, leave);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void RemoveTerminalSignals() {
  if (!state.installed) return;
  for (int sig : kEndingSignals)
    ::sigaction(sig, &previous[sig], nullptr);
  ::sigaction(SIGTSTP, &previous[SIGTSTP], nullptr);
  ::sigaction(SIGWINCH, &previous[SIGWINCH], nullptr);
  ::sigaction(SIGCONT, &previous[SIGCONT], nullptr);
  state.installed = false;
}

void IgnoreKeyboardSignals() {
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP})
    ::signal(sig, SIG_IGN);
}

void RestoreKeyboardSignals() {
  Handle(SIGINT, OnEndingSignal, SA_RESETHAND, false);
  Handle(SIGQUIT, OnEndingSignal, SA_RESETHAND, false);
  Handle(SIGTSTP, OnSuspend, SA_RESTART, false);
}

void EndBySignal(int sig) {
  EndCommandGroups();
  LimitBlockingCalls();
  WriteWithoutWaiting(state.hand_back, state.hand_back_size);
  SetModes(state.saved, true);
  ::signal(sig, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, sig);
  ::sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

int TerminalSignalPipe() {
  return state.pipe_read;
}

}  // namespace korva
