// korva --check: a line for each fault, with the record and the field; exit status 0 for a
// sound log, 1 with findings, 2 when the log cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "errors/run_time_errors.h"
#include "exchange/check_log.h"
#include "exchange/pair_sort.h"
#include "exchange_support.h"
#include "platform/program_end.h"
#include "tools/demo_users.h"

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
    // Eight characters, as ANLE1111 for the first user. The number differs for each user, so no
    // two stems are the same.
    r.SetUserFileStem(std::string(names[i]).substr(0, 2) + "LE" + std::to_string(1111 + i));
    users.push_back(r);
  }
  // The version of the whole log is kept in its first record.
  users[0].SetLogVersion(2);
  return users;
}

// One way to spoil a sound log: make changes the users in place, and finding is the line expected
// for it, without its line end.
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
  // The whole output is compared, so a fault that gives a second line, or a finding on another
  // record, fails as well.
  EXPECT_EQ(run.out, std::string(GetParam().finding) + "\nUSER.LOG: 10 records, 1 finding(s)\n");
}

// The users are indexed from 0 and the records numbered from 1, so u[3] is record 4. Positions
// within a field also count from 1, so the byte at offset + 1 is position 2.
const Fault kFaults[] = {
    {"LogVersion", [](auto& u) { u[0].SetLogVersion(1); },
     "record 1: LogVersion: 1, below 2: KORVA refuses the log at its start"},
    {"NoTerminator", [](auto& u) { u[1].SetLastName("LEE"); },
     "record 2: LastName: no carriage return ends the name"},
    {"ControlBytes",
     [](auto& u) {
       // The text is split because a hex escape takes in all the hex digits after it: \x07
       // directly followed by B would be the single byte 0x7B.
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
       // Blanks at the start and the case of letters do not count when names are compared, so "
       // ann" and "lee" are the same user as ANN LEE.
       u[8].SetFirstName(" ann\r");
       u[8].SetLastName("lee\r");
     },
     "record 9: FirstName, LastName: the same as record 1 (ANN LEE)"},
    {"SameStem", [](auto& u) { u[9].SetUserFileStem(u[6].UserFileStem()); },
     "record 10: UserFileStem: the same as record 7 (GULE1117)"},
    {"SameNamesPastADeletedOne",
     [](auto& u) {
       // With record 1 deleted, its name counts no longer. Record 4 becomes the first live ANN
       // LEE, and record 9 is reported against it and not against record 1.
       u[0].SetDeletionFlag(-1);
       u[3].SetFirstName("ANN\r");
       u[8].SetFirstName("ANN\r");
       u[3].SetLastName("LEE\r");
       u[8].SetLastName("LEE\r");
     },
     "record 9: FirstName, LastName: the same as record 4 (ANN LEE)"},
    {"EmptyFirstName", [](auto& u) { u[1].SetFirstName("   \r"); },
     "record 2: FirstName: empty, where the editor needs a first name"},
    {"NoFirstNameAtAll", [](auto& u) { u[1].SetFirstName("\r"); },
     "record 2: FirstName: empty, where the editor needs a first name"},
    {"StemOfOddCharacters", [](auto& u) { u[3].SetUserFileStem("AB.d12 4"); },
     "record 4: UserFileStem: \"AB.d12 4\": \".\" at position 3 is no initial an add makes, and "
     "2 more"},
    {"StemWithALetterForADigit", [](auto& u) { u[3].SetUserFileStem("ABCD12X4"); },
     "record 4: UserFileStem: \"ABCD12X4\": \"X\" at position 7 is no digit"},
    {"StemOfZeroBytes", [](auto& u) { u[3].SetUserFileStem(std::string(8, '\0')); },
     "record 4: UserFileStem: \"\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\": \"\u2400\" at "
     "position 1 is no initial an add makes, and 7 more"},
    {"BytesAfterTheCarriageReturn", [](auto& u) { u[2].SetPassword("PW\rOLDPW"); },
     "record 3: Password: \"OLDPW\" at position 4, after the carriage return that ends the name"},
    {"AControlCodeAfterTheCarriageReturn",
     [](auto& u) { u[2].bytes()[field::kLastName.offset + 25] = 7; },
     "record 3: LastName: \"\u2022\" at position 26, after the carriage return that ends the "
     "name"},
};

// The name of each case becomes part of the test's name, where GoogleTest takes only letters,
// digits and underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Faults, CheckFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A change to a sound log that has to leave it sound.
struct Sound {
  const char* name;
  std::function<void(std::vector<UserRecord>&)> make;
};

class CheckSoundTest : public ::testing::TestWithParam<Sound> {};

TEST_P(CheckSoundTest, SaysNothingAndEndsWithZero) {
  ScratchBoard board;
  std::vector<UserRecord> users = SoundUsers();
  GetParam().make(users);
  board.WriteFile("USER.LOG", testing::RecordBytes(users));
  const testing::ExchangeRun run = RunExchangeOn(board, {"--check"});
  EXPECT_EQ(run.status, 0) << run.message;
  // A sound log gives no summary line either; the exit status alone tells the result.
  EXPECT_EQ(run.out, "");
  // The check leaves no trace in the activity log, which an ordinary start would create.
  EXPECT_FALSE(std::filesystem::exists(board.path() + "/Node.Log"));
}

const Sound kSound[] = {
    {"AsMade", [](auto&) {}},
    {"ANameSharedWithADeletedUser",
     [](auto& u) {
       // The stem stays this user's own, since a shared stem is a finding whether or not a user is
       // deleted.
       u[4].SetFirstName("ANN\r");
       u[4].SetLastName("LEE\r");
       u[4].SetDeletionFlag(-1);
     }},
    {"ANameTwoDeletedUsersShare",
     [](auto& u) {
       u[0].SetDeletionFlag(-1);
       u[4].SetFirstName("ANN\r");
       u[4].SetDeletionFlag(-1);
     }},
    {"ZeroBytesAfterTheCarriageReturns",
     [](auto& u) {
       for (const RecordField& f : {field::kFirstName, field::kLastName, field::kPassword}) {
         auto bytes = u[5].bytes().begin() + f.offset;
         // Only zero bytes are put after the carriage return; other bytes there, such as the rest
         // of an old password, are a finding. Each of the three names must hold a carriage return:
         // without one, find gives the end of the field and the + 1 would step past it.
         std::fill(std::find(bytes, bytes + f.width, '\r') + 1, bytes + f.width, 0);
       }
     }},
    {"StemsOfMarksAFileNameTakes", [](auto& u) { u[2].SetUserFileStem("#!-_0000"); }},
};

INSTANTIATE_TEST_SUITE_P(Sound, CheckSoundTest, ::testing::ValuesIn(kSound),
                         [](const auto& info) { return std::string(info.param.name); });

// A log another program cuts short while it is checked: the summary counts the records checked.
TEST(CheckLog, ALogCutWhileItIsCheckedIsSaid) {
  ScratchBoard board;
  std::vector<UserRecord> users;
  // 700 records of 200 bytes are 140,000 bytes, enough for each pass to need several reads. Names
  // and stems are all different, so that the cut is the only finding.
  for (int n = 1; n <= 700; ++n) {
    UserRecord r = MakeUser("U" + std::to_string(n), "LEE");
    r.SetUserFileStem("ST" + std::to_string(100000 + n));
    users.push_back(r);
  }
  users[0].SetLogVersion(2);
  board.WriteFile("USER.LOG", testing::RecordBytes(users));
  VirtualPlatform platform(board.path());
  int reads = 0;
  const std::string log = board.path() + "/USER.LOG";
  // The first pass reads the three blocks; the last pass finds the log cut before its first.
  platform.Files().SetFaultHook([&](const char* operation, const std::string& name) {
    // The order of the tests matters: reads goes up only for a read of USER.LOG, so other
    // operations and files do not shift the count. The fourth read is the first of the last pass,
    // and the file is cut just before it is carried out.
    if (std::string(operation) == "read" && name == "USER.LOG" && ++reads == 4) {
      std::filesystem::resize_file(log, 400 * UserRecord::kSize);
    }
    // Zero means no fault, so the read itself goes ahead on the file as it now is.
    return 0;
  });
  StringOutput out;
  const RunResult result = RunExchange(platform, {"--check"}, out);
  EXPECT_EQ(result.status, 1) << result.message;
  EXPECT_EQ(out.text(),
            "USER.LOG: cut to 400 records by another program while it was checked; the records "
            "after 400 were not checked\nUSER.LOG: 400 records, 1 finding(s)\n");
}

// The demo generator's boards are sound, whatever their seed.
TEST(CheckLog, AGeneratedBoardPasses) {
  for (std::uint32_t seed : {1u, 7u}) {
    ScratchBoard board;
    ASSERT_TRUE(WriteDemoUserLog(board.path() + "/USER.LOG", 2000, seed));
    const testing::ExchangeRun run = RunExchangeOn(board, {"--check"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
  }
}

// Many users sharing names and stems, found by a plain map of each key to its first record,
// and by --check within a memory of 16 pairs, so that the keys are set aside and merged.
TEST(CheckLog, SharedKeysAreFoundWithinAnyMemory) {
  const char* names[] = {"ANN", "BOB", "CY", "DI", "ED", "FLO", "GUS"};
  std::vector<UserRecord> users;
  std::map<std::string, int> first_of_names, first_of_stems;
  std::string expected;
  for (int n = 1; n <= 600; ++n) {
    // The names repeat after 7 * 5 = 35 records and the stems after 250. Record 36 has the names
    // of record 1, BOB BOB, and record 251 has its stem, STEM1001.
    UserRecord r = MakeUser(names[n % 7], names[n % 5]);
    const std::string stem = "STEM" + std::to_string(1000 + n % 250);
    r.SetUserFileStem(stem);
    r.SetDeletionFlag(n % 11 == 0 ? -1 : 0);
    if (n == 1) r.SetLogVersion(2);
    users.push_back(r);
    const std::string name = std::string(names[n % 7]) + " " + names[n % 5];
    // A deleted user is left out of the comparison of names but not of stems: record 22 is
    // deleted, yet record 272 is reported for sharing its stem.
    if (n % 11 != 0) {
      // emplace leaves an entry that is already there alone, so each later record is reported
      // against the first one with that key and not against the one just before it.
      const auto [at, added] = first_of_names.emplace(name, n);
      if (!added) {
        expected += "record " + std::to_string(n) + ": FirstName, LastName: the same as record " +
                    std::to_string(at->second) + " (" + name + ")\n";
      }
    }
    // Comes after the names because a record with both faults gives the line for its names first.
    const auto [at, added] = first_of_stems.emplace(stem, n);
    if (!added) {
      expected += "record " + std::to_string(n) + ": UserFileStem: the same as record " +
                  std::to_string(at->second) + " (" + stem + ")\n";
    }
  }
  // Counted before the summary is added, which is a line but not a finding.
  const long findings = std::count(expected.begin(), expected.end(), '\n');
  expected += "USER.LOG: 600 records, " + std::to_string(findings) + " finding(s)\n";
  ScratchBoard board;
  board.WriteFile("USER.LOG", testing::RecordBytes(users));
  // The same text is expected with ample memory and with 256 bytes, so setting keys aside must
  // change neither the findings nor their order.
  for (std::size_t memory : {kCheckMemory, std::size_t{256}}) {
    VirtualPlatform platform(board.path());
    Korva k(platform);
    k.Unattended = true;
    InstallRunTimeErrorHandler(k);
    StringOutput out;
    EXPECT_EQ(CheckUserLog(k, out, memory), 1);
    EXPECT_EQ(out.text(), expected) << memory;
  }
}

// Past its memory the check sets keys aside in $TMPDIR; where that cannot be, it ends as for a
// log it cannot read, saying why.
TEST(CheckLog, ATemporaryFileThatCannotBeMadeEndsTheCheck) {
  ScratchBoard board;
  board.WriteFile("USER.LOG", testing::RecordBytes(SoundUsers()));
  const char* before = std::getenv("TMPDIR");
  // Copied because setenv may overwrite the text that getenv points to. Afterwards before only
  // tells whether the variable was set at all.
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TMPDIR", (board.path() + "/no such directory").c_str(), 1);
  VirtualPlatform platform(board.path());
  Korva k(platform);
  k.Unattended = true;
  InstallRunTimeErrorHandler(k);
  StringOutput out;
  std::string message;
  // The run-time error comes out of the check as a ProgramEnd. Catching it here lets the test put
  // TMPDIR back; if nothing is thrown, message stays empty and the checks at the end fail.
  try {
    // With room for only 16 pairs, even ten users make the check set keys aside, so it needs its
    // temporary file.
    CheckUserLog(k, out, 16 * sizeof(Pair));
  } catch (const ProgramEnd& end) {
    message = end.message();
  }
  // Put back before the checks, because later tests in this process use the same environment. A
  // variable that was not set is removed, which is not the same as setting it to an empty text.
  if (before != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_NE(message.find("error 53"), std::string::npos) << message;
  EXPECT_NE(message.find("no such directory: create"), std::string::npos) << message;
}

TEST(CheckLog, APartialTailIsAFinding) {
  ScratchBoard board;
  std::vector<std::uint8_t> bytes = testing::RecordBytes(SoundUsers());
  // Ten records are 2000 bytes; without the last 150 there are 1850, which is nine whole records
  // and 50 bytes. The nine are still checked, and the tail is the only finding.
  bytes.erase(bytes.end() - 150, bytes.end());
  board.WriteFile("USER.LOG", bytes);
  const testing::ExchangeRun run = RunExchangeOn(board, {"--check"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "USER.LOG: 1850 bytes, not a whole number of 200-byte records: a partial record of "
            "50 bytes after record 9\nUSER.LOG: 9 records, 1 finding(s)\n");
}

TEST(CheckLog, ALogThatCannotBeReadEndsWithTwo) {
  // No log at all is error 53 and a directory under its name is 75. Both end with 2, so a caller
  // can tell a log that was not checked from one with findings, which ends with 1.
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
