// The state every program KORVA starts begins with, and the wait for it to end.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace korva {

/// In a child between fork and exec: every signal back to its default action, none blocked, and
/// no descriptor open but 0, 1 and 2, and keep (if not -1) as descriptor 3. Safe to call after
/// fork.
void ResetChildProcess(int keep = -1);

// A child that has the terminal, as a shell runs a job: in a process group of its own that the
// terminal serves while it runs. Made before the fork: from then on until it is gone, SIGTERM
// and SIGHUP are not acted on at once but taken by Wait.
class ChildWait {
 public:
  ChildWait();
  ~ChildWait();
  ChildWait(const ChildWait&) = delete;
  ChildWait& operator=(const ChildWait&) = delete;

  /// In the child after fork, before ResetChildProcess: its own process group, and the terminal
  /// given to it.
  static void InChild();

  /// Waits until the child has ended, then takes the terminal back. SIGTERM or SIGHUP meanwhile
  /// is passed on to the child's process group; a group still running a moment later gets
  /// SIGHUP, the hangup that an interactive shell ends on and passes to its jobs, and one still
  /// running after that SIGKILL. Returns the first such signal, by which the caller is to end
  /// once it has cleaned up, or 0.
  int Wait(pid_t child);

 private:
  sigset_t taken_;
  sigset_t previous_;
};

}  // namespace korva
