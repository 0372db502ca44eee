// The rc file that lets EXIT in any case leave the operator's shell.
#pragma once

#include <string>

namespace korva {

// The rc file's text: bash's own rc file first, then an alias for each capitalisation of exit.
std::string ShellRcText();

// The rc file, held by a descriptor that the shell inherits and read through its /proc name: it
// has no name in any directory, so no other user can swap it. -1 where the system cannot.
int OpenShellRc();

}  // namespace korva
