/*
 * Checks UserLog against files byte by byte: the tests put a USER.LOG of a chosen length on a
 * scratch board, open the log on it and compare counts, records or the whole file afterwards.
 * Records are 200 bytes long and numbered from 1. Failures pass through one shared ErrorSink,
 * which calls a handler if one is set and otherwise ends the program.
 */
#include "data/user_log.h"

#include <gtest/gtest.h>

#include "platform/program_end.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::ScratchBoard;

// Members are built from top to bottom: files_ needs the board's path and the sink, and log_ needs
// files_, so the order of declaration matters.
class UserLogTest : public ::testing::Test {
 protected:
  ErrorSink errors_;
  ScratchBoard board_;
  DosFiles files_{board_.path(), errors_};
  UserLog log_{files_};
};

TEST_F(UserLogTest, CountsWholeRecordsOnly) {
  // 450 bytes make two records with 50 bytes over, which count as nothing.
  for (auto [length, count] : {std::pair{0, 0}, {199, 0}, {200, 1}, {450, 2}, {600, 3}}) {
    board_.WriteFile("USER.LOG", std::vector<std::uint8_t>(length, 'x'));
    log_.Open();
    EXPECT_EQ(log_.CountRecords(), count) << length << " bytes";
    log_.Close();
  }
}

TEST_F(UserLogTest, ReadsPastTheEndAsZeroBytes) {
  board_.WriteFile("USER.LOG", RecordBytes({MakeUser("ANN", "LEE")}));
  log_.Open();
  // Filled beforehand, so that a read leaving r untouched would fail the comparison.
  UserRecord r = MakeUser("X", "Y");
  log_.ReadRecord(2, r);
  EXPECT_EQ(r, UserRecord());
  log_.ReadRecord(1, r);
  EXPECT_EQ(r, MakeUser("ANN", "LEE"));
}

TEST_F(UserLogTest, APartialRecordReadsAsZeroBytes) {
  std::vector<std::uint8_t> bytes = RecordBytes({MakeUser("A", "B")});
  bytes.resize(250, 'z');
  board_.WriteFile("USER.LOG", bytes);
  log_.Open();
  UserRecord r = MakeUser("X", "Y");
  log_.ReadRecord(2, r);
  EXPECT_EQ(r, UserRecord());
}

TEST_F(UserLogTest, AppendingToAnOddLengthLogLandsAtTheLastWholeRecord) {
  std::vector<std::uint8_t> bytes = RecordBytes({MakeUser("A", "B"), MakeUser("C", "D")});
  // Two records take 400 bytes and 50 stray ones follow. The new record starts at offset 400 and
  // covers them, so the file ends at exactly 600 bytes.
  bytes.resize(450, 'z');
  board_.WriteFile("USER.LOG", bytes);
  log_.Open();
  UserRecord added = MakeUser("NEW", "USER");
  EXPECT_EQ(log_.AppendRecord(added), 3);
  EXPECT_EQ(log_.CountRecords(), 3);
  std::vector<std::uint8_t> expected = RecordBytes({MakeUser("A", "B"), MakeUser("C", "D"), added});
  EXPECT_EQ(board_.ReadFile("USER.LOG"), expected);
}

TEST_F(UserLogTest, SaveCurrentRecordWritesInPlaceAndReadsBack) {
  board_.WriteFile("USER.LOG",
                   RecordBytes({MakeUser("A", "B"), MakeUser("C", "D"), MakeUser("E", "F")}));
  log_.Open();
  UserRecord r;
  log_.ReadRecord(2, r);
  r.SetFirstName("NEW\r");
  r.SetLastName("NAME\r");
  EXPECT_TRUE(log_.SaveCurrentRecord(2, r));
  EXPECT_EQ(r, MakeUser("NEW", "NAME"));
  EXPECT_EQ(board_.ReadFile("USER.LOG"),
            RecordBytes({MakeUser("A", "B"), MakeUser("NEW", "NAME"), MakeUser("E", "F")}));
}

TEST_F(UserLogTest, FailuresGoToTheErrorHandlerWithTheirNumber) {
  std::vector<int> numbers;
  errors_.SetHandler([&](int number, const std::string&) { numbers.push_back(number); });
  log_.Open();  // no USER.LOG here
  EXPECT_FALSE(log_.IsOpen());
  board_.WriteFile("USER.LOG", RecordBytes({MakeUser("A", "B")}));
  log_.Open();
  UserRecord r = MakeUser("X", "Y");
  log_.ReadRecord(0, r);
  EXPECT_EQ(r, UserRecord());
  // 53 comes from opening the missing file and 63 from record number 0; the second Open succeeds
  // and adds nothing.
  EXPECT_EQ(numbers, (std::vector<int>{53, 63}));
}

TEST_F(UserLogTest, WithoutAHandlerAFailureEndsTheProgram) {
  try {
    log_.Open();
    FAIL() << "a missing USER.LOG was opened";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status(), 0);
    EXPECT_NE(end.message().find("USER.LOG"), std::string::npos) << end.message();
  }
}

}  // namespace
}  // namespace korva
