#include "platform/dos_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scratch_board.h"

namespace korva {
namespace {

class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() {
    errors_.SetHandler([this](int number, const std::string&) { numbers_.push_back(number); });
  }
  ErrorSink errors_;
  std::vector<int> numbers_;
  testing::ScratchBoard board_;
  DosFiles files_{board_.path(), errors_};
};

TEST_F(DosFilesTest, NamesAreFoundWhateverTheirCase) {
  ::mkdir((board_.path() + "/Sub").c_str(), 0777);
  board_.WriteFile("user.log", {'a'});
  board_.WriteFile("Sub/Index.Log", {'b'});
  struct Case {
    const char* dos_name;
    const char* host;
  };
  const Case cases[] = {
      {"USER.LOG", "/user.log"},
      {".\\USER.LOG", "/user.log"},
      {"SUB\\INDEX.LOG", "/Sub/Index.Log"},
      {"sub/index.log", "/Sub/Index.Log"},
      {"NEW.LOG", "/NEW.LOG"},
      {"SUB\\New.Txt", "/Sub/New.Txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(files_.HostPath(c.dos_name), board_.path() + c.host);
  EXPECT_TRUE(files_.Exists("User.Log"));
  EXPECT_FALSE(files_.Exists("NEW.LOG"));
  EXPECT_FALSE(files_.Exists("SUB"));
}

TEST_F(DosFilesTest, ReadsAndWritesInPlace) {
  File f = files_.Open("DATA.BIN", OpenMode::kReadWriteCreate);
  ASSERT_TRUE(f.IsOpen());
  const std::uint8_t data[] = {1, 2, 3};
  f.WriteAt(4, data);
  EXPECT_EQ(f.Length(), 7);
  std::uint8_t back[10];
  std::fill(std::begin(back), std::end(back), 0xEE);
  f.ReadAt(2, back);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 10),
            (std::vector<std::uint8_t>{0, 0, 1, 2, 3, 0, 0, 0, 0, 0}));
  f.Sync();
  EXPECT_TRUE(numbers_.empty());
}

TEST_F(DosFilesTest, FailuresReportTheirDosNumbers) {
  File missing = files_.Open("NONE.LOG", OpenMode::kReadWrite);
  EXPECT_FALSE(missing.IsOpen());
  File no_dir = files_.Open("NODIR\\X.LOG", OpenMode::kCreate);
  EXPECT_FALSE(no_dir.IsOpen());
  board_.WriteFile("RO.LOG", {'x'});
  ::chmod((board_.path() + "/RO.LOG").c_str(), 0444);
  File read_only = files_.Open("RO.LOG", OpenMode::kReadWrite);
  std::vector<int> expected = {53, 76};
  if (::geteuid() != 0) {  // root may write anyway
    EXPECT_FALSE(read_only.IsOpen());
    expected.push_back(70);
  }
  EXPECT_EQ(numbers_, expected);

  // A file that failed to open does nothing and reads as zero bytes.
  std::uint8_t byte = 9;
  missing.ReadAt(0, std::span(&byte, 1));
  missing.WriteAt(0, std::span(&byte, 1));
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(numbers_, expected);
}

}  // namespace
}  // namespace korva
