// The process groups of the printer commands that run, so that a signal that ends KORVA ends
// them too: each command runs in a group of its own, which nothing else would end.
#pragma once

#include <sys/types.h>

namespace korva {

/// Notes the group of a command that has started; a full table leaves it out.
void RecordCommandGroup(pid_t group);
/// Leaves the group out of EndCommandGroups: its command is to finish with what it got (its
/// input ends as KORVA does).
void HandOverCommandGroup(pid_t group);
/// Forgets the group once its command has been reaped.
void ForgetCommandGroup(pid_t group);
/// Sends SIGTERM to every group noted but those handed over. Safe in a signal handler.
void EndCommandGroups();

/// For the run before the terminal is taken, and for the unattended listing, which has none:
/// SIGTERM, SIGHUP, SIGINT and SIGQUIT end the commands, then KORVA by the signal's default
/// action. A signal ignored when KORVA started stays ignored.
void EndCommandsOnEndingSignals();

}  // namespace korva
