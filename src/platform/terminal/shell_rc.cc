/*
 * Writes a shell start-up text into an anonymous in-memory file and then seals it, in that order
 * because a sealed file refuses writes; the caller owns the returned descriptor.
 */
#include "platform/terminal/shell_rc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace korva {

std::string ShellRcText() {
  std::string rc = "[ -n \"$BASH_VERSION\" ] && [ -f \"$HOME/.bashrc\" ] && . \"$HOME/.bashrc\"\n";
  // Bit i of mask capitalises letter i, so 5 gives ExIt. Mask 0, plain exit, needs no alias.
  for (int mask = 1; mask < 16; ++mask) {
    std::string word = "exit";
    for (int i = 0; i < 4; ++i) {
      if (mask & (1 << i)) word[i] = static_cast<char>(word[i] - 'a' + 'A');
    }
    rc += "alias " + word + "=exit\n";
  }
  return rc;
}

int OpenShellRc() {
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  const int fd = ::memfd_create("korva-shell-rc", MFD_ALLOW_SEALING | MFD_CLOEXEC);
  if (fd < 0) return -1;
  const std::string rc = ShellRcText();
  if (::write(fd, rc.data(), rc.size()) != static_cast<ssize_t>(rc.size()) ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace korva
