// Which symbolic links are followed, judged from the account that runs KORVA (nobody here) and
// who made the link and its directory.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/trusted_link.h"

namespace korva {
namespace {

// The account the child process switches to before it asks, so it plays the runner in the table of
// cases.
constexpr uid_t kNobody = 65534;
constexpr uid_t kOther = 1;  // an account that is neither the runner nor root

TEST(TrustedLinkTest, ALinkIsFollowedWhenOnlyTheRunnerOrRootCouldHaveMadeIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "the accounts of the links need root";
  std::string base = (std::filesystem::temp_directory_path() / "korva-link-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  // mkdtemp makes the directory with mode 0700, which would keep the child, no longer root, from
  // reaching the links and the target.
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  const std::string target = base + "/target";
  std::ofstream(target) << "x";
  struct Case {
    const char* name;
    uid_t directory_owner;
    mode_t directory_mode;
    uid_t link_owner;
    bool dangling;
    bool followed;
  };
  const Case cases[] = {
      {"the runner's link in a world-writable directory", 0, 01777, kNobody, false, true},
      {"root's link in a world-writable directory", 0, 01777, 0, false, true},
      {"another's link in a world-writable directory", 0, 01777, kOther, false, false},
      {"another's link in a group-writable directory", kNobody, 0775, kOther, false, false},
      {"another's link in the runner's own directory", kNobody, 0755, kOther, false, true},
      {"another's link in root's own directory", 0, 0755, kOther, false, true},
      {"another's link in a directory only that account writes", kOther, 0755, kOther, false,
       false},
      {"the runner's link to nothing", kNobody, 0755, kNobody, true, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = base + "/d" + std::to_string(i++);
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string link = dir + "/Node.Log";
    ASSERT_EQ(::symlink(c.dangling ? (base + "/none").c_str() : target.c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself; chown would go through it to the target, or
    // fail on the dangling one.
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(::chown(dir.c_str(), c.directory_owner, c.directory_owner), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.directory_mode), 0);
    // A process that gives up root this way cannot take it back, so each case asks in a child, and
    // the parent stays root for the next case and the clean-up.
    const pid_t child = ::fork();
    if (child == 0) {
      // The group goes first, since after setuid the process may no longer change it. The status
      // is 0 for the target, 1 for the link's own path, 2 for any other path and 3 for a failed
      // switch, so neither 2 nor 3 can pass for an expected answer.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
      ::_exit(FollowTrustedLink(link) == target ? 0 : FollowTrustedLink(link) == link ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1);
  }
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace korva
