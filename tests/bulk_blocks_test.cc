// Search, tag, untag and the listing over logs of several blocks: the same records found, marked
// and listed wherever the block edges fall, a log changed by another program between the redraw
// and the run, and another writer during a tag run.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "data/record_blocks.h"
#include "errors/run_time_errors.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::RunUntilDone;

constexpr RecordNumber kBlock = RecordBlocks::kRecordsPerBlock;
constexpr RecordNumber kMarkBlock = RecordBlocks::kRecordsPerMarkingBlock;  // tag and untag

UserRecord Caller(RecordNumber n, int times_on = 100, const std::string& last = "USER") {
  UserRecord r = MakeUser(std::string("N").append(std::to_string(n)), last);
  r.SetTimesOn(times_on);
  return r;
}

std::vector<UserRecord> Callers(RecordNumber count) {
  std::vector<UserRecord> users;
  for (RecordNumber n = 1; n <= count; ++n)
    users.push_back(Caller(n));
  return users;
}

std::string RecordLine(const ScreenBuffer& s) {
  std::string row = s.RowText(4);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::string Numbers(RecordNumber n, RecordNumber count) {
  return "  User Record # " + std::to_string(n) + " of " + std::to_string(count);
}

class BulkBlocksTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> WriteLog(std::vector<UserRecord> users, std::size_t tail = 0) {
    users[0].SetLogVersion(2);
    std::vector<std::uint8_t> bytes = RecordBytes(users);
    bytes.resize(bytes.size() + tail, 'z');
    board_.WriteFile("USER.LOG", bytes);
    return bytes;
  }
  testing::ScratchBoard board_;
};

TEST_F(BulkBlocksTest, SearchFindsTheMatchWhereverTheBlockEdgesFall) {
  const RecordNumber count = 2 * kBlock + 10;
  struct Case {
    bool backward;    // from the last record, else from the first
    RecordNumber at;  // the one record that matches
  };
  // Forward from record 1 the blocks are 2 to kBlock + 1, then kBlock + 2 on; backward from the
  // last they end at count - 1, then at count - kBlock - 1.
  const Case cases[] = {
      {false, 2},        {false, kBlock + 1},    {false, kBlock + 2},        {false, count},
      {true, count - 1}, {true, count - kBlock}, {true, count - kBlock - 1}, {true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.backward ? "backward" : "forward") + " to " + std::to_string(c.at));
    std::vector<UserRecord> users = Callers(count);
    users[c.at - 1] = Caller(c.at, 100, "TARGET");
    WriteLog(users);
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    if (c.backward) p.Keys({kKeyEnd});
    p.Keys({c.backward ? kKeyLeft : kKeyRight, 'A', kKeyEnter});
    p.Text("target");
    p.Keys({kKeyEnter});
    ASSERT_FALSE(RunUntilDone(p).has_value());
    EXPECT_EQ(RecordLine(p.Screen()), Numbers(c.at, count));
    EXPECT_EQ(p.Screen().RowText(7).substr(0, 49),
              "                              Last Name :  TARGET");
  }
}

// The keyboard as a scan sees it once the script is done: Esc at the look number esc_at.
class EscAtLook : public VirtualPlatform {
 public:
  EscAtLook(const std::string& root, int esc_at) : VirtualPlatform(root), esc_at_(esc_at) {}
  KeyCode ReadKeyNoWait() override {
    const KeyCode key = VirtualPlatform::ReadKeyNoWait();
    if (key != kNoKey || !ScriptDone()) return key;
    return ++looks_ == esc_at_ ? kKeyEsc : kNoKey;
  }

 private:
  const int esc_at_;
  int looks_ = 0;
};

TEST_F(BulkBlocksTest, EscStopsTheSearchBeforeTheNextBlock) {
  const RecordNumber count = 3 * kBlock;
  WriteLog(Callers(count));
  struct Case {
    std::vector<KeyCode> typed;  // before the scan: all read at its first look
    int esc_at;                  // the look that finds an Esc, once those are read
    RecordNumber stopped;        // the record about to be examined
  };
  const Case cases[] = {
      {{'q', kKeyPgUp, kKeyEsc}, 0, 2},
      {{}, 1, 2},
      {{'q', 'q'}, 2, kBlock + 2},
      {{}, 3, 2 * kBlock + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopped);
    EscAtLook p(board_.path(), c.esc_at);
    std::vector<ScreenBuffer> seen;
    p.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
    p.Keys({'x', kKeyRight, 'A', kKeyEnter});
    p.Text("NOBODY");
    p.Keys({kKeyEnter});
    for (KeyCode key : c.typed)
      p.Keys({key});
    ASSERT_FALSE(RunUntilDone(p).has_value());
    const ScreenBuffer* box = nullptr;
    for (const ScreenBuffer& s : seen) {
      if (s.RowText(11).find("Search Aborted By User") != std::string::npos) box = &s;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(RecordLine(*box).substr(0, 26), Numbers(c.stopped, count))
        << "where the scan stopped";
    EXPECT_EQ(RecordLine(p.Screen()), Numbers(1, count));
  }
}

TEST_F(BulkBlocksTest, TagAndUntagChangeOnlyTheMarksAtEveryBlockEdge) {
  const RecordNumber count = 2 * kMarkBlock + 7;
  const std::vector<RecordNumber> few_calls = {
      1, 2, kMarkBlock - 1, kMarkBlock, kMarkBlock + 1, 2 * kMarkBlock, 2 * kMarkBlock + 1, count};
  std::vector<UserRecord> users = Callers(count);
  for (RecordNumber n : few_calls)
    users[n - 1].SetTimesOn(1);
  users[0].SetSecurityLevel(999);  // record 1 is never tagged
  const std::vector<std::uint8_t> before = WriteLog(users, 150);

  VirtualPlatform tag(board_.path());
  tag.Keys({'x', kKeyTab, '3', kKeyEnter, 'y', kKeyEnter, 'k'});
  ASSERT_FALSE(RunUntilDone(tag).has_value());
  std::vector<std::uint8_t> expected = before;
  for (RecordNumber n : few_calls) {
    if (n == 1) continue;
    expected[(n - 1) * 200 + 2] = expected[(n - 1) * 200 + 3] = 0xff;
  }
  EXPECT_EQ(board_.ReadFile("USER.LOG"), expected);
  EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{"Tagged 7 Users for DELETION"});
  EXPECT_EQ(RecordLine(tag.Screen()), Numbers(1, count));

  VirtualPlatform untag(board_.path());
  untag.Keys({'x', kKeyShiftTab, 'y', kKeyEnter, 'k', 'k'});
  ASSERT_FALSE(RunUntilDone(untag).has_value());
  EXPECT_EQ(board_.ReadFile("USER.LOG"), before);
}

TEST_F(BulkBlocksTest, TagAndUntagCountTheLogAsItIsWhenTheRunStarts) {
  struct Case {
    const char* name;
    bool untag;
    RecordNumber at_start, when_run;  // records when KORVA drew the screen, and when it ran
  };
  const Case cases[] = {{"tag after the log shrank", false, 10, 6},
                        {"tag after it grew", false, 5, 8},
                        {"untag after the log shrank", true, 10, 6},
                        {"untag after it grew", true, 5, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UserRecord> users;
    for (RecordNumber n = 1; n <= std::max(c.at_start, c.when_run); ++n) {
      users.push_back(Caller(n, 1));
      users.back().SetDeletionFlag(c.untag ? -1 : 0);
    }
    std::vector<UserRecord> first(users.begin(), users.begin() + c.at_start);
    WriteLog(first);
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    // The keys after the first screen: the log changes outside KORVA before the run's key.
    std::vector<KeyCode> keys =
        c.untag ? std::vector<KeyCode>{kKeyShiftTab, 'y', kKeyEnter, 'k', 'k'}
                : std::vector<KeyCode>{kKeyTab, '1', kKeyEnter, 'y', kKeyEnter, 'k'};
    std::size_t next = 0;
    p.SetKeySource([&]() -> KeyCode {
      if (next == 0) {
        users[0].SetLogVersion(2);
        board_.WriteFile("USER.LOG", RecordBytes(std::vector<UserRecord>(
                                         users.begin(), users.begin() + c.when_run)));
      }
      return next < keys.size() ? keys[next++] : kNoKey;
    });
    ASSERT_FALSE(RunUntilDone(p).has_value());
    std::vector<std::uint8_t> now = board_.ReadFile("USER.LOG");
    ASSERT_EQ(now.size(), std::size_t(c.when_run) * 200) << "the log neither grew nor shrank";
    for (RecordNumber n = 1; n <= c.when_run; ++n) {
      UserRecord expected = users[n - 1];
      expected.SetDeletionFlag(c.untag ? 0 : -1);
      EXPECT_TRUE(
          std::equal(now.begin() + (n - 1) * 200, now.begin() + n * 200, expected.bytes().begin()))
          << "record " << n;
    }
    const std::string counted = std::to_string(c.when_run);
    EXPECT_EQ(
        board_.ChangeLines(),
        std::vector<std::string>{c.untag ? "UnTagged " + counted + " Users marked for DELETION"
                                         : "Tagged " + counted + " Users for DELETION"});
    std::remove((board_.path() + "/Node.Log").c_str());
  }
}

// The board changes the calls of a user (security 999, never tagged) while the tag run works on
// the user's block: without a lock, between the block's read and its write; with a lock, from a
// process that has to wait for the block's, taken before the block is written (for the first
// block when it is read again, for the next one before its only read). Nothing of either is
// lost, and a block that nobody touched is written in one piece.
TEST_F(BulkBlocksTest, AnotherWriterDuringATagRunLosesNothing) {
  enum class Writer { kNone, kWithoutLock, kWithLock };
  struct Case {
    const char* name;
    Writer writer;
    int writes;         // of USER.LOG during the run
    int read;           // the read of USER.LOG the writer comes at
    RecordNumber user;  // the user it changes
  };
  const RecordNumber count = 2 * kMarkBlock + 7;
  // The first block is read, then read again under its lock; after a block with changed marks the
  // next is locked before it is read, once.
  const Case cases[] = {
      {"nobody else", Writer::kNone, 3, 2, 4},
      {"a writer without locks", Writer::kWithoutLock, int(kMarkBlock) - 1 + 2, 2, 4},
      {"a writer that locks", Writer::kWithLock, 3, 2, 4},
      {"a writer that locks, at the next block", Writer::kWithLock, 3, 3, kMarkBlock + 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UserRecord> users = Callers(count);
    for (UserRecord& u : users)
      u.SetTimesOn(1);
    users[c.user - 1].SetSecurityLevel(999);
    const std::vector<std::uint8_t> before = WriteLog(users);
    const std::string log = board_.path() + "/USER.LOG";
    const std::int64_t times_on = (c.user - 1) * 200 + 169;
    const std::uint8_t calls[4] = {0x39, 0x30, 0, 0};  // 12345
    bool running = false;
    int reads = 0, writes = 0;
    pid_t child = -1;
    VirtualPlatform p(board_.path());
    p.SetFaultHook([&](const char* operation, const std::string& name) {
      if (!running || name != "USER.LOG") return 0;
      writes += std::string(operation) == "write";
      if (std::string(operation) != "read") return 0;
      ++reads;
      if (c.writer == Writer::kWithoutLock && reads == c.read) {
        int fd = ::open(log.c_str(), O_WRONLY);
        EXPECT_EQ(::pwrite(fd, calls, 4, times_on), 4);
        ::close(fd);
      }
      if (c.writer == Writer::kWithLock && reads == c.read) {
        int tried[2];
        EXPECT_EQ(::pipe(tried), 0);
        child = ::fork();
        if (child == 0) {
          int fd = ::open(log.c_str(), O_WRONLY);
          struct flock lock {};
          lock.l_type = F_WRLCK, lock.l_whence = SEEK_SET, lock.l_start = (c.user - 1) * 200;
          lock.l_len = 200;
          const bool had_to_wait = ::fcntl(fd, F_SETLK, &lock) != 0;
          const char byte = 't';
          const bool told = ::write(tried[1], &byte, 1) == 1;
          const bool wrote =
              ::fcntl(fd, F_SETLKW, &lock) == 0 && ::pwrite(fd, calls, 4, times_on) == 4;
          ::_exit(told && had_to_wait && wrote ? 0 : 1);
        }
        char byte;  // the run goes on once the writer has found the block locked
        EXPECT_EQ(::read(tried[0], &byte, 1), 1);
        ::close(tried[0]);
        ::close(tried[1]);
      }
      return 0;
    });
    p.Keys({'x', kKeyTab, '5', kKeyEnter, 'y'});
    std::vector<KeyCode> keys = {kKeyEnter, 'k'};
    std::size_t next = 0;
    p.SetKeySource([&]() -> KeyCode {
      running = next == 0;  // the Enter that starts the run
      return next < keys.size() ? keys[next++] : kNoKey;
    });
    ASSERT_FALSE(RunUntilDone(p).has_value());
    if (child > 0) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "the locking writer did not wait for the block, or could not write";
    }
    std::vector<std::uint8_t> expected = before;
    for (RecordNumber n = 1; n <= count; ++n) {
      if (n != c.user) expected[(n - 1) * 200 + 2] = expected[(n - 1) * 200 + 3] = 0xff;
    }
    if (c.writer != Writer::kNone) std::copy_n(calls, 4, expected.begin() + times_on);
    EXPECT_EQ(board_.ReadFile("USER.LOG"), expected);
    EXPECT_EQ(writes, c.writes) << "writes of USER.LOG";
    EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{"Tagged " + std::to_string(count - 1) +
                                                             " Users for DELETION"});
    std::remove((board_.path() + "/Node.Log").c_str());
  }
}

// Another program keeps the first block locked: the marks of the second block, which the run
// reads once the first one's were refused, are never written either.
TEST_F(BulkBlocksTest, AMarkingScanRefusedAtOneBlockWritesNoLaterBlock) {
  const std::vector<std::uint8_t> log = WriteLog(Callers(2 * kMarkBlock + 5));
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.05", 1);
  const int held = ::open((board_.path() + "/USER.LOG").c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = kMarkBlock * UserRecord::kSize;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  ErrorSink errors;
  DosFiles files(board_.path(), errors);
  UserLog user_log(files);
  user_log.Open();
  const RecordNumber count = user_log.CountRecords();
  {
    RecordBlocks blocks(user_log, count, false, RecordBlocks::Use::kMarkDeletions);
    RecordNumber last = 0;
    for (RecordNumber n = 1; n <= count && blocks.Record(n) != nullptr; ++n) {
      blocks.SetDeletionFlag(n, -1);
      last = n;
    }
    blocks.Finish();
    EXPECT_EQ(blocks.Stopped(), WriteRefusal::kLocked);
    EXPECT_EQ(last, kMarkBlock) << "records were handed out past the refused block";
  }
  ::close(held);
  ::unsetenv("KORVA_DEVICE_TIMEOUT");
  EXPECT_EQ(board_.ReadFile("USER.LOG"), log);
}

TEST_F(BulkBlocksTest, AReadErrorInTheMiddleOfATagRunEndsItAtTheFirstRecordNotRead) {
  const RecordNumber count = 3 * kMarkBlock;
  std::vector<UserRecord> users = Callers(count);
  for (UserRecord& u : users)
    u.SetTimesOn(1);
  const std::vector<std::uint8_t> before = WriteLog(users);
  VirtualPlatform p(board_.path());
  std::vector<ScreenBuffer> seen;
  p.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  bool running = false;
  int reads = 0;
  // The third read is the second block's: the first is read again before its marks are written.
  p.SetFaultHook([&](const char* operation, const std::string& name) {
    return running && name == "USER.LOG" && std::string(operation) == "read" && ++reads == 3 ? EIO
                                                                                             : 0;
  });
  p.Keys({'x', kKeyTab, '5', kKeyEnter, 'y'});
  std::vector<KeyCode> keys = {kKeyEnter, 'k'};
  std::size_t next = 0;
  p.SetKeySource([&]() -> KeyCode {
    running = next == 0;  // the Enter that starts the run
    return next < keys.size() ? keys[next++] : kNoKey;
  });
  std::optional<RunResult> result = RunUntilDone(p);
  ASSERT_TRUE(result.has_value()) << "the read error did not end the program";
  EXPECT_NE(result->status, 0);
  const ScreenBuffer* box = nullptr;
  for (const ScreenBuffer& s : seen) {
    if (s.RowText(12).find("ERROR:Disk-Media Error") != std::string::npos) box = &s;
  }
  ASSERT_NE(box, nullptr) << "no fatal box";
  const std::string numbers = Numbers(kMarkBlock + 1, count);
  EXPECT_EQ(RecordLine(*box).substr(0, numbers.size()), numbers);
  std::vector<std::uint8_t> now = board_.ReadFile("USER.LOG");
  ASSERT_EQ(now.size(), before.size());
  for (RecordNumber n = 1; n <= count; ++n) {
    EXPECT_EQ(now[(n - 1) * 200 + 2], n <= kMarkBlock ? 0xff : 0) << "record " << n;
  }
  EXPECT_TRUE(board_.ChangeLines().empty());
}

// USER.LOG made unwritable for the test's length: immutable for root, whom permissions do not
// stop; read-only for anyone else.
class Unwritable {
 public:
  explicit Unwritable(std::string path) : path_(std::move(path)) { Set(true); }
  ~Unwritable() { Set(false); }
  bool ok() const { return ok_; }

 private:
  void Set(bool on) {
    if (::geteuid() != 0) {
      ok_ = ::chmod(path_.c_str(), on ? 0444 : 0644) == 0;
      return;
    }
    int fd = ::open(path_.c_str(), O_RDONLY);
    int flags = 0;
    ok_ = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok_ = ok_ && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
  }
  std::string path_;
  bool ok_ = false;
};

TEST_F(BulkBlocksTest, TheUnattendedListingOnlyReadsTheLog) {
  const RecordNumber count = kBlock + 3;
  const std::vector<std::uint8_t> before = WriteLog(Callers(count), 120);
  Unwritable unwritable(board_.path() + "/USER.LOG");
  if (!unwritable.ok()) GTEST_SKIP() << "this file system cannot make a file unwritable";
  VirtualPlatform p(board_.path());
  std::optional<RunResult> result = RunUntilDone(p, {"/FILE"});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 0) << result->message;
  std::vector<std::uint8_t> listing = board_.ReadFile("KORVA.LOG");
  const std::string text(listing.begin(), listing.end());
  EXPECT_NE(text.find("User # " + std::to_string(kBlock) + " \r\n User Name: N" +
                      std::to_string(kBlock) + " USER\r\n"),
            std::string::npos);
  EXPECT_NE(text.find(" Total Number Of Users in Log:  " + std::to_string(count) + " \r\r\r\n"),
            std::string::npos)
      << text.substr(text.size() - 200);
  EXPECT_EQ(board_.ReadFile("USER.LOG"), before);
}

}  // namespace
}  // namespace korva
