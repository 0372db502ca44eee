// Where an export to a file lands: as the shell's ">" would write it (a named pipe or a device in
// place, a file replaced whole with its mode and group, the sysop's link followed), and never in
// the place of one of the board's own files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "exchange_support.h"

namespace korva {
namespace {

using testing::AsText;
using testing::HostFileText;
using testing::LstatOf;
using testing::MakeUser;
using testing::RunExchangeOn;

// The outside directory lies beside the board's, so links and exports made there do not show in
// the board's list of names. The export is taken once through standard output and serves as the
// bytes a destination must receive. board_ has to be declared before outside_, which is built from
// its path.
class ExportDestinationTest : public ::testing::Test {
 protected:
  ExportDestinationTest() : outside_(board_.path() + "-outside") {
    std::filesystem::create_directories(outside_);
    board_.WriteUserLog({MakeUser("ANN", "LEE"), MakeUser("BOB", "RAY")});
    expected_ = RunExchangeOn(board_, {"--export", "csv"}).out;
  }
  ~ExportDestinationTest() override { std::filesystem::remove_all(outside_); }
  std::string Path(const std::string& name) const { return board_.path() + "/" + name; }

  testing::ScratchBoard board_;
  const std::string outside_;
  std::string expected_;  // the export as standard output gets it
};

// Each refusal must exit with 2 and name the board's file, and afterwards the directory and the
// contents must be as they were. The contents differ from file to file, so one written over
// another would show as well.
TEST_F(ExportDestinationTest, TheBoardsOwnFilesAreRefusedByAnyName) {
  for (const char* name : {"INDEX.LOG", "Node.Log", "USER.SOL", "KORVA.LOG", "KORVALOG.SOL"})
    board_.WriteFile(name, testing::AsBytes(std::string("kept ") + name));
  ASSERT_EQ(::symlink(Path("Node.Log").c_str(), (outside_ + "/activity").c_str()), 0);
  // A hard link has no target path to follow: only the identity of the file shows that it is
  // KORVA.LOG.
  ASSERT_EQ(::link(Path("KORVA.LOG").c_str(), (outside_ + "/listing").c_str()), 0);
  struct Case {
    std::string file;
    const char* said;  // the board's file it names
  };
  // A file that is there is named in its spelling on disk, so "node.log" is answered with
  // "Node.Log"; one that is not there is named in capitals.
  const Case cases[] = {
      {"user.log", "USER.LOG"},
      {Path("./USER.LOG"), "USER.LOG"},
      {Path("node.log"), "Node.Log"},
      {Path("KorvaLog.Sol"), "KORVALOG.SOL"},
      {Path("index.sol"), "INDEX.SOL"},  // not there yet: still the board's name
      {Path("Delvran.exe"), "DELVRAN.EXE"},
      {outside_ + "/activity", "Node.Log"},  // a link to it
      {outside_ + "/listing", "KORVA.LOG"},  // a second name of it
  };
  // Taken after the set-up, so a temporary left behind or an INDEX.SOL created by a refused export
  // makes the later comparison fail.
  const std::vector<std::string> names = board_.Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testing::ExchangeRun run = RunExchangeOn(board_, {"--export", "csv", c.file});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.message.find(std::string(c.said) + " itself"), std::string::npos) << run.message;
  }
  EXPECT_EQ(board_.Names(), names);
  for (const char* name : {"INDEX.LOG", "Node.Log", "USER.SOL", "KORVA.LOG", "KORVALOG.SOL"})
    EXPECT_EQ(AsText(board_.ReadFile(name)), std::string("kept ") + name);
  EXPECT_EQ(board_.ReadFile("USER.LOG").size(), 400u);
}

TEST_F(ExportDestinationTest, AFileIsReplacedWholeKeepingItsModeAndGroup) {
  struct Case {
    const char* name;
    bool link;  // reached through a link of the sysop's
  };
  for (const Case& c : {Case{"a file", false}, Case{"a link to a file", true}}) {
    SCOPED_TRACE(c.name);
    const std::string target = outside_ + "/users.csv";
    std::ofstream(target) << "an older export that was longer than this one will be";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Root can give the file a group that a new file would not get by itself. Another user may
    // choose only among its own groups, so there the group check is weaker.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    // An owner of -1 leaves the owner as it is.
    ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), group), 0);
    // The old file still exists while its replacement is written, so the two cannot share an inode
    // number; a different one afterwards proves a new file took the name.
    const ino_t before = LstatOf(target).st_ino;
    const std::string named = c.link ? outside_ + "/link.csv" : target;
    if (c.link) {
      ASSERT_EQ(::symlink(target.c_str(), named.c_str()), 0);
    }
    const testing::ExchangeRun run = RunExchangeOn(board_, {"--export", "csv", named});
    EXPECT_EQ(run.status, 0) << run.message;
    EXPECT_EQ(HostFileText(target), expected_);
    const struct stat now = LstatOf(target);
    EXPECT_NE(now.st_ino, before) << "written over in place";
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_gid, group);
    if (c.link) {
      EXPECT_TRUE(S_ISLNK(LstatOf(named).st_mode));
    }
    // Removes the link itself, not what it points to. Without a link both names are the same file,
    // and the second remove finds nothing, which is no error.
    std::filesystem::remove(named);
    std::filesystem::remove(target);
  }
}

TEST_F(ExportDestinationTest, ANamedPipeOrADeviceGetsTheBytesInPlace) {
  const std::string fifo = outside_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a pipe to read blocks until a writer opens it, and the other way round, so the reader
  // needs a thread of its own. Its string is looked at only after the join.
  std::thread reader([&] { read = HostFileText(fifo); });
  const testing::ExchangeRun run = RunExchangeOn(board_, {"--export", "csv", fifo});
  reader.join();
  EXPECT_EQ(run.status, 0) << run.message;
  EXPECT_EQ(read, expected_);
  EXPECT_TRUE(S_ISFIFO(LstatOf(fifo).st_mode));

  // A device node of the test's own, as /dev/null is.
  const std::string device = outside_ + "/null";
  // The pipe has been checked by now; without the right to make a device, only the rest is
  // skipped.
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "making a device node needs root";
  }
  const testing::ExchangeRun to_device = RunExchangeOn(board_, {"--export", "json", device});
  EXPECT_EQ(to_device.status, 0) << to_device.message;
  const struct stat st = LstatOf(device);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
  EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
  EXPECT_EQ(board_.Names(), (std::vector<std::string>{"USER.LOG"}));
  // The two entries are the pipe and the device.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_),
                          std::filesystem::directory_iterator()),
            2)
      << "a temporary was left";
}

}  // namespace
}  // namespace korva
