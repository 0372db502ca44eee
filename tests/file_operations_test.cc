/*
 * Exercises the copy that keeps a file's time stamp, and the check for a file's existence, on real
 * files in a scratch directory. The functions get names as the program writes them, such as
 * .\USER.LOG, while the fixture's helpers reach the same files by host path. In these cases a copy
 * returns 0 when done, 2 when the source is not found and -1 for other failures, and a failed one
 * must leave the old destination untouched.
 */
#include "data/file_operations.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/screen_fixture.h"

namespace korva {
namespace {

class FileOperationsTest : public testing::ScreenTest {
 protected:
  std::string Path(const std::string& name) { return board_.path() + "/" + name; }
  void SetStamp(const std::string& name, std::time_t when) {
    // The first entry is the access time, the second the modification time, which Stamp reads.
    const timespec stamps[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(name).c_str(), stamps, 0), 0);
  }
  std::time_t Stamp(const std::string& name) {
    struct stat st;
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0);
    return st.st_mtime;
  }
};

TEST_F(FileOperationsTest, CopiesKeepBytesAndStamp) {
  // Covers an empty file, a short one, exactly 4096 bytes, and twice 4096 with 100 left over.
  for (std::size_t size : {0u, 100u, 4096u, 8292u}) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<std::uint8_t>(i * 7);
    board_.WriteFile("USER.LOG", bytes);
    // A stamp long past, which a file written now could not get by chance.
    SetStamp("USER.LOG", 700'000'000);
    EXPECT_EQ(CopyFileKeepStamp(k_, ".\\USER.LOG", "USER.SOL"), 0) << size;
    EXPECT_EQ(board_.ReadFile("USER.SOL"), bytes) << size;
    EXPECT_EQ(Stamp("USER.SOL"), 700'000'000) << size;
  }
  std::filesystem::directory_iterator files(board_.path());
  EXPECT_EQ(std::distance(begin(files), end(files)), 2) << "a temporary file was left";
}

TEST_F(FileOperationsTest, TheCopyKeepsTheSourcesPermissions) {
  board_.WriteFile("USER.LOG", {1, 2});
  ::chmod(Path("USER.LOG").c_str(), 0600);
  ASSERT_EQ(CopyFileKeepStamp(k_, "USER.LOG", "USER.SOL"), 0);
  struct stat st;
  ASSERT_EQ(::stat(Path("USER.SOL").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileOperationsTest, FailedCopiesLeaveTheDestinationAlone) {
  board_.WriteFile("USER.SOL", {'o', 'l', 'd'});
  EXPECT_EQ(CopyFileKeepStamp(k_, "NONE.LOG", "USER.SOL"), 2);
  EXPECT_EQ(CopyFileKeepStamp(k_, "NODIR\\NONE.LOG", "USER.SOL"), 2);
  EXPECT_EQ(CopyFileKeepStamp(k_, "", "USER.SOL"), -1);
  EXPECT_EQ(CopyFileKeepStamp(k_, "USER.LOG", ""), -1);
  EXPECT_EQ(CopyFileKeepStamp(k_, "USER.LOG", "NODIR\\USER.SOL"), -1);
  EXPECT_EQ(board_.ReadFile("USER.SOL"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(FileOperationsTest, ACopyThatFailsHalfWayKeepsThePreviousCopy) {
  board_.WriteFile("USER.LOG", std::vector<std::uint8_t>(20'000, 'n'));
  board_.WriteFile("USER.SOL", {'o', 'l', 'd'});
  // A child with a file size limit: its writes fail after 8192 bytes, as on a full disk.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The limit holds for a whole process, so it is set in a child. The child leaves by _exit, which
  // skips the destructors and exit handlers copied from the parent, and reports by its status: 0
  // if the copy returned -1.
  if (pid == 0) {
    // The signal would otherwise kill the child at the limit; ignored, it lets the write fail with
    // an error.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(CopyFileKeepStamp(k_, "USER.LOG", "USER.SOL") == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy did not fail";
  EXPECT_EQ(board_.ReadFile("USER.SOL"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  std::filesystem::directory_iterator files(board_.path());
  EXPECT_EQ(std::distance(begin(files), end(files)), 2) << "a temporary file was left";
}

TEST_F(FileOperationsTest, FileExists) {
  board_.WriteFile("INDEX.LOG", {});
  std::filesystem::create_directory(Path("DIR.LOG"));
  // Only the first 79 characters of a name count: the case below adds 20 more and still finds this
  // file.
  const std::string long_name = std::string(79, 'a');
  board_.WriteFile(long_name, {});
  struct Case {
    std::string name;
    bool exists;
  };
  // The length of 10 keeps the NUL in the name, where a plain literal would stop before it. A
  // directory does not count as a file.
  const Case cases[] = {
      {"INDEX.LOG", true},
      {"index.log", true},
      {".\\INDEX.LOG", true},
      {std::string("INDEX.LOG\0", 10), true},
      {long_name + "bcdefghijklmnopqrstu", true},
      {"", false},
      {"DIR.LOG", false},
      {"NONE.LOG", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileExists(k_, c.name), c.exists) << c.name;
}

}  // namespace
}  // namespace korva
