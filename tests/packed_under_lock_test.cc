// A packer that does it the safe way: it locks all of USER.LOG, writes the packed copy, renames it
// over the log and only then lets go. Every change that waited for its lock lands on its user in
// the new log or is refused, and Node.Log says only what happened.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "data/user_log.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::RunUntilDone;
using testing::ScratchBoard;

// A process that holds a lock on the whole log (F_SETLKW) from its start; told to go on, it writes
// packed to a new file, renames that over the log and ends, which lets the lock go.
class Packer {
 public:
  Packer(const std::string& dir, const std::vector<std::uint8_t>& packed) {
    int locked[2];
    EXPECT_EQ(::pipe(locked), 0);
    EXPECT_EQ(::pipe(go_), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string log = dir + "/USER.LOG", fresh = dir + "/USER.NEW";
      int fd = ::open(log.c_str(), O_RDWR);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      char byte = 'l';
      bool ok = ::fcntl(fd, F_SETLKW, &whole) == 0 && ::write(locked[1], &byte, 1) == 1 &&
                ::read(go_[0], &byte, 1) == 1;
      int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ok = ok && out >= 0 &&
           ::write(out, packed.data(), packed.size()) == static_cast<ssize_t>(packed.size()) &&
           ::fsync(out) == 0 && ::rename(fresh.c_str(), log.c_str()) == 0;
      ::_exit(ok ? 0 : 1);
    }
    char byte = 0;
    EXPECT_EQ(::read(locked[0], &byte, 1), 1);
    ::close(locked[0]);
    ::close(locked[1]);
  }
  ~Packer() { EXPECT_TRUE(Finish()); }
  // Lets the packer rename and end.
  void Go() {
    if (!going_) {
      EXPECT_EQ(::write(go_[1], "g", 1), 1);
    }
    going_ = true;
  }
  // True when the packer did its work.
  bool Finish() {
    if (pid_ <= 0) return done_;
    Go();
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = 0;
    ::close(go_[0]);
    ::close(go_[1]);
    done_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return done_;
  }
  bool going() const { return going_; }

 private:
  pid_t pid_ = 0;
  int go_[2] = {-1, -1};
  bool going_ = false;
  bool done_ = false;
};

UserRecord Tagged(UserRecord r) {
  r.SetDeletionFlag(-1);
  return r;
}

class PackedUnderLockTest : public ::testing::Test {
 protected:
  PackedUnderLockTest() { ::setenv("KORVA_DEVICE_TIMEOUT", "20", 1); }
  ~PackedUnderLockTest() override { ::unsetenv("KORVA_DEVICE_TIMEOUT"); }
  ScratchBoard board_;
};

TEST_F(PackedUnderLockTest, AChangeThatWaitedIsWrittenToTheNewLogOrRefused) {
  UserRecord sysop = MakeUser("SYSOP", "ONE", 1440, 999);
  const UserRecord ann = Tagged(MakeUser("ANN", "LEE")), bob = MakeUser("BOB", "RAY"),
                   cy = Tagged(MakeUser("CY", "DOE"));
  UserRecord stamped = sysop;
  stamped.SetLogVersion(2);
  // ANN is packed out: BOB becomes record 2 and CY record 3.
  const std::vector<std::uint8_t> packed = RecordBytes({stamped, bob, cy});
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;       // up to the step that waits for the packer's lock
    std::vector<KeyCode> after;      // once it has waited
    const char* refusal;             // what the " Not Saved " box says; nullptr: none
    std::vector<std::string> lines;  // what Node.Log says of the run
    bool added;                      // a user added at the end of the new log
  };
  const Case cases[] = {
      {"Del on BOB, record 3 of the old log",
       {'x', kKeyPgUp, kKeyPgUp, kKeyDel, 'y', kKeyEnter},
       {},
       " Another program changed this User ",
       {},
       false},
      {"an edit of BOB's last name",
       {'x', kKeyPgUp, kKeyPgUp, 'e', 'x', kKeyEnter, 'Z', kKeyEnter},
       {},
       " Another program changed this User ",
       {},
       false},
      {"a tag run",
       {'x', kKeyTab, '2', '0', kKeyEnter, 'y', kKeyEnter},
       {},
       " Another program replaced USER.LOG ",
       {"Tagged 0 Users for DELETION"},
       false},
      {"an untag run",
       {'x', kKeyShiftTab, 'y', kKeyEnter},
       {},
       " Another program replaced USER.LOG ",
       {"UnTagged 0 Users marked for DELETION"},
       false},
      {"an add",
       {'x', '+', 'N', 'E', 'W', kKeyEnter},
       {kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter},
       nullptr,
       {"Added New User # 4 - NEW"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.WriteUserLog({sysop, ann, bob, cy});
    board_.WriteFile("Node.Log", {});
    Packer packer(board_.path(), packed);
    VirtualPlatform p(board_.path());
    for (KeyCode key : c.keys)
      p.Keys({key});
    // A pause stands between the keys of the step and the rest: the wait takes no key past it.
    p.Pause(1);
    for (KeyCode key : c.after)
      p.Keys({key});
    for (int i = 0; i < 3; ++i) {
      p.Pause(1000);
      p.Keys({'x'});
    }
    std::string refusal;
    p.OnPresent([&](const ScreenBuffer& screen) {
      if (screen.RowText(11).find("Another program is using USER.LOG") != std::string::npos) {
        packer.Go();
      }
      if (screen.RowText(10).find("Not Saved") != std::string::npos) {
        refusal = screen.RowText(11).substr(23, 35);
      }
    });
    std::optional<RunResult> ended = RunUntilDone(p, {"/NB"});
    ASSERT_FALSE(ended.has_value()) << ended->message;
    EXPECT_TRUE(packer.going()) << "the step did not wait for the lock";
    ASSERT_TRUE(packer.Finish());
    EXPECT_EQ(refusal, c.refusal ? c.refusal : "");
    std::vector<std::uint8_t> now = board_.ReadFile("USER.LOG");
    if (c.added) {
      ASSERT_EQ(now.size(), packed.size() + 200);
      UserRecord added;
      std::copy_n(now.begin() + packed.size(), 200, added.bytes().begin());
      EXPECT_EQ(added.FirstName().substr(0, 4), "NEW\r");
      now.resize(packed.size());
    }
    EXPECT_EQ(now, packed);
    EXPECT_EQ(board_.ChangeLines(), c.lines);
  }
}

}  // namespace
}  // namespace korva
