// USER.LOG with company: another writer's changes survive KORVA's writes, an add takes the true
// end, a replaced log is followed, and a write's lock keeps other processes off its bytes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "data/user_log.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::ScratchBoard;

UserRecord Caller(const std::string& first, int times_on) {
  UserRecord r = MakeUser(first, "LEE");
  r.SetTimesOn(times_on);
  r.SetDateLastOn("01-02-2026");
  return r;
}

class SharedUserLogTest : public ::testing::Test {
 protected:
  SharedUserLogTest() {
    board_.WriteFile("USER.LOG",
                     RecordBytes({Caller("ANN", 3), Caller("BOB", 4), Caller("CY", 5)}));
    log_.Open();
  }
  std::string LogPath() const { return board_.path() + "/USER.LOG"; }
  // The board writes one record's bytes in place, as another program would.
  void BoardWrites(RecordNumber n, const UserRecord& record) {
    int fd = ::open(LogPath().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, record.bytes().data(), 200, (n - 1) * 200), 200);
    ::close(fd);
  }
  UserRecord OnDisk(RecordNumber n) {
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    UserRecord r;
    if (bytes.size() >= std::size_t(n) * 200) {
      std::copy_n(bytes.begin() + (n - 1) * 200, 200, r.bytes().begin());
    }
    return r;
  }

  ErrorSink errors_;
  ScratchBoard board_;
  DosFiles files_{board_.path(), errors_};
  UserLog log_{files_};
};

TEST_F(SharedUserLogTest, TheBoardsChangesSurviveTheFieldsKorvaChanges) {
  struct Case {
    const char* name;
    void (*korva)(UserRecord&);  // what a step of KORVA changes in its buffer
    void (*board)(UserRecord&);  // what the board changed on disk meanwhile
  };
  const Case cases[] = {
      {"a password while the board counts a call",
       [](UserRecord& r) { r.SetPassword("NEWPASS\r"); },
       [](UserRecord& r) {
         r.SetTimesOn(r.TimesOn() + 1);
         r.SetDateLastOn("12-22-2026");
       }},
      {"the deletion mark while the board changes the comments",
       [](UserRecord& r) { r.SetDeletionFlag(-1); },
       [](UserRecord& r) { r.SetComments("BOARD NOTE"); }},
      {"the new-user stamp and the comments while the board sets the levels",
       [](UserRecord& r) {
         r.SetDateFirstOn("12-22-2026");
         r.SetTimeFirstOn("17:00:00");
         r.SetComments("KORVA NOTE");
       },
       [](UserRecord& r) {
         r.SetAccessLevel(90);
         r.SetUserSetting2(7);
       }},
      {"nothing, written back over a changed record (the buffer is stale)", [](UserRecord&) {},
       [](UserRecord& r) { r.SetLastName("MOVED\r"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord buffer;
    log_.ReadRecord(2, buffer);
    UserRecord expected = buffer;
    UserRecord board = buffer;
    c.board(board);
    BoardWrites(2, board);
    c.board(expected);
    c.korva(buffer);
    c.korva(expected);
    log_.SaveCurrentRecord(2, buffer);
    EXPECT_EQ(OnDisk(2), expected);
    EXPECT_EQ(buffer, expected) << "the buffer mirrors the file";
    EXPECT_EQ(OnDisk(1), Caller("ANN", 3));
    EXPECT_EQ(OnDisk(3), Caller("CY", 5));
  }
}

TEST_F(SharedUserLogTest, AnAddGoesToTheTrueEndAndTakesTheNumberItGot) {
  UserRecord mine;
  log_.ReadRecord(4, mine);  // the empty record past the end that the screen showed
  // A second KORVA adds its user first.
  UserLog other(files_);
  other.Open();
  EXPECT_EQ(other.AppendRecord(Caller("OTHER", 0)), 4);
  mine.SetFirstName("MINE\r");
  EXPECT_EQ(log_.AppendRecord(mine), 5);
  EXPECT_EQ(OnDisk(4), Caller("OTHER", 0));
  EXPECT_EQ(OnDisk(5), mine);
  // Later fields of the add go to the record it got.
  log_.ReadRecord(5, mine);
  mine.SetLastName("LAST\r");
  log_.SaveCurrentRecord(5, mine);
  EXPECT_EQ(OnDisk(5).LastName(), "LAST\r" + std::string(21, ' '));
  EXPECT_EQ(OnDisk(4), Caller("OTHER", 0));
}

TEST_F(SharedUserLogTest, AReplacedLogIsFollowedBeforeAnyWrite) {
  struct Case {
    const char* name;
    bool rename;  // renamed over the log, or the log deleted and created afresh
  };
  for (const Case& c : {Case{"renamed over it", true}, Case{"deleted and created", false}}) {
    SCOPED_TRACE(c.name);
    board_.WriteFile("USER.LOG", RecordBytes({Caller("ANN", 3), Caller("BOB", 4)}));
    log_.Open();
    UserRecord r;
    log_.ReadRecord(2, r);
    // The packer leaves out record 1.
    const std::vector<std::uint8_t> packed = RecordBytes({Caller("BOB", 4)});
    if (c.rename) {
      board_.WriteFile("USER.NEW", packed);
      ASSERT_EQ(std::rename((board_.path() + "/USER.NEW").c_str(), LogPath().c_str()), 0);
    } else {
      ASSERT_EQ(::unlink(LogPath().c_str()), 0);
      board_.WriteFile("USER.LOG", packed);
    }
    log_.FollowReplacement();
    EXPECT_EQ(log_.CountRecords(), 1);
    log_.ReadRecord(1, r);
    r.SetComments("EDITED");
    log_.SaveCurrentRecord(1, r);
    UserRecord expected = Caller("BOB", 4);
    expected.SetComments("EDITED");
    EXPECT_EQ(board_.ReadFile("USER.LOG"), RecordBytes({expected}));
    // A write follows by itself too, but what was read from the file before is not written to
    // the new one, where the number may be someone else's.
    board_.WriteFile("USER.NEW", packed);
    ASSERT_EQ(std::rename((board_.path() + "/USER.NEW").c_str(), LogPath().c_str()), 0);
    r.SetDeletionFlag(-1);
    EXPECT_FALSE(log_.WriteRecord(1, r));
    EXPECT_EQ(log_.refusal(), WriteRefusal::kReplaced);
    EXPECT_EQ(board_.ReadFile("USER.LOG"), packed);
    // Read afresh, it is.
    log_.ReadRecord(1, r);
    r.SetDeletionFlag(-1);
    EXPECT_TRUE(log_.WriteRecord(1, r));
    EXPECT_EQ(OnDisk(1).DeletionFlag(), -1);
    EXPECT_EQ(OnDisk(1).Comments(), Caller("BOB", 4).Comments());
  }
}

TEST_F(SharedUserLogTest, ARecordGoneFromAShrunkLogIsNotWrittenBack) {
  UserRecord r;
  log_.ReadRecord(3, r);
  ASSERT_EQ(::truncate(LogPath().c_str(), 400), 0);
  r.SetDeletionFlag(-1);
  EXPECT_FALSE(log_.WriteRecord(3, r));
  EXPECT_EQ(board_.ReadFile("USER.LOG").size(), 400u);
}

// In a child process: whether a lock on the bytes can be had at once, through the classic
// process-owned locks and through open file description ones.
bool OthersCanLock(const std::string& path, std::int64_t start, std::int64_t length) {
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    bool classic = ::fcntl(fd, F_SETLK, &lock) == 0;
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_SETLK, &lock);
    lock.l_type = F_WRLCK;
    lock.l_pid = 0;
    bool own = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    ::_exit(classic && own ? 0 : classic || own ? 2 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the two kinds disagree";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SharedUserLogTest, ALockKeepsOtherProcessesOffItsBytesOnly) {
  File& file = log_.file();
  {
    File::RangeLock lock = file.LockRange(200, 200);
    EXPECT_FALSE(OthersCanLock(LogPath(), 200, 200));
    EXPECT_FALSE(OthersCanLock(LogPath(), 399, 1));
    EXPECT_TRUE(OthersCanLock(LogPath(), 0, 200));
    EXPECT_TRUE(OthersCanLock(LogPath(), 400, 200));
  }
  EXPECT_TRUE(OthersCanLock(LogPath(), 200, 200)) << "released";
  File::RangeLock end = file.LockRange(600, 0);
  EXPECT_FALSE(OthersCanLock(LogPath(), 100000, 200)) << "to the end, however far";
  end.Release();
  EXPECT_TRUE(OthersCanLock(LogPath(), 600, 0));
}

}  // namespace
}  // namespace korva
