// peak_memory DIR PROGRAM [ARGS...]: runs the program in DIR with its standard output on
// /dev/null and prints the most memory it held (resident, in KiB). A small program of its own,
// so that what the kernel counts for the child before its exec is this one's few pages, not a
// large caller's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3 || ::chdir(argv[1]) != 0) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (::posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) return 2;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 2;
  std::printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
