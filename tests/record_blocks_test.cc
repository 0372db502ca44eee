// The block reader of the scans: every record where it lies, whatever the block boundaries, the
// log's length or direction; only deletion marks written, a block whole only when nobody changed
// it since its read; nothing read or written past the end.
#include "data/record_blocks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::ScratchBoard;

constexpr RecordNumber kBlock = RecordBlocks::kRecordsPerBlock;
constexpr RecordNumber kMarkBlock = RecordBlocks::kRecordsPerMarkingBlock;  // tag and untag

std::vector<UserRecord> Users(RecordNumber count) {
  std::vector<UserRecord> users;
  for (RecordNumber n = 1; n <= count; ++n) {
    UserRecord r = MakeUser("USER" + std::to_string(n), "X");
    r.SetTimesOn(static_cast<std::int32_t>(n));
    users.push_back(r);
  }
  return users;
}

class RecordBlocksTest : public ::testing::Test {
 protected:
  RecordBlocksTest() {
    errors_.SetHandler([this](int number, const std::string& detail) {
      reports_.push_back(std::to_string(number) + " " + detail);
    });
  }
  // A log of count records and tail bytes of a partial record after them.
  void WriteLog(RecordNumber count, std::size_t tail = 0) {
    users_ = Users(count);
    bytes_ = RecordBytes(users_);
    bytes_.resize(bytes_.size() + tail, 'z');
    board_.WriteFile("USER.LOG", bytes_);
    log_.Open();
  }

  ErrorSink errors_;
  std::vector<std::string> reports_;
  ScratchBoard board_;
  DosFiles files_{board_.path(), errors_};
  UserLog log_{files_};
  std::vector<UserRecord> users_;
  std::vector<std::uint8_t> bytes_;
};

TEST_F(RecordBlocksTest, EveryRecordInEitherDirectionWhateverTheLength) {
  struct Case {
    RecordNumber count;
    std::size_t tail;
  };
  for (const Case& c :
       {Case{0, 0}, Case{1, 0}, Case{kBlock - 1, 0}, Case{kBlock, 0}, Case{kBlock + 1, 0},
        Case{2 * kBlock + 7, 0}, Case{2 * kBlock + 7, 150}, Case{3, 199}}) {
    SCOPED_TRACE(std::to_string(c.count) + " records and " + std::to_string(c.tail) + " bytes");
    WriteLog(c.count, c.tail);
    for (bool backward : {false, true}) {
      RecordBlocks blocks(log_, c.count, backward);
      int reads = 0;
      for (RecordNumber i = 0; i < c.count; ++i) {
        const RecordNumber n = backward ? c.count - i : i + 1;
        reads += blocks.Reads(n);
        const UserRecord* r = blocks.Record(n);
        ASSERT_NE(r, nullptr) << "record " << n;
        EXPECT_EQ(*r, users_[n - 1]) << "record " << n;
      }
      EXPECT_EQ(reads, (c.count + kBlock - 1) / kBlock) << "one read a block";
      EXPECT_EQ(blocks.Record(c.count + 1), nullptr) << "the partial record is never a record";
      EXPECT_EQ(blocks.Record(0), nullptr);
    }
    log_.Close();
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RecordBlocksTest, AScanFromTheMiddleReadsBlocksFromWhereItStands) {
  WriteLog(3 * kBlock);
  RecordBlocks forward(log_, 3 * kBlock);
  EXPECT_TRUE(forward.Reads(100));
  ASSERT_NE(forward.Record(100), nullptr);
  EXPECT_FALSE(forward.Reads(100 + kBlock - 1)) << "the last record of the block it read";
  EXPECT_TRUE(forward.Reads(100 + kBlock)) << "the first of the next";
  EXPECT_EQ(*forward.Record(100 + kBlock), users_[100 + kBlock - 1]);

  RecordBlocks backward(log_, 3 * kBlock, true);
  ASSERT_NE(backward.Record(kBlock + 10), nullptr);
  EXPECT_FALSE(backward.Reads(11)) << "a backward block ends at the record asked for";
  EXPECT_TRUE(backward.Reads(10));
  EXPECT_EQ(*backward.Record(10), users_[9]);
}

TEST_F(RecordBlocksTest, OnlyTheChangedMarksAreWrittenAndTheFileNeverGrows) {
  WriteLog(2 * kMarkBlock + 7, 150);
  // The first and last record of each block, and one in the middle; one mark set to what it
  // already holds.
  const std::vector<RecordNumber> marked = {
      1, kMarkBlock, kMarkBlock + 1, 2 * kMarkBlock, 2 * kMarkBlock + 1, 2 * kMarkBlock + 7, 50};
  {
    RecordBlocks blocks(log_, 2 * kMarkBlock + 7, false, RecordBlocks::Use::kMarkDeletions);
    for (RecordNumber n = 1; n <= 2 * kMarkBlock + 7; ++n) {
      ASSERT_NE(blocks.Record(n), nullptr);
      bool mark = std::find(marked.begin(), marked.end(), n) != marked.end();
      blocks.SetDeletionFlag(n, mark ? -1 : 0);
    }
    blocks.Finish();
  }
  std::vector<std::uint8_t> expected = bytes_;
  for (RecordNumber n : marked) {
    expected[(n - 1) * 200 + 2] = 0xff;
    expected[(n - 1) * 200 + 3] = 0xff;
  }
  EXPECT_EQ(board_.ReadFile("USER.LOG"), expected);
}

TEST_F(RecordBlocksTest, MarksOfARunCutShortAreNotWritten) {
  WriteLog(10);
  {
    RecordBlocks blocks(log_, 10, false, RecordBlocks::Use::kMarkDeletions);
    ASSERT_NE(blocks.Record(3), nullptr);
    blocks.SetDeletionFlag(3, -1);
  }  // no Finish: the run ended with a fatal error
  EXPECT_EQ(board_.ReadFile("USER.LOG"), bytes_);
}

TEST_F(RecordBlocksTest, ALogThatShrankEndsTheRecordsAndIsNotWrittenPastItsEnd) {
  WriteLog(kMarkBlock + 20);
  RecordBlocks blocks(log_, kMarkBlock + 20, false, RecordBlocks::Use::kMarkDeletions);
  ASSERT_NE(blocks.Record(1), nullptr);
  // Another program cuts the log to kMarkBlock + 5 records and a half.
  bytes_.resize((kMarkBlock + 5) * 200 + 100);
  ASSERT_EQ(::truncate((board_.path() + "/USER.LOG").c_str(), std::int64_t(bytes_.size())), 0);
  for (RecordNumber n = 2; n <= kMarkBlock + 5; ++n)
    ASSERT_NE(blocks.Record(n), nullptr) << n;
  blocks.SetDeletionFlag(kMarkBlock + 5, -1);
  EXPECT_EQ(blocks.Record(kMarkBlock + 6), nullptr);
  blocks.SetDeletionFlag(kMarkBlock + 6, -1);
  blocks.SetDeletionFlag(kMarkBlock + 20, -1);
  blocks.Finish();
  std::vector<std::uint8_t> expected = bytes_;
  expected[(kMarkBlock + 4) * 200 + 2] = expected[(kMarkBlock + 4) * 200 + 3] = 0xff;
  EXPECT_EQ(board_.ReadFile("USER.LOG"), expected);
}

TEST_F(RecordBlocksTest, ABlockChangedSinceItsReadGetsItsMarksAloneWhereTheyAreStillTheirs) {
  WriteLog(20);
  RecordBlocks blocks(log_, 20, false, RecordBlocks::Use::kMarkDeletions);
  for (RecordNumber n = 1; n <= 20; ++n) {
    ASSERT_NE(blocks.Record(n), nullptr);
    blocks.SetDeletionFlag(n, -1);
  }
  // Meanwhile a writer without locks puts another user where record 5 was, changes the calls of
  // record 6 and gives record 7 a mark of its own.
  UserRecord other = MakeUser("OTHER", "ONE");
  std::copy(other.bytes().begin(), other.bytes().end(), bytes_.begin() + 4 * 200);
  bytes_[5 * 200 + 169] = 77;
  bytes_[6 * 200 + 2] = 1;
  board_.WriteFile("USER.LOG", bytes_);
  blocks.Finish();
  std::vector<std::uint8_t> expected = bytes_;
  for (RecordNumber n = 1; n <= 20; ++n) {
    if (n != 5 && n != 7) expected[(n - 1) * 200 + 2] = expected[(n - 1) * 200 + 3] = 0xff;
  }
  EXPECT_EQ(board_.ReadFile("USER.LOG"), expected);
}

TEST_F(RecordBlocksTest, AReadErrorIsReportedForTheFirstRecordNotRead) {
  WriteLog(3 * kMarkBlock);
  int reads = 0;
  // The third read is the second block's: the first is read again before its marks are written.
  files_.SetFaultHook([&](const char* operation, const std::string&) {
    return std::string(operation) == "read" && ++reads == 3 ? EIO : 0;
  });
  log_.Close();
  log_.Open();
  RecordBlocks blocks(log_, 3 * kMarkBlock, false, RecordBlocks::Use::kMarkDeletions);
  for (RecordNumber n = 1; n <= kMarkBlock; ++n) {
    ASSERT_NE(blocks.Record(n), nullptr);
    blocks.SetDeletionFlag(n, -1);
  }
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(blocks.Record(kMarkBlock + 1), nullptr);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], "72 USER.LOG: read of record " + std::to_string(kMarkBlock + 1) +
                             ": Input/output error");
  blocks.SetDeletionFlag(kMarkBlock + 1, -1);
  blocks.Finish();
  // The marks of the block read were written before the next was read; none after it.
  std::vector<std::uint8_t> now = board_.ReadFile("USER.LOG");
  ASSERT_EQ(now.size(), bytes_.size());
  for (RecordNumber n = 1; n <= 3 * kMarkBlock; ++n) {
    EXPECT_EQ(now[(n - 1) * 200 + 2], n <= kMarkBlock ? 0xff : 0) << "record " << n;
  }
}

}  // namespace
}  // namespace korva
