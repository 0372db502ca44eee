// korva --check: a line for each fault, with the record and the field; exit status 0 for a
// sound log, 1 with findings, 2 when the log cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "exchange_support.h"

namespace korva {
namespace {

using testing::AsBytes;
using testing::MakeUser;
using testing::RunExchangeOn;
using testing::ScratchBoard;

// Users without a fault: names, stems and dates of their own.
std::vector<UserRecord> SoundUsers() {
  std::vector<UserRecord> users;
  const char* names[] = {"ANN", "BOB", "CY", "DI", "ED", "FLO", "GUS", "HAL", "IDA", "JO"};
  for (int i = 0; i < 10; ++i) {
    UserRecord r = MakeUser(names[i], "LEE");
    r.SetUserFileStem(std::string(names[i]).substr(0, 2) + "LE" + std::to_string(1111 + i));
    users.push_back(r);
  }
  users[0].SetLogVersion(2);
  return users;
}

struct Fault {
  const char* name;
  std::function<void(std::vector<UserRecord>&)> make;
  const char* finding;
};

class CheckFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(CheckFaultTest, EachFaultIsOneLineWithItsRecordAndField) {
  ScratchBoard board;
  std::vector<UserRecord> users = SoundUsers();
  GetParam().make(users);
  board.WriteFile("USER.LOG", testing::RecordBytes(users));
  const testing::ExchangeRun run = RunExchangeOn(board, {"--check"});
  EXPECT_EQ(run.status, 1) << run.message;
  EXPECT_EQ(run.out, std::string(GetParam().finding) + "\nUSER.LOG: 10 records, 1 finding(s)\n");
}

const Fault kFaults[] = {
    {"LogVersion", [](auto& u) { u[0].SetLogVersion(1); },
     "record 1: LogVersion: 1, below 2: KORVA refuses the log at its start"},
    {"NoTerminator", [](auto& u) { u[1].SetLastName("LEE"); },
     "record 2: LastName: no carriage return ends the name"},
    {"ControlBytes",
     [](auto& u) {
       u[2].SetCallingFrom(
           "A\x07"
           "B\x1B");
     },
     "record 3: CallingFrom: control code 7 (\u2022) at position 2, and 1 more"},
    {"ZeroInName", [](auto& u) { u[2].bytes()[field::kPassword.offset + 1] = 0; },
     "record 3: Password: control code 0 (\u2400) at position 2"},
    {"Security", [](auto& u) { u[3].SetSecurityLevel(1200); },
     "record 4: SecurityLevel: 1200 is outside 0 to 999, what the editor allows"},
    {"Access", [](auto& u) { u[3].SetAccessLevel(-5); },
     "record 4: AccessLevel: -5 is outside 0 to 1440, what the editor allows"},
    {"Downloads", [](auto& u) { u[3].SetDownloads(-1); },
     "record 4: Downloads: -1 is outside 0 to 2147483647, what the editor allows"},
    {"Date", [](auto& u) { u[4].SetDateLastOn("13-01-2020"); },
     "record 5: DateLastOn: \"13-01-2020\" is not a date mm-dd-yyyy"},
    {"Time", [](auto& u) { u[4].SetTimeFirstOn("25:00:00"); },
     "record 5: TimeFirstOn: \"25:00:00\" is not a time hh:mm:ss"},
    {"Mark", [](auto& u) { u[5].SetDeletionFlag(5); },
     "record 6: DeletionFlag: 5 is no mark (0 live, -1 deleted)"},
    {"SameNames",
     [](auto& u) {
       u[8].SetFirstName(" ann\r");
       u[8].SetLastName("lee\r");
     },
     "record 9: FirstName, LastName: the same as record 1 (ANN LEE)"},
    {"SameStem", [](auto& u) { u[9].SetUserFileStem(u[6].UserFileStem()); },
     "record 10: UserFileStem: the same as record 7 (GULE1117)"},
};

INSTANTIATE_TEST_SUITE_P(Faults, CheckFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckLog, ASoundLogSaysNothingAndEndsWithZero) {
  ScratchBoard board;
  board.WriteFile("USER.LOG", testing::RecordBytes(SoundUsers()));
  const testing::ExchangeRun run = RunExchangeOn(board, {"--check"});
  EXPECT_EQ(run.status, 0) << run.message;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(board.path() + "/Node.Log"));
}

TEST(CheckLog, APartialTailIsAFinding) {
  ScratchBoard board;
  std::vector<std::uint8_t> bytes = testing::RecordBytes(SoundUsers());
  bytes.erase(bytes.end() - 150, bytes.end());
  board.WriteFile("USER.LOG", bytes);
  const testing::ExchangeRun run = RunExchangeOn(board, {"--check"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "USER.LOG: 1850 bytes, not a whole number of 200-byte records: a partial record of "
            "50 bytes after record 9\nUSER.LOG: 9 records, 1 finding(s)\n");
}

TEST(CheckLog, ALogThatCannotBeReadEndsWithTwo) {
  ScratchBoard missing;
  const testing::ExchangeRun none = RunExchangeOn(missing, {"--check"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.message.find("error 53"), std::string::npos) << none.message;
  ScratchBoard directory;
  std::filesystem::create_directory(directory.path() + "/USER.LOG");
  const testing::ExchangeRun dir = RunExchangeOn(directory, {"--check"});
  EXPECT_EQ(dir.status, 2);
  EXPECT_NE(dir.message.find("error 75"), std::string::npos) << dir.message;
}

}  // namespace
}  // namespace korva
