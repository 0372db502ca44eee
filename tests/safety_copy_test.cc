// The safety copies: sparse logs, logs on another file system, temporaries that a run left
// behind, and a directory where no temporary can be made.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/run_korva.h"
#include "data/korva.h"
#include "platform/files/background_copy.h"
#include "platform/files/dos_files.h"
#include "startup/startup_checks.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

// Typed off_t, so products such as 63 * kMiB are computed in the type that pwrite and ftruncate
// take.
constexpr off_t kMiB = 1 << 20;

// Each test gets its own scratch directory with a DosFiles working in it. The order of the fields
// matters: files_ is built from the path of board_ and from errors_, so both must be declared
// before it.
class SafetyCopyTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return board_.path() + "/" + name; }
  // Follows a link at the path, so it describes the file the link leads to. It returns a value and
  // so cannot use ASSERT; when stat fails the test is marked failed and the caller gets an
  // all-zero struct.
  struct stat Stat(const std::string& path) const {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  }
  // Writes the pieces (offset, length, byte) to a file of size bytes; the rest are holes.
  static void WriteSparse(const std::string& path, off_t size,
                          std::initializer_list<std::tuple<off_t, off_t, std::uint8_t>> pieces) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    for (auto [at, length, byte] : pieces) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length), byte);
      // Writing at an offset leaves the bytes skipped before it unwritten, which is what makes a
      // hole where the file system supports them.
      ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), length);
    }
    // Sets the final length after the pieces. With a piece of 4,296 bytes and a size of 32 MiB it
    // stretches the file, and the rest becomes a hole; with no pieces the whole file is one.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // Set last, because the writes and ftruncate would move the modification time to now. A copy
    // that failed to take over the stamp would show the current time instead of 650,000,000.
    const timespec stamps[2] = {{650'000'000, 0}, {650'000'000, 0}};
    ASSERT_EQ(::futimens(fd, stamps), 0);
    ::close(fd);
  }

  testing::ScratchBoard board_;
  ErrorSink errors_;
  DosFiles files_{board_.path(), errors_};
};

TEST_F(SafetyCopyTest, ASparseLogIsCopiedSparseAndEqual) {
  struct Case {
    const char* layout;
    off_t size;
    std::initializer_list<std::tuple<off_t, off_t, std::uint8_t>> pieces;
  };
  // The lengths put the edges of data and hole on and off block boundaries: data from 31 MiB runs
  // for 200 bytes, and the fourth byte block of 4096 is passed by 200. The first layout has 2 MiB
  // of data around a hole of 62 MiB.
  const Case cases[] = {
      {"data, hole, data", 64 * kMiB, {{0, kMiB, 'a'}, {63 * kMiB, kMiB, 'b'}}},
      {"hole, then data", 32 * kMiB, {{31 * kMiB, 200, 'c'}}},
      {"data, then a hole to the end", 32 * kMiB, {{0, 4096 + 200, 'd'}}},
      {"all hole", 16 * kMiB, {}},
      {"no hole", 3 * kMiB + 100, {{0, 3 * kMiB + 100, 'e'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // A previous copy is there in every round, so the copy has to replace a file and not just make
    // one.
    board_.WriteFile("USER.SOL", {'o', 'l', 'd'});
    WriteSparse(Path("USER.LOG"), c.size, c.pieces);
    ASSERT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), 0);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the contents of files of up to 64
    // MiB when they differ.
    EXPECT_TRUE(board_.ReadFile("USER.SOL") == board_.ReadFile("USER.LOG")) << "bytes differ";
    const struct stat log = Stat(Path("USER.LOG")), copy = Stat(Path("USER.SOL"));
    EXPECT_EQ(copy.st_size, log.st_size);
    EXPECT_EQ(copy.st_mtime, 650'000'000);
    // Linux counts st_blocks in units of 512 bytes, so 16 allows 8 KiB of difference in how the
    // two files are laid out. The first layout needs about 4,096 blocks for its data; with the
    // hole filled it would need 131,072.
    EXPECT_LE(copy.st_blocks, log.st_blocks + 16) << "the holes were filled";
    EXPECT_EQ(board_.Names(), (std::vector<std::string>{"USER.LOG", "USER.SOL"}));
  }
}

// Descriptors of this process open on a file that has no name any more.
std::vector<std::string> DeletedFilesOpen() {
  std::vector<std::string> deleted;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The call that takes an error code does not throw when a descriptor has gone since it was
    // listed; it yields an empty path, which the test below passes over.
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    // Linux adds this ending to the link of a descriptor whose file has been unlinked. The
    // descriptor that the directory iterator itself holds leads to a directory that still has its
    // name, so it is not counted.
    if (target.ends_with(" (deleted)")) deleted.push_back(target);
  }
  return deleted;
}

TEST_F(SafetyCopyTest, TheCopyItReplacedIsLetGoOnceTheCopyIsComplete) {
  WriteSparse(Path("USER.SOL"), 3 * kMiB, {{0, 3 * kMiB, 'o'}});
  WriteSparse(Path("USER.LOG"), 20 * kMiB + 200, {{0, 20 * kMiB + 200, 'n'}});
  std::unique_ptr<BackgroundCopy> copy = files_.StartCopyKeepStamp("USER.LOG", "USER.SOL");
  ASSERT_EQ(copy->Wait(), 0);
  EXPECT_TRUE(board_.ReadFile("USER.SOL") == board_.ReadFile("USER.LOG")) << "bytes differ";
  // The handle goes first, so that a descriptor still open on the replaced USER.SOL would be one
  // that outlived the whole copy. The file's space stays taken as long as such a descriptor
  // exists.
  copy.reset();
  EXPECT_EQ(DeletedFilesOpen(), std::vector<std::string>{});
}

// Tries three ends for a copy started as held: Keep, GiveUp, and destroying the handle with
// neither called. Only the first may change USER.SOL; after the other two it must hold its earlier
// 100 bytes.
TEST_F(SafetyCopyTest, AHeldCopyTakesItsNameOnlyWhenKept) {
  enum class End { kKept, kGivenUp, kLetGo };
  // Also where no temporary can be made, and the copy is written over the previous one.
  for (const bool in_place : {false, true})
    for (const End end : {End::kKept, End::kGivenUp, End::kLetGo}) {
      // The trace number tells both loops apart: 0 to 2 is the end with a temporary, 10 to 12 the
      // same ends in place. A failure under 12 is a copy let go in place.
      SCOPED_TRACE(static_cast<int>(end) + (in_place ? 10 : 0));
      // The hook returns the errno with which an operation is to fail, or 0 to let it go on. It
      // captures in_place by value and so does not depend on the loop variable.
      files_.SetFaultHook([in_place](const char* operation, const std::string&) {
        return in_place && std::string(operation) == "temporary" ? EACCES : 0;
      });
      WriteSparse(Path("USER.SOL"), 100, {{0, 100, 'o'}});
      WriteSparse(Path("USER.LOG"), 20 * kMiB, {{0, 20 * kMiB, 'n'}});
      // Read before the copy starts, because in place there is no second file from which the
      // earlier bytes could be read later.
      const std::vector<std::uint8_t> previous = board_.ReadFile("USER.SOL");
      std::unique_ptr<BackgroundCopy> copy =
          files_.StartCopyKeepStamp("USER.LOG", "USER.SOL", true);
      if (end == End::kKept) copy->Keep();
      if (end == End::kGivenUp) copy->GiveUp();
      // kLetGo skips Wait, so that the destruction below is what ends a copy on which nothing was
      // decided.
      if (end != End::kLetGo) {
        EXPECT_EQ(copy->Wait(), end == End::kKept ? 0 : kCopyDropped);
      }
      copy.reset();
      EXPECT_TRUE(board_.ReadFile("USER.SOL") ==
                  (end == End::kKept ? board_.ReadFile("USER.LOG") : previous));
      EXPECT_EQ(board_.Names(), (std::vector<std::string>{"USER.LOG", "USER.SOL"}));
    }
}

TEST_F(SafetyCopyTest, ALogOnAnotherFileSystemIsCopiedByReadsAndWrites) {
  // A log on tmpfs reached through a link: the kernel does not copy across file systems.
  const std::string elsewhere = "/dev/shm/korva-safety-copy-" + std::to_string(::getpid());
  struct stat shm, board;
  // Equal device numbers mean that the scratch directory is on the same file system as /dev/shm;
  // the copy would then not cross a border and the test would prove nothing.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(board_.path().c_str(), &board) != 0 ||
      shm.st_dev == board.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  WriteSparse(elsewhere, 8 * kMiB + 300, {{0, 300'000, 'x'}, {5 * kMiB, 3 * kMiB + 300, 'y'}});
  ASSERT_EQ(::symlink(elsewhere.c_str(), Path("USER.LOG").c_str()), 0);
  EXPECT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), 0);
  EXPECT_TRUE(board_.ReadFile("USER.SOL") == board_.ReadFile("USER.LOG")) << "bytes differ";
  EXPECT_EQ(Stat(Path("USER.SOL")).st_mtime, 650'000'000);
  // Asked of the name itself, since Stat follows links and would accept a USER.SOL that was merely
  // a link to the log.
  EXPECT_FALSE(std::filesystem::is_symlink(Path("USER.SOL")));
  ::unlink(elsewhere.c_str());
}

TEST_F(SafetyCopyTest, TemporariesLeftByAnEndedRunAreRemovedThoseInUseAreNot) {
  // The first two have six characters after the prefix and must go, the second although it is in
  // lower case. Seven characters, none at all, or no such prefix mark files that are not
  // temporaries of a copy. The directory made below has a fitting name and must stay too.
  for (const char* name :
       {"USER.SOL.korva-Ab12Cd", "user.sol.korva-zzzzzz", "USER.SOL.korva-busy01",
        "USER.SOL.korva-toolong", "USER.SOL.korva-", "USER.SOLX"}) {
    board_.WriteFile(name, {'p', 'w'});
  }
  ::mkdir(Path("USER.SOL.korva-dir123").c_str(), 0700);
  // A copy in progress in another run holds the lock on its temporary.
  int busy = ::open(Path("USER.SOL.korva-busy01").c_str(), O_RDONLY);
  // An flock lock belongs to the open file, not to the process. A second open of the same name in
  // this process is therefore refused the lock, just as one from another run would be.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  board_.WriteFile("USER.LOG", {'n', 'e', 'w'});
  ASSERT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), 0);
  EXPECT_EQ(board_.Names(), (std::vector<std::string>{
                                "USER.LOG", "USER.SOL", "USER.SOL.korva-", "USER.SOL.korva-busy01",
                                "USER.SOL.korva-dir123", "USER.SOL.korva-toolong", "USER.SOLX"}));
  ::close(busy);
}

TEST_F(SafetyCopyTest, EveryStartRemovesLeftTemporariesAlsoWithoutCopying) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool refused;
  };
  const Case cases[] = {{"a start with /NB", {"/NB"}, false}, {"a refused log", {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused) {
      board_.WriteFile("USER.LOG", std::vector<std::uint8_t>(200, 0));
    } else {
      board_.WriteUserLog({testing::MakeUser("SYSOP", "ONE", 1440, 999)});
    }
    board_.WriteFile("USER.SOL.korva-AAAAAA", {'p', 'w'});
    // The temporary of a second safety copy, so that clearing up after USER.SOL alone would not
    // pass.
    board_.WriteFile("INDEX.SOL.korva-BBBBBB", {'p', 'w'});
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    std::optional<RunResult> result = testing::RunUntilDone(p, c.args);
    // A refused log ends the program with a result. The start with /NB gives none, because the
    // program is still running when its keys are used up.
    EXPECT_EQ(result.has_value(), c.refused);
    for (const std::string& name : board_.Names())
      EXPECT_EQ(name.find(".korva-"), std::string::npos) << name;
  }
}

TEST_F(SafetyCopyTest, WhereNoTemporaryCanBeMadeAWritableCopyIsReplacedInPlace) {
  struct Case {
    int error;
    bool in_place;
  };
  // A directory the run may not write: in place. A full disk: the previous copy stays.
  const Case cases[] = {{EACCES, true}, {EPERM, true}, {ENOSPC, false}, {EDQUOT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    files_.SetFaultHook([&](const char* operation, const std::string& name) {
      return std::string(operation) == "temporary" && name == "USER.SOL" ? c.error : 0;
    });
    // Longer than the first piece of the log on purpose. The log has data up to byte 5,000 and
    // then a hole, so bytes 5,000 to 8,999 of the old copy must read as zeros afterwards; skipping
    // the hole in place would leave the letter o there.
    std::vector<std::uint8_t> old(9000, 'o');
    board_.WriteFile("USER.SOL", old);
    WriteSparse(Path("USER.LOG"), 5000 + 3 * kMiB, {{0, 5000, 'n'}, {3 * kMiB, 5000, 'm'}});
    // A temporary renamed over the copy would bring a new inode, so an unchanged number shows that
    // the existing file was written.
    const ino_t inode = Stat(Path("USER.SOL")).st_ino;
    EXPECT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), c.in_place ? 0 : -1);
    if (c.in_place) {
      EXPECT_TRUE(board_.ReadFile("USER.SOL") == board_.ReadFile("USER.LOG")) << "bytes differ";
      EXPECT_EQ(Stat(Path("USER.SOL")).st_ino, inode);
      EXPECT_EQ(Stat(Path("USER.SOL")).st_mtime, 650'000'000);
    } else {
      EXPECT_EQ(board_.ReadFile("USER.SOL"), old);
    }
    EXPECT_EQ(board_.Names(), (std::vector<std::string>{"USER.LOG", "USER.SOL"}));
  }
  // In place never writes through a link, nor makes a missing copy.
  files_.SetFaultHook([](const char* operation, const std::string&) {
    return std::string(operation) == "temporary" ? EACCES : 0;
  });
  ::unlink(Path("USER.SOL").c_str());
  EXPECT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), -1);
  board_.WriteFile("OUTSIDE", {'o'});
  ASSERT_EQ(::symlink(Path("OUTSIDE").c_str(), Path("USER.SOL").c_str()), 0);
  EXPECT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), -1);
  EXPECT_EQ(board_.ReadFile("OUTSIDE"), std::vector<std::uint8_t>{'o'});
  // Nor empties the log when the copy is the log under a second name.
  ::unlink(Path("USER.SOL").c_str());
  // Both names now lead to one inode, so opening the copy with truncation would empty its own
  // source before a byte was read.
  ASSERT_EQ(::link(Path("USER.LOG").c_str(), Path("USER.SOL").c_str()), 0);
  const std::vector<std::uint8_t> log = board_.ReadFile("USER.LOG");
  EXPECT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), -1);
  EXPECT_TRUE(board_.ReadFile("USER.LOG") == log) << "USER.LOG changed";
}

TEST_F(SafetyCopyTest, ACopyFromItsOwnNameOnlyNeverGoesThroughALinkOrASecondName) {
  // Decided on the file opened, not on a look at the name before: a link put there in between
  // is refused all the same.
  const std::string outside = board_.path() + "-outside";
  std::filesystem::create_directories(outside);
  board_.WriteFile("KORVALOG.SOL", {'o', 'l', 'd'});
  { std::ofstream(outside + "/secret") << "private\n"; }
  ASSERT_EQ(::symlink((outside + "/secret").c_str(), Path("KORVA.LOG").c_str()), 0);
  // A second name is an ordinary file to lstat and open; what gives it away is a link count of 2.
  // Hard links cannot cross file systems, which is why the outside directory lies beside the
  // board.
  ASSERT_EQ(::link((outside + "/secret").c_str(), Path("SECOND.LOG").c_str()), 0);
  for (const char* source : {"KORVA.LOG", "SECOND.LOG"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(files_.CopyKeepStamp(source, "KORVALOG.SOL", CopySource::kOwnNameOnly), 5);
    EXPECT_EQ(board_.ReadFile("KORVALOG.SOL"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // A copy that may follow them still does, as the start-up copy of the log does.
    EXPECT_EQ(files_.CopyKeepStamp(source, "OTHER.SOL"), 0);
  }
  // A plain file with one name goes through under the same restriction, so the refusals above come
  // from the links and not from the option.
  board_.WriteFile("KORVA.NEW", {'n', 'e', 'w'});
  EXPECT_EQ(files_.CopyKeepStamp("KORVA.NEW", "KORVALOG.SOL", CopySource::kOwnNameOnly), 0);
  EXPECT_EQ(board_.ReadFile("KORVALOG.SOL"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  std::filesystem::remove_all(outside);
}

// A hung node holds a write lock on all of USER.LOG while the safety copy is made.
class LockedSourceTest : public SafetyCopyTest {
 protected:
  // Uses EXPECT, as ASSERT returns from the function and cannot be used in a constructor.
  LockedSourceTest() {
    board_.WriteUserLog(
        {testing::MakeUser("SYSOP", "ONE", 1440, 999), testing::MakeUser("ANN", "LEE")});
    board_.WriteFile("USER.SOL", {'o', 'l', 'd'});
    held_ = ::open(Path("USER.LOG").c_str(), O_RDWR);
    // Start and length stay 0, which covers the file from its beginning to whatever its end
    // becomes. An open file description lock also requires l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This kind of lock belongs to the open file description, so it stands against the copying
    // code in the same process. A plain F_SETLK lock would not, since a process does not conflict
    // with itself.
    EXPECT_EQ(::fcntl(held_, F_OFD_SETLK, &lock), 0);
  }
  ~LockedSourceTest() override {
    if (held_ >= 0) ::close(held_);
    ::unsetenv("KORVA_DEVICE_TIMEOUT");
  }
  std::vector<std::string> NamesBut(std::initializer_list<const char*> left_out) const {
    std::vector<std::string> names = board_.Names();
    for (const char* name : left_out)
      std::erase(names, name);
    return names;
  }
  // Holds the lock for as long as it is open. A test that releases the lock early puts -1 here, so
  // the destructor does not close the number a second time.
  int held_ = -1;
};

TEST_F(LockedSourceTest, ACopyWaitsTheTimeLimitThenCopiesNothing) {
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.3", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(files_.CopyKeepStamp("USER.LOG", "USER.SOL"), kCopySourceLocked);
  // The limit is counted in whole milliseconds of the device clock.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
  EXPECT_EQ(board_.ReadFile("USER.SOL"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(board_.Names(), (std::vector<std::string>{"USER.LOG", "USER.SOL"}))
      << "a temporary was left";
}

TEST_F(LockedSourceTest, WithoutAScreenACopyNotMadeIsSaid) {
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.2", 1);
  VirtualPlatform p(board_.path());
  Korva k(p);
  k.Unattended = true;
  MakeSafetyCopies(k);
  WaitForSafetyCopies(k);
  EXPECT_EQ(p.ErrorOutput(),
            "korva: USER.SOL was not made (another program kept USER.LOG locked past the time "
            "limit); the previous USER.SOL stays\n");
  EXPECT_EQ(board_.ReadFile("USER.SOL"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // Once the lock is gone, a copy is made and nothing is said.
  ::close(std::exchange(held_, -1));
  MakeSafetyCopies(k);
  WaitForSafetyCopies(k);
  EXPECT_EQ(board_.ReadFile("USER.SOL"), board_.ReadFile("USER.LOG"));
  // The output is kept from the first round, so a first line break at its very end means that it
  // still has one line and the second round added none.
  EXPECT_EQ(p.ErrorOutput().find('\n'), p.ErrorOutput().size() - 1);
}

TEST_F(LockedSourceTest, OnTheScreenTheWaitShowsAndTheOldCopyStays) {
  struct Case {
    const char* name;
    const char* limit;
    std::vector<KeyCode> keys;  // Del, which waits for the copy, then what the wait takes
  };
  // With 20 seconds allowed, it is Esc that ends the wait; with 0.5 and no Esc, the limit has to.
  const Case cases[] = {{"Esc", "20", {'x', kKeyPgUp, kKeyDel, kKeyEsc}},
                        {"the time limit", "0.5", {'x', kKeyPgUp, kKeyDel}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("KORVA_DEVICE_TIMEOUT", c.limit, 1);
    VirtualPlatform p(board_.path());
    for (KeyCode key : c.keys)
      p.Keys({key});
    // Remembered across screens, because the box has been replaced by the delete question on the
    // last one.
    bool box_seen = false;
    p.OnPresent([&](const ScreenBuffer& screen) {
      box_seen = box_seen ||
                 screen.RowText(11).find("Another program is using USER.LOG") != std::string::npos;
    });
    ASSERT_FALSE(testing::RunUntilDone(p).has_value());
    EXPECT_TRUE(box_seen);
    EXPECT_NE(p.Screen().RowText(11).find("Delete this Record"), std::string::npos)
        << "the step goes on once the wait is over";
    EXPECT_EQ(board_.ReadFile("USER.SOL"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(NamesBut({"Node.Log"}), (std::vector<std::string>{"USER.LOG", "USER.SOL"}));
  }
}

}  // namespace
}  // namespace korva
