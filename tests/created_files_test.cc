// The files KORVA creates: never through a symbolic link, and readable by the owner only when
// they hold passwords.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/dos_files.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RunUntilDone;

class CreatedFilesTest : public ::testing::Test {
 protected:
  CreatedFilesTest() : outside_(board_.path() + "-outside") {}
  ~CreatedFilesTest() override { std::filesystem::remove_all(outside_); }
  std::string Path(const std::string& name) const { return board_.path() + "/" + name; }
  bool Exists(const std::string& path) const {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  unsigned Mode(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
  // Makes name a link to a missing file outside the board.
  std::string Dangling(const std::string& name) const {
    std::filesystem::create_directories(outside_);
    const std::string target = outside_ + "/" + name;
    EXPECT_EQ(::symlink(target.c_str(), Path(name).c_str()), 0);
    return target;
  }
  // A run that answers yes to creating USER.LOG and adds the first user.
  void AddFirstUser(VirtualPlatform& p) {
    p.Keys({'y', kKeyEnter, 'k'});
    for (const char* answer : {"ANN", "LEE", "PW", "", "", "", "", "", ""}) {
      p.Text(answer);
      p.Keys({kKeyEnter});
    }
  }

  testing::ScratchBoard board_;
  const std::string outside_;
};

TEST_F(CreatedFilesTest, TheModesThatCreateNeverCreateThroughALink) {
  std::vector<int> numbers;
  ErrorSink errors;
  errors.SetHandler([&](int number, const std::string&) { numbers.push_back(number); });
  DosFiles files(board_.path(), errors);
  for (OpenMode mode : {OpenMode::kReadWriteCreate, OpenMode::kAppend, OpenMode::kCreate,
                        OpenMode::kCreatePrivate}) {
    SCOPED_TRACE(static_cast<int>(mode));
    numbers.clear();
    ::unlink(Path("A.LOG").c_str());
    const std::string target = Dangling("A.LOG");
    EXPECT_FALSE(files.Open("A.LOG", mode).IsOpen());
    EXPECT_EQ(numbers, std::vector<int>{58});
    EXPECT_FALSE(Exists(target)) << "created through the link";
    // A link to a file that exists is opened as before.
    board_.WriteFile("../" + std::filesystem::path(outside_).filename().string() + "/A.LOG", {'x'});
    EXPECT_TRUE(files.Open("A.LOG", mode).IsOpen());
    EXPECT_EQ(numbers.size(), 1u);
    ::unlink(target.c_str());
  }
  numbers.clear();
  EXPECT_FALSE(files.CreatePrivate("A.LOG"));
  EXPECT_EQ(numbers, std::vector<int>{58});
  EXPECT_FALSE(Exists(outside_ + "/A.LOG"));
}

TEST_F(CreatedFilesTest, ADanglingLinkIsNotFollowedByTheProgram) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // USER.LOG: the new-log question answered yes; Node.Log: any start. (A listing takes the
  // place of a link at KORVA.LOG: see the shared-directory test.)
  const Case cases[] = {{"USER.LOG", {}}, {"Node.Log", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(board_.path()))
      std::filesystem::remove(entry.path());
    if (std::string(c.name) != "USER.LOG") board_.WriteUserLog({MakeUser("SYSOP", "ONE")});
    const std::string target = Dangling(c.name);
    VirtualPlatform p(board_.path());
    if (std::string(c.name) == "USER.LOG") AddFirstUser(p);
    p.Keys({'x'});
    std::optional<RunResult> result = RunUntilDone(p, c.args);
    EXPECT_FALSE(Exists(target)) << "created through the link";
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(result->status, 0);
  }
}

TEST_F(CreatedFilesTest, FilesHoldingPasswordsAreTheOwnersOnlyUnderAnyUmask) {
  const mode_t previous = ::umask(0);
  ::unlink(Path("USER.LOG").c_str());
  VirtualPlatform interactive(board_.path());
  AddFirstUser(interactive);
  EXPECT_FALSE(RunUntilDone(interactive).has_value());
  VirtualPlatform listing(board_.path());
  EXPECT_EQ(RunUntilDone(listing, {"/FILE"})->status, 0);
  ::umask(previous);
  EXPECT_EQ(Mode("USER.LOG"), 0600u);
  EXPECT_EQ(Mode("KORVA.LOG"), 0600u);
}

}  // namespace
}  // namespace korva
