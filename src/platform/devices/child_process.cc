#include "platform/devices/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace korva {
namespace {

// After an ending signal: how long the child has to end by it, and then by SIGHUP.
constexpr std::int64_t kEndByTheSignalMs = 500;
constexpr std::int64_t kEndByHangupMs = 2000;

std::int64_t NowMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SignalChild(pid_t child, int sig) {
  const pid_t group = ::getpgid(child);
  if (group > 0 && group != ::getpgrp()) ::kill(-group, sig);
  ::kill(child, sig);
}

// Makes group the terminal's foreground, also from the background.
void GiveTerminal(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &old);
  ::tcsetpgrp(STDIN_FILENO, group);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool IsEnding(int sig) {
  return sig == SIGTERM || sig == SIGHUP;
}

}  // namespace

void ResetChildProcess(int keep) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int first = 3;
  if (keep >= 0) {
    // dup2 gives a descriptor without close-on-exec; one that is 3 already keeps its flag.
    if (keep == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else if (::dup2(keep, 3) != 3) {
      ::close(3);
    }
    first = 4;
  }
  if (::close_range(static_cast<unsigned>(first), UINT_MAX, 0) != 0) {
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (limit > 0 ? limit : 1024); ++fd)
      ::close(fd);
  }
}

ChildWait::ChildWait() {
  sigemptyset(&taken_);
  for (int sig : {SIGCHLD, SIGTERM, SIGHUP})
    sigaddset(&taken_, sig);
  ::sigprocmask(SIG_BLOCK, &taken_, &previous_);
}

ChildWait::~ChildWait() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void ChildWait::InChild() {
  const bool foreground = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  ::setpgid(0, 0);
  if (foreground) GiveTerminal(::getpid());
}

int ChildWait::Wait(pid_t child) {
  // Done here as well as in the child, whichever comes first.
  ::setpgid(child, child);
  const pid_t serves = ::tcgetpgrp(STDIN_FILENO);
  const bool foreground = serves == ::getpgrp() || serves == child;
  if (foreground) GiveTerminal(child);
  int ending = 0;
  int escalation = 0;  // signals sent after the ending one: SIGHUP, then SIGKILL
  std::int64_t next_step_ms = 0;
  for (;;) {
    int status;
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    timespec limit{};
    timespec* timeout = nullptr;
    if (ending != 0 && escalation < 2) {
      const std::int64_t left = next_step_ms - NowMs();
      if (left <= 0) {
        SignalChild(child, escalation == 0 ? SIGHUP : SIGKILL);
        ++escalation;
        next_step_ms = NowMs() + kEndByHangupMs;
        continue;
      }
      limit.tv_sec = static_cast<time_t>(left / 1000);
      limit.tv_nsec = static_cast<long>(left % 1000) * 1000000;
      timeout = &limit;
    }
    const int sig = ::sigtimedwait(&taken_, nullptr, timeout);
    if (IsEnding(sig) && ending == 0) {
      ending = sig;
      SignalChild(child, sig);
      next_step_ms = NowMs() + kEndByTheSignalMs;
    }
  }
  if (foreground) GiveTerminal(::getpgrp());
  // An ending signal that came as the child ended is taken here too, not left to end the process
  // before the caller has cleaned up.
  const timespec now{};
  for (int sig; (sig = ::sigtimedwait(&taken_, nullptr, &now)) > 0;) {
    if (IsEnding(sig) && ending == 0) ending = sig;
  }
  return ending;
}

}  // namespace korva
