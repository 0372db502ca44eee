/*
 * Tests file access by DOS names against real files in a scratch directory. Names are resolved to
 * host paths whatever their case, open files are read and written at byte offsets, and failures
 * come out as DOS error numbers through an error sink. The fixture collects those numbers in a
 * list, so a test can check both what Open gave back and which errors were reported, in order. The
 * list grows through a test unless the test clears it.
 */
#include "platform/files/dos_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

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
  // Declared last because its initializer uses board_ and errors_, and members are built in the
  // order of their declaration.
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
  // A part that exists takes the host's spelling, and a missing last part keeps the caller's:
  // SUB\New.Txt becomes /Sub/New.Txt.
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
  // A directory does not count as an existing file.
  EXPECT_FALSE(files_.Exists("SUB"));
}

TEST_F(DosFilesTest, ReadsAndWritesInPlace) {
  File f = files_.Open("DATA.BIN", OpenMode::kReadWriteCreate);
  ASSERT_TRUE(f.IsOpen());
  const std::uint8_t data[] = {1, 2, 3};
  // Three bytes at offset 4 of a new, empty file give length 4 + 3 = 7; the gap before them reads
  // as zeros.
  f.WriteAt(4, data);
  EXPECT_EQ(f.Length(), 7);
  std::uint8_t back[10];
  // Filled with a non-zero value, so the five zeros past the end of the file must come from
  // ReadAt.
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
  // The numbers in the order of the opens: 53 for the missing file, 76 for the missing directory,
  // then 70 where write permission is denied.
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

// A named pipe or a socket at a file's name is refused at once in every mode, as a directory is
// (75), whether or not a peer holds the pipe; a character device opens as a file.
TEST_F(DosFilesTest, PipesAndSocketsAreRefusedAtOnce) {
  const std::string fifo = board_.path() + "/PIPE.LOG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = board_.path() + "/SOCKET.LOG";
  // Strictly less, so that the path and its ending zero fit the array that strcpy fills.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink("/dev/null", (board_.path() + "/NULL.LOG").c_str()), 0);

  const OpenMode modes[] = {OpenMode::kReadWrite, OpenMode::kReadWriteCreate,
                            OpenMode::kRead,      OpenMode::kAppend,
                            OpenMode::kCreate,    OpenMode::kCreatePrivate};
  for (bool peer : {true, false}) {
    // A peer that holds both ends: without the refusal, every open would succeed.
    const int held = peer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
    for (OpenMode mode : modes) {
      SCOPED_TRACE(::testing::Message() << "peer " << peer << ", mode " << static_cast<int>(mode));
      numbers_.clear();
      EXPECT_FALSE(files_.Open("PIPE.LOG", mode).IsOpen());
      EXPECT_FALSE(files_.Open("SOCKET.LOG", mode).IsOpen());
      // One report for each refusal: the pipe's, then the socket's.
      EXPECT_EQ(numbers_, (std::vector<int>{75, 75}));
      numbers_.clear();
      EXPECT_TRUE(files_.Open("NULL.LOG", mode).IsOpen());
      EXPECT_TRUE(numbers_.empty());
    }
    if (held >= 0) ::close(held);
  }
  ::close(socket);
}

}  // namespace
}  // namespace korva
