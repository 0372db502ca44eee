// An import with company: the board counts calls and adds callers while KORVA imports a change
// to every user and adds one; every call and every caller of the board stays.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "exchange_support.h"

namespace korva {
namespace {

using testing::AsBytes;
using testing::MakeUser;
using testing::RunExchangeOn;
using testing::ScratchBoard;

constexpr int kUsers = 3000;

// Waits until the range can be had. The lock belongs to the open file description, not to the
// process, so the board's thread and the import conflict although they share one process. A length
// of 0 reaches past the end of the file, however far it grows.
bool LockRange(int fd, off_t start, off_t length, short type) {
  // The braces zero l_pid as well, which open file description locks require.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return ::fcntl(fd, F_OFD_SETLKW, &lock) == 0;
}

// The board: under a lock on the record, adds a call to a user's TimesOn; now and then, under a
// lock from the end of the log, adds a caller there.
class Board {
 public:
  explicit Board(const std::string& log) : fd_(::open(log.c_str(), O_RDWR)), calls_(kUsers + 1) {}
  ~Board() { ::close(fd_); }

  void Run(const std::atomic<bool>& stop) {
    std::mt19937 random(7);
    for (long i = 0; !stop; ++i) {
      if (i % 100 == 99) {
        AddCaller();
        continue;
      }
      const int n = 1 + static_cast<int>(random() % kUsers);
      // Records count from 1: number 3 starts at byte 400.
      const off_t at = static_cast<off_t>(n - 1) * 200;
      ASSERT_TRUE(LockRange(fd_, at, 200, F_WRLCK));
      UserRecord r;
      ASSERT_EQ(::pread(fd_, r.bytes().data(), 200, at), 200);
      r.SetTimesOn(r.TimesOn() + 1);
      // Only the four bytes of TimesOn go back, and they were read under the lock, so the import's
      // change to the name or comments is not overwritten.
      ASSERT_EQ(
          ::pwrite(fd_, r.bytes().data() + field::kTimesOn.offset, 4, at + field::kTimesOn.offset),
          4);
      ASSERT_TRUE(LockRange(fd_, at, 200, F_UNLCK));
      ++calls_[static_cast<std::size_t>(n)];
    }
  }
  const std::vector<int>& calls() const { return calls_; }
  int added() const { return added_; }

 private:
  void AddCaller() {
    for (;;) {
      // Rounds down to a whole record: 600,150 bytes give 600,000.
      const off_t end = ::lseek(fd_, 0, SEEK_END) / 200 * 200;
      ASSERT_TRUE(LockRange(fd_, end, 0, F_WRLCK));
      // The log may have grown while the lock was awaited; a caller written at the old end would
      // then cover the import's new record.
      if (::lseek(fd_, 0, SEEK_END) / 200 * 200 == end) {
        UserRecord r = MakeUser("BOARD" + std::to_string(added_), "CALLER");
        ASSERT_EQ(::pwrite(fd_, r.bytes().data(), 200, end), 200);
        ++added_;
      }
      ASSERT_TRUE(LockRange(fd_, end, 0, F_UNLCK));
      return;
    }
  }

  int fd_;
  // Indexed by record number, so slot 0 stays unused.
  std::vector<int> calls_;
  int added_ = 0;
};

TEST(ImportWithCompany, ASecondWriterLosesNothing) {
  ScratchBoard scratch;
  std::vector<UserRecord> users;
  std::string csv = "Record,FirstName,Comments\r\n";
  for (int i = 1; i <= kUsers; ++i) {
    UserRecord r = MakeUser(std::string("U").append(std::to_string(i)), "LEE");
    r.SetTimesOn(100);
    users.push_back(r);
    csv += std::to_string(i) + ",U" + std::to_string(i) + ",NEW " + std::to_string(i) + "\r\n";
  }
  // An empty Record cell asks for a new user.
  csv += ",ZED,added\r\n";
  scratch.WriteUserLog(users);
  scratch.WriteFile("all.csv", AsBytes(csv));

  Board board(scratch.path() + "/USER.LOG");
  std::atomic<bool> stop = false;
  std::thread writer([&] { board.Run(stop); });
  const testing::ExchangeRun run =
      RunExchangeOn(scratch, {"--import", scratch.path() + "/all.csv"});
  stop = true;
  // The board's counts are plain members, read only after the join. The join also precedes the
  // ASSERT, whose early return would otherwise destroy a running thread and end the program.
  writer.join();
  ASSERT_EQ(run.status, 0) << run.err << run.message;

  const std::vector<std::uint8_t> log = scratch.ReadFile("USER.LOG");
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kUsers + board.added() + 1) * 200);
  long calls = 0;
  for (int n = 1; n <= kUsers; ++n) {
    UserRecord r;
    std::copy_n(log.begin() + (n - 1) * 200, 200, r.bytes().begin());
    EXPECT_EQ(r.TimesOn(), 100 + board.calls()[static_cast<std::size_t>(n)]) << "record " << n;
    // The comment fills 25 characters: for record 7, "NEW 7" and 20 spaces.
    EXPECT_EQ(r.Comments(), testing::AsText(AsBytes("NEW " + std::to_string(n))) +
                                std::string(21 - std::to_string(n).size(), ' '));
    calls += board.calls()[static_cast<std::size_t>(n)];
  }
  int callers = 0, zeds = 0;
  // The added users are recognised by name, since ZED may land before, between or after the
  // board's callers.
  for (std::size_t at = kUsers * 200; at < log.size(); at += 200) {
    UserRecord r;
    std::copy_n(log.begin() + static_cast<long>(at), 200, r.bytes().begin());
    callers += r.FirstName().rfind("BOARD", 0) == 0;
    zeds += r.FirstName().rfind("ZED\r", 0) == 0;
  }
  EXPECT_EQ(callers, board.added());
  EXPECT_EQ(zeds, 1);
  EXPECT_GT(calls, 0);  // the board was busy during the import
  ::testing::Test::RecordProperty("calls", static_cast<int>(calls));
}

}  // namespace
}  // namespace korva
