// A child between fork and exec: the one descriptor it is to keep reaches the program it runs
// as descriptor 3, whatever number and close-on-exec flag it had; no other survives.
#include "platform/devices/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace korva {
namespace {

// Runs sh -c script in a child that keeps a descriptor opened close-on-exec at the number at;
// the script's exit status.
int RunKeeping(int at, const char* script) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd != at) {
      ::dup3(fd, at, O_CLOEXEC);
      ::close(fd);
    }
    ::open("/dev/null", O_RDONLY);  // another descriptor, not to be kept
    ResetChildProcess(at);
    ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ChildProcessTest, TheKeptDescriptorIsThreeInTheProgramRun) {
  for (int at : {3, 7, 40}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(RunKeeping(at, "test -e /proc/self/fd/3 && ! test -e /proc/self/fd/4"), 0);
  }
}

}  // namespace
}  // namespace korva
