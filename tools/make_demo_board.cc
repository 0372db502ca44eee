// make_demo_board DIR [COUNT] [SEED]: a board directory with a USER.LOG of generated users.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/demo_users.h"

// Returns 2 for bad arguments and 1 when the directory or the file cannot be made.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: make_demo_board DIR [COUNT] [SEED]\n");
    return 2;
  }
  std::string dir = argv[1];
  // atoll gives 0 for text that is not a number, so such a COUNT makes an empty log.
  long long count = argc > 2 ? std::atoll(argv[2]) : 40;
  unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoll(argv[3])) : 1;
  if (count < 0) {
    std::fprintf(stderr, "make_demo_board: COUNT must not be negative\n");
    return 2;
  }
  // An existing DIR is accepted, and its USER.LOG is replaced. If DIR names a plain file, opening
  // the log below fails instead.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "make_demo_board: %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  std::string path = dir + "/USER.LOG";
  if (!korva::WriteDemoUserLog(path, count, seed)) {
    std::fprintf(stderr, "make_demo_board: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::printf("%s: %lld users\n", path.c_str(), count);
  return 0;
}
