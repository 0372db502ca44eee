/*
 * Clears what a forked child would otherwise carry through exec: ignored signals, the blocked mask
 * and open descriptors.
 */
#include "platform/child_process.h"

#include <signal.h>
#include <unistd.h>

#include <climits>

namespace korva {

void ResetChildProcess() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::close_range(3, UINT_MAX, 0) != 0) {
    // sysconf gives -1 when it has no limit to tell; 1024 then bounds the loop.
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (limit > 0 ? limit : 1024); ++fd)
      ::close(fd);
  }
}

}  // namespace korva
