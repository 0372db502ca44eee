#include "platform/devices/command_groups.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace korva {
namespace {

// Room for every device at once and more; a slot of 0 is free.
constexpr int kSlots = 16;
std::atomic<pid_t> groups[kSlots];
std::atomic<bool> handed_over[kSlots];  // the group's command is left to finish
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from signal handlers");

void OnEndingSignal(int sig) {
  const int saved_errno = errno;
  EndCommandGroups();
  // The handler was reset on entry; the signal, blocked until the handler returns, then ends
  // the process by its default action.
  ::raise(sig);
  errno = saved_errno;
}

}  // namespace

void RecordCommandGroup(pid_t group) {
  if (group <= 0) return;
  for (int i = 0; i < kSlots; ++i) {
    pid_t free = 0;
    handed_over[i] = false;
    if (groups[i].compare_exchange_strong(free, group)) return;
  }
}

void HandOverCommandGroup(pid_t group) {
  if (group <= 0) return;
  for (int i = 0; i < kSlots; ++i) {
    if (groups[i].load() == group) handed_over[i] = true;
  }
}

void ForgetCommandGroup(pid_t group) {
  if (group <= 0) return;
  for (std::atomic<pid_t>& slot : groups) {
    pid_t noted = group;
    if (slot.compare_exchange_strong(noted, 0)) return;
  }
}

void EndCommandGroups() {
  const int saved_errno = errno;
  for (int i = 0; i < kSlots; ++i) {
    const pid_t group = groups[i].load();
    if (group <= 0 || handed_over[i]) continue;
    ::kill(-group, SIGTERM);
    ::kill(group, SIGTERM);  // the command itself, should its group not have been made
  }
  errno = saved_errno;
}

void EndCommandsOnEndingSignals() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction now;
    if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace korva
