// A board directory that others can write: links and other users' files at the names KORVA
// writes, a disk that fills up in the middle of a write, and a lock that another program holds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/user_log.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::HostFileText;
using testing::LstatOf;
using testing::MakeUser;
using testing::RecordBytes;
using testing::RunUntilDone;

class SharedDirectoryTest : public ::testing::Test {
 protected:
  SharedDirectoryTest() : outside_(board_.path() + "-outside") {
    std::filesystem::create_directories(outside_);
    board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), MakeUser("ANN", "LEE")});
  }
  ~SharedDirectoryTest() override { std::filesystem::remove_all(outside_); }

  std::string Path(const std::string& name) const { return board_.path() + "/" + name; }
  // A file of the sysop's outside the board, with its text.
  std::string Precious() const {
    const std::string path = outside_ + "/bashrc";
    std::ofstream(path) << "alias ll='ls -l'\n";
    ::chmod(path.c_str(), 0644);
    return path;
  }

  testing::ScratchBoard board_;
  const std::string outside_;
};

TEST_F(SharedDirectoryTest, AListingTakesThePlaceOfASecondNameOrAnotherUsersFile) {
  enum class At { kHardLink, kForeignFile };
  for (At at : {At::kHardLink, At::kForeignFile}) {
    SCOPED_TRACE(static_cast<int>(at));
    std::filesystem::remove(Path("KORVA.LOG"));
    std::filesystem::remove(Path("KORVALOG.SOL"));
    const std::string precious = Precious();
    if (at == At::kHardLink) {
      ASSERT_EQ(::link(precious.c_str(), Path("KORVA.LOG").c_str()), 0);
    } else {
      std::ofstream(Path("KORVA.LOG")) << "someone else's\n";
      ::chmod(Path("KORVA.LOG").c_str(), 0666);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(Path("KORVA.LOG").c_str(), 65534, 65534), 0);
      }
    }
    VirtualPlatform p(board_.path());
    ASSERT_TRUE(RunUntilDone(p, {"/FILE"}).has_value());
    EXPECT_EQ(HostFileText(precious), "alias ll='ls -l'\n");
    EXPECT_EQ(LstatOf(precious).st_mode & 07777, 0644u);
    const struct stat listing = LstatOf(Path("KORVA.LOG"));
    EXPECT_TRUE(S_ISREG(listing.st_mode));
    // The mode of a file of ours (the sysop's own file under a second name); someone else's
    // file says nothing of who may read the listing.
    EXPECT_EQ(listing.st_mode & 07777, at == At::kHardLink ? 0644u : 0600u);
    EXPECT_EQ(listing.st_uid, ::geteuid());
    EXPECT_EQ(listing.st_nlink, 1u);
    EXPECT_NE(HostFileText(Path("KORVA.LOG")).find("User Name: ANN LEE"), std::string::npos);
    // What a second name leads to is never copied where the board's users may read it.
    if (at == At::kHardLink) {
      EXPECT_FALSE(std::filesystem::exists(Path("KORVALOG.SOL")));
    }
    std::filesystem::remove(precious);
  }
}

TEST_F(SharedDirectoryTest, WhereNoNewFileCanBeMadeAWritableListingIsWrittenInPlace) {
  // A board directory the sysop may not write, with a KORVA.LOG the sysop may: the listing goes
  // into it as before, and through the sysop's own link into the file it leads to. Not when the
  // disk is full.
  struct Case {
    int error;
    bool link;
    bool in_place;
  };
  const Case cases[] = {
      {EACCES, false, true}, {EPERM, false, true}, {ENOSPC, false, false}, {EACCES, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    SCOPED_TRACE(c.link ? "a link at KORVA.LOG" : "a file at KORVA.LOG");
    std::filesystem::remove(Path("KORVA.LOG"));
    const std::string precious = Precious();
    if (c.link) {
      ASSERT_EQ(::symlink(precious.c_str(), Path("KORVA.LOG").c_str()), 0);
    } else {
      board_.WriteFile("KORVA.LOG", {'o', 'l', 'd'});
    }
    const ino_t inode = LstatOf(Path("KORVA.LOG")).st_ino;
    VirtualPlatform p(board_.path());
    // No file can be made in the directory: neither the listing nor the copy of the old one.
    p.SetFaultHook([&](const char* operation, const std::string& name) {
      const std::string op = operation;
      return (op == "create" && name == "KORVA.LOG") || op == "temporary" ? c.error : 0;
    });
    std::optional<RunResult> result = RunUntilDone(p, {"/FILE"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status == 0, c.in_place) << result->message;
    EXPECT_EQ(LstatOf(Path("KORVA.LOG")).st_ino, inode);
    if (c.in_place) {
      EXPECT_NE(HostFileText(Path("KORVA.LOG")).find("User Name: ANN LEE"), std::string::npos);
    } else {
      EXPECT_EQ(HostFileText(Path("KORVA.LOG")), "old");
    }
    if (!c.link) {
      EXPECT_EQ(HostFileText(precious), "alias ll='ls -l'\n");
    }
    std::filesystem::remove(precious);
  }
}

TEST_F(SharedDirectoryTest, NodeLogIsNeverReachedThroughASecondName) {
  const std::string precious = Precious();
  ASSERT_EQ(::link(precious.c_str(), Path("Node.Log").c_str()), 0);
  VirtualPlatform p(board_.path());
  p.Keys({'x'});
  std::optional<RunResult> result = RunUntilDone(p);
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->status, 0);
  EXPECT_NE(result->message.find("Node.Log"), std::string::npos) << result->message;
  EXPECT_EQ(HostFileText(precious), "alias ll='ls -l'\n");
}

// Symbolic links at Node.Log and KORVA.LOG, made by the running user (root here) or by another
// account, in a directory only its owner can write or in one that anyone can: followed only when
// nobody but the sysop could have put the link there.
TEST_F(SharedDirectoryTest, ALinkIsFollowedOnlyWhenNobodyElseCouldHaveMadeIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another account need root";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kGroup = 65534;
  struct Case {
    const char* name;
    mode_t directory;  // the board directory's mode
    uid_t link_owner;
    uid_t target_owner;  // of the file the link leads to
    bool followed;
  };
  const Case cases[] = {
      {"private directory, link of the running user", 0755, 0, 0, true},
      {"private directory, link of another account", 0755, kNobody, 0, true},
      {"world-writable directory, link of the running user", 01777, 0, 0, true},
      {"world-writable directory, link of the running user to another account's file", 01777, 0,
       kNobody, true},
      {"world-writable directory, link of another account", 01777, kNobody, 0, false},
  };
  const std::string line(80, 'b');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(board_.path().c_str(), c.directory), 0);
    // Node.Log: the board's activity log kept on another disk.
    const std::string node = outside_ + "/node.log";
    std::ofstream(node) << line;
    ::chmod(node.c_str(), 0644);
    std::filesystem::remove(Path("Node.Log"));
    ASSERT_EQ(::symlink(node.c_str(), Path("Node.Log").c_str()), 0);
    ASSERT_EQ(::lchown(Path("Node.Log").c_str(), c.link_owner, c.link_owner), 0);
    {
      VirtualPlatform p(board_.path());
      p.Keys({'x'});
      std::optional<RunResult> result = RunUntilDone(p, {"/NB"});
      EXPECT_EQ(result.has_value(), !c.followed) << (result ? result->message : "");
      if (c.followed) {
        EXPECT_EQ(HostFileText(node).substr(0, 80), line);
        EXPECT_NE(HostFileText(node).find("KORVA Version 1.81"), std::string::npos);
      } else {
        EXPECT_NE(result->message.find("Node.Log"), std::string::npos) << result->message;
        EXPECT_EQ(HostFileText(node), line);
      }
      EXPECT_TRUE(S_ISLNK(LstatOf(Path("Node.Log")).st_mode));
    }
    std::filesystem::remove(Path("Node.Log"));

    // KORVA.LOG: a listing that the board's users read, in a group of theirs.
    const std::string listing = outside_ + "/listing.txt";
    std::ofstream(listing) << "old listing";
    ASSERT_EQ(::chown(listing.c_str(), c.target_owner, kGroup), 0);
    ASSERT_EQ(::chmod(listing.c_str(), 0640), 0);
    std::filesystem::remove(Path("KORVA.LOG"));
    std::filesystem::remove(Path("KORVALOG.SOL"));
    ASSERT_EQ(::symlink(listing.c_str(), Path("KORVA.LOG").c_str()), 0);
    ASSERT_EQ(::lchown(Path("KORVA.LOG").c_str(), c.link_owner, c.link_owner), 0);
    {
      VirtualPlatform p(board_.path());
      std::optional<RunResult> result = RunUntilDone(p, {"/FILE"});
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->status, 0) << result->message;
      const struct stat at_name = LstatOf(Path("KORVA.LOG"));
      const std::string written = c.followed ? listing : Path("KORVA.LOG");
      EXPECT_NE(HostFileText(written).find("User Name: ANN LEE"), std::string::npos);
      if (c.followed) {
        EXPECT_TRUE(S_ISLNK(at_name.st_mode));
        EXPECT_EQ(LstatOf(listing).st_mode & 07777, 0640u);
        EXPECT_EQ(LstatOf(listing).st_gid, kGroup);
        EXPECT_EQ(HostFileText(Path("KORVALOG.SOL")), "old listing");
      } else {
        EXPECT_TRUE(S_ISREG(at_name.st_mode));
        EXPECT_EQ(at_name.st_mode & 07777, 0600u);
        EXPECT_EQ(HostFileText(listing), "old listing");
        EXPECT_FALSE(std::filesystem::exists(Path("KORVALOG.SOL")));
      }
    }
  }
  ASSERT_EQ(::chmod(board_.path().c_str(), 0700), 0);
}

TEST_F(SharedDirectoryTest, NodeLogIsMadeReadableByAllAndWritableByItsOwnerOnly) {
  const mode_t old = ::umask(0);
  VirtualPlatform p(board_.path());
  p.Keys({'x'});
  RunUntilDone(p);
  ::umask(old);
  EXPECT_EQ(LstatOf(Path("Node.Log")).st_mode & 07777, 0644u);
}

TEST_F(SharedDirectoryTest, APartialLastLineIsWrittenOverAndWholeLinesAreKept) {
  const std::vector<std::uint8_t> line(80, 'a');
  std::vector<std::uint8_t> node(110, 'b');  // a line, then one cut short by another program
  std::copy(line.begin(), line.end(), node.begin());
  board_.WriteFile("Node.Log", node);
  VirtualPlatform p(board_.path());
  p.Keys({'x'});
  RunUntilDone(p);
  const std::vector<std::uint8_t> after = board_.ReadFile("Node.Log");
  ASSERT_EQ(after.size() % 80, 0u);
  EXPECT_TRUE(std::equal(line.begin(), line.end(), after.begin()));
  EXPECT_EQ(after[80], ' ') << "the first line of the start is the empty line";
}

// Writes that cross a file size limit fail part way, as on a disk that fills up.
class FullDiskTest : public SharedDirectoryTest {
 protected:
  // The limit as it was before the test, put back after it however often the test set one.
  FullDiskTest() { EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0); }
  void LimitFilesTo(std::uint64_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FullDiskTest() override { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  rlimit saved_{};
};

TEST_F(FullDiskTest, AWriteThatFailsPartWayLeavesNoPartOfItself) {
  std::vector<int> numbers;
  ErrorSink errors;
  errors.SetHandler([&](int number, const std::string&) { numbers.push_back(number); });
  DosFiles files(board_.path(), errors);
  UserLog log(files);
  log.Open();
  LimitFilesTo(400 + 96);
  EXPECT_EQ(log.AppendRecord(MakeUser("NEW", "USER")), 3);
  EXPECT_EQ(board_.ReadFile("USER.LOG").size(), 400u);

  board_.WriteFile("Node.Log", std::vector<std::uint8_t>(80, 'a'));
  LimitFilesTo(80 + 16);
  File node = files.Open("Node.Log", OpenMode::kActivityLog);
  node.Append(std::vector<std::uint8_t>(80, 'b'));
  EXPECT_EQ(board_.ReadFile("Node.Log"), std::vector<std::uint8_t>(80, 'a'));
  EXPECT_EQ(numbers, (std::vector<int>{61, 61}));
}

TEST_F(FullDiskTest, AListingThatFillsTheDiskKeepsTheLastOne) {
  board_.WriteFile("KORVA.LOG", {'o', 'l', 'd'});
  const std::vector<std::string> before = board_.Names();
  LimitFilesTo(300);
  VirtualPlatform p(board_.path());
  std::optional<RunResult> result = RunUntilDone(p, {"/FILE"});
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->status, 0);
  EXPECT_EQ(board_.ReadFile("KORVA.LOG"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(board_.ReadFile("KORVALOG.SOL"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  std::vector<std::string> after = board_.Names();
  std::erase(after, "KORVALOG.SOL");
  std::erase(after, "Node.Log");
  EXPECT_EQ(after, before) << "a temporary was left";
}

// Another program holds a lock on all of USER.LOG, as a hung node may.
class HeldLockTest : public SharedDirectoryTest {
 protected:
  void HoldLock() {
    held_ = ::open(Path("USER.LOG").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held_, F_OFD_SETLK, &lock), 0);
  }
  ~HeldLockTest() override {
    if (held_ >= 0) ::close(held_);
    ::unsetenv("KORVA_DEVICE_TIMEOUT");
  }
  int held_ = -1;
};

TEST_F(HeldLockTest, AWaitShowsEndsOnEscAndGivesUpAfterTheLimit) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;  // for the delete question and the lock wait
    const char* reason;
  };
  const Case cases[] = {
      {"Esc", {'y', kKeyEnter, kKeyEsc}, " Waiting for USER.LOG was given up "},
      {"the time limit", {'y', kKeyEnter}, "  USER.LOG stayed locked too long  "}};
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.3", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> log = board_.ReadFile("USER.LOG");
    VirtualPlatform p(board_.path());
    p.Keys({'x', kKeyPgUp, kKeyDel});
    bool box_seen = false;
    p.OnPresent([&](const ScreenBuffer& screen) {
      box_seen = box_seen ||
                 screen.RowText(11).find("Another program is using USER.LOG") != std::string::npos;
    });
    std::vector<KeyCode> keys = c.keys;
    std::size_t next = 0;
    p.SetKeySource([&]() -> KeyCode {
      if (next == 1) HoldLock();
      return next < keys.size() ? keys[next++] : kNoKey;
    });
    std::optional<RunResult> ended = RunUntilDone(p);
    ASSERT_FALSE(ended.has_value()) << ended->message;
    EXPECT_TRUE(box_seen);
    EXPECT_EQ(p.Screen().RowText(11).substr(23, 35), c.reason);
    EXPECT_EQ(board_.ReadFile("USER.LOG"), log);
    EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{});
    ::close(std::exchange(held_, -1));
  }
}

TEST_F(HeldLockTest, AStepThatChangesNothingWaitsForNoLock) {
  HoldLock();
  VirtualPlatform p(board_.path());
  p.Keys({'x', 'D'});  // D writes the record on screen back, unchanged
  bool box_seen = false;
  p.OnPresent([&](const ScreenBuffer& screen) {
    box_seen = box_seen || screen.RowText(11).find("Another program") != std::string::npos;
  });
  ASSERT_FALSE(RunUntilDone(p, {"/NB"}).has_value());  // no safety copy to wait for
  EXPECT_EQ(p.Runs(), std::vector<std::string>{"shell"});
  EXPECT_FALSE(box_seen);
}

TEST_F(HeldLockTest, ATagRunThatCannotLockTheLogMarksNothingAndSaysSo) {
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.3", 1);
  for (bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc typed ahead" : "the time limit");
    const std::vector<std::uint8_t> log = board_.ReadFile("USER.LOG");
    board_.WriteFile("Node.Log", {});
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    bool refusal_seen = false;
    std::optional<ScreenBuffer> result;  // the screen with the run's result
    const char* reason =
        esc ? "Waiting for USER.LOG was given up" : "USER.LOG stayed locked too long";
    p.OnPresent([&](const ScreenBuffer& screen) {
      refusal_seen = refusal_seen || screen.RowText(11).find(reason) != std::string::npos;
      if (screen.RowText(12).find("User(s) for Deletion.") != std::string::npos) result = screen;
    });
    HoldLock();
    p.Keys({kKeyTab, '2', '0', kKeyEnter, 'y', kKeyEnter});
    if (esc) p.Keys({kKeyEsc});
    p.Pause(1000);  // the wait gives up and the box comes
    p.Keys({'x'});
    p.Pause(1000);
    p.Keys({'x'});
    std::optional<RunResult> ended = RunUntilDone(p, {"/NB"});
    ASSERT_FALSE(ended.has_value()) << ended->message;
    EXPECT_TRUE(refusal_seen);
    EXPECT_EQ(board_.ReadFile("USER.LOG"), log) << "a mark went past the lock";
    // The run's result box, whole: no part of the wait's box is left in it.
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(result->RowText(10).find("Tag Users For Deletion"), std::string::npos);
    EXPECT_EQ(result->RowText(11).find("Another program"), std::string::npos);
    EXPECT_NE(result->RowText(12).find("Tagged  0  User(s) for Deletion."), std::string::npos);
    EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{"Tagged 0 Users for DELETION"});
    ::close(std::exchange(held_, -1));
  }
}

}  // namespace
}  // namespace korva
