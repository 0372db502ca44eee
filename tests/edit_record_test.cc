// The record editor and delete, checked on the bytes of USER.LOG and Node.Log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "screen/colors.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

// Four initials and four digits. (No std::regex: GCC 12 warns inside it under the sanitizers.)
bool IsStem(const std::string& stem, const std::string& initials) {
  // The length is tested first, so begin() + 4 is only formed on a stem of eight characters.
  return stem.size() == 8 && stem.compare(0, 4, initials) == 0 &&
         std::all_of(stem.begin() + 4, stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using testing::LogRecord;
using testing::MakeUser;
using testing::RecordBytes;
using testing::RunUntilDone;
using testing::ScratchBoard;

// A script has to spend one key on the title before the record keys are read, and one on the
// reminder before the first prompt of an edit. Leaving one out shifts all the keys after it.
constexpr KeyCode kCloseTitle = 'x';
constexpr KeyCode kCloseReminder = 'x';

// The user the tests edit: record 2, who has called before.
UserRecord John() {
  // Mostly different values in the numeric fields, so that an answer stored in the wrong field
  // shows when whole records are compared.
  UserRecord r = MakeUser("JOHN", "DOE", 60, 10);
  r.SetUserFileStem("JDSD1234");
  r.SetDownloads(5);
  r.SetUploads(2);
  r.SetUserSetting1(11);
  r.SetUserSetting2(12);
  r.SetUserSetting3(13);
  r.SetUserSetting4(14);
  r.SetComments("Old friend");
  return r;
}

// Runs the program on a log of two users with a script of keys, then compares the bytes on disk.
// RunUntilDone gives no value when the keys run out while the program still waits for more, and a
// result when the program has ended. Most tests here stop by running out of keys, so they assert
// that there is no value.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() { board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), John()}); }

  // Types each answer and Enter.
  void Answers(VirtualPlatform& p, const std::vector<std::string>& answers) {
    // An empty answer is a bare Enter, which keeps what is stored or, in an add, takes the
    // default. The editor asks nine questions in a fixed order: first name, last name, password,
    // place, access level, security level, downloads, uploads, comments.
    for (const std::string& a : answers) {
      p.Text(a);
      p.Keys({kKeyEnter});
    }
  }
  UserRecord Stored(RecordNumber n) {
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    UserRecord r;
    // Records are 200 bytes and numbered from 1, so record 2 is bytes 200 to 399. The log must
    // hold at least n whole records, or the copy runs past the end of the bytes read.
    std::copy_n(bytes.begin() + (n - 1) * 200, 200, r.bytes().begin());
    return r;
  }
  // Empty as long as no change has been logged. Tests that run the program more than once on a
  // board use ChangeLines instead, which lists the changes of all the runs.
  std::string NodeLog() { return board_.ActivityAfterStart(); }
  // Runs korva on record 2 with the keys that follow.
  VirtualPlatform& Start() {
    // PgUp goes to the higher record number and PgDn to the lower one.
    platform_.Keys({kCloseTitle, kKeyPgUp});
    return platform_;
  }

  // Must come before platform_, whose initializer takes the path of this board.
  ScratchBoard board_;
  VirtualPlatform platform_{board_.path()};
};

TEST_F(EditorTest, TheFirstLetterOfAFirstNameStays) {
  struct Case {
    std::string typed, stored;
  };
  // The stored first letter replaces the first one typed, so MARY over JOHN becomes JARY. An empty
  // answer keeps the name. The longest name has 25 characters, and the carriage return makes it 26
  // bytes.
  const Case cases[] = {{"MARY", "JARY\r"},
                        {"X", "J\r"},
                        {"", "JOHN\r"},
                        {std::string(25, 'Z'), "J" + std::string(24, 'Z') + "\r"}};
  for (const Case& c : cases) {
    // Each case starts from a fresh log, since the run before it has changed the name.
    board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), John()});
    VirtualPlatform p(board_.path());
    p.Keys({kCloseTitle, kKeyPgUp, 'e', kCloseReminder});
    p.Text(c.typed);
    // An Enter after a full field would answer the last name prompt and shift the other answers by
    // one.
    if (c.typed.size() < 25) p.Keys({kKeyEnter});  // a full field ends by itself
    Answers(p, {"", "", "", "", "", "", "", ""});
    ASSERT_FALSE(RunUntilDone(p).has_value());
    UserRecord expected = John();
    expected.SetFirstName(c.stored);
    // Comparing the whole record also shows that no other field changed.
    EXPECT_EQ(Stored(2), expected) << c.typed;
  }
}

TEST_F(EditorTest, AnEditStoresEachAnswerAndLogsIt) {
  Start().Keys({kKeyIns, kCloseReminder});
  // The empty first answer keeps JOHN. In the record, names and the password end in a carriage
  // return, while the place and the comments do not.
  Answers(platform_, {"", "SMITH", "NEWPASS", "Akron, OH", "90", "20", "7", "3", "Pays"});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  UserRecord expected = John();
  expected.SetLastName("SMITH\r");
  expected.SetPassword("NEWPASS\r");
  expected.SetCallingFrom("Akron, OH");
  expected.SetAccessLevel(90);
  expected.SetSecurityLevel(20);
  expected.SetDownloads(7);
  expected.SetUploads(3);
  expected.SetComments("Pays");
  EXPECT_EQ(Stored(2), expected);
  UserRecord sysop = MakeUser("SYSOP", "ONE", 1440, 999);
  sysop.SetLogVersion(2);
  EXPECT_EQ(Stored(1), sysop);
  EXPECT_EQ(NodeLog(), LogRecord("Edited User # 2 - JOHN SMITH"));
  const ScreenBuffer& s = platform_.Screen();
  EXPECT_EQ(s.RowText(4).substr(0, 33), "  User Record # 2 of 2 - Updated ");
  // Columns count from 1: in "  User Record # 2 of 2 - Updated " the U of Updated is column 26 and
  // the U of User column 3, so only the word that tells of the change is bright.
  EXPECT_EQ(s.At(4, 26).attr, PackAttribute(15, 1));
  EXPECT_EQ(s.At(4, 3).attr, PackAttribute(7, 1));
  EXPECT_EQ(platform_.Tones().back(), (RecordedTone{37, 1}));
}

TEST_F(EditorTest, EveryAnswerIsOnDiskBeforeTheNextPrompt) {
  Start().Keys({'E', kCloseReminder});
  Answers(platform_, {"", "SMITH", "NEWPASS"});  // the script ends at the place prompt
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  UserRecord expected = John();
  expected.SetLastName("SMITH\r");
  expected.SetPassword("NEWPASS\r");
  EXPECT_EQ(Stored(2), expected);
  // The log entry is written after the last answer, so an edit that stops halfway has changed the
  // record without an entry in Node.Log.
  EXPECT_EQ(NodeLog(), "") << "logged before the end";
}

TEST_F(EditorTest, EscEndsAFieldLikeEnter) {
  Start().Keys({'e', kCloseReminder, kKeyEnter});
  platform_.Text("ABC");
  platform_.Keys({kKeyEsc, kKeyEsc});  // last name ABC; Esc before typing keeps the password
  // The six prompts left after the password: place, both levels, both counts and the comments.
  Answers(platform_, {"", "", "", "", "", ""});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  UserRecord expected = John();
  expected.SetLastName("ABC\r");
  EXPECT_EQ(Stored(2), expected);
}

TEST_F(EditorTest, LevelsAreLimited) {
  UserRecord john = John();
  // The access level is held to 0 to 1440 and the security level to 0 to 999. The limits apply to
  // the stored value too, so a bare Enter turns 2000 into 1440 and -7 into 0.
  john.SetAccessLevel(2000);  // stored by another program
  john.SetSecurityLevel(-7);
  board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), john});
  Start().Keys({'e', kCloseReminder});
  Answers(platform_, {"", "", "", "", "", "", "", "", ""});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(Stored(2).AccessLevel(), 1440) << "the stored level confirmed with Enter";
  EXPECT_EQ(Stored(2).SecurityLevel(), 0);

  VirtualPlatform p(board_.path());
  p.Keys({kCloseTitle, kKeyPgUp, 'e', kCloseReminder});
  Answers(p, {"", "", "", ""});
  p.Text("9999");  // a full field ends by itself
  // Also four characters, so it fills the security field and ends it without an Enter; 1500 is
  // then cut to 999.
  p.Text("1500");
  Answers(p, {"", "", ""});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(Stored(2).AccessLevel(), 1440);
  EXPECT_EQ(Stored(2).SecurityLevel(), 999);
}

TEST_F(EditorTest, AUserWhoNeverCalledGetsTheNewUserStamp) {
  UserRecord john = John();
  // No calls yet is what makes the editor treat this user as new: an access level of 0 becomes 60,
  // and the first and last dates and times are set to the present.
  john.SetTimesOn(0);
  board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), john});
  platform_.SetNow({2026, 12, 22, 9, 30, 0});
  Start().Keys({'e', kCloseReminder});
  Answers(platform_, {"", "", "", "", "0", "", "", "", ""});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  UserRecord stored = Stored(2);
  EXPECT_EQ(stored.AccessLevel(), 60);
  EXPECT_EQ(stored.DateFirstOn(), "12-22-2026");
  EXPECT_EQ(stored.DateLastOn(), "12-22-2026");
  // Only hours and minutes are compared, so the test does not depend on the seconds.
  EXPECT_EQ(stored.TimeFirstOn().substr(0, 5), "09:30");
  EXPECT_EQ(stored.TimeLastOn(), stored.TimeFirstOn());
}

TEST_F(EditorTest, TheReminderComesOnTheFirstEditOnly) {
  Start().Keys({'e', kCloseReminder});
  Answers(platform_, {"", "", "", "", "", "", "", "", ""});
  // No key for the reminder this time. If it came again, it would take the first Enter and the
  // script would run one answer short, so the second log entry would be missing.
  platform_.Keys({'e'});
  Answers(platform_, {"", "", "", "", "", "", "", "", ""});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(NodeLog(),
            LogRecord("Edited User # 2 - JOHN DOE") + LogRecord("Edited User # 2 - JOHN DOE"));

  VirtualPlatform p(board_.path());  // an add first: no reminder at all
  p.Keys({kCloseTitle, 'a'});
  Answers(p, {"ANN", "", "", "", "", "", "", "", ""});
  p.Keys({kKeyPgDn, 'e'});  // record 2 again
  Answers(p, {"", "", "", "", "", "", "", "", ""});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(board_.ChangeLines(),
            (std::vector<std::string>{"Edited User # 2 - JOHN DOE", "Edited User # 2 - JOHN DOE",
                                      "Added New User # 3 - ANN", "Edited User # 2 - JOHN DOE"}));
}

TEST_F(EditorTest, ARecordWithoutAFirstNameAsksAgainAndTakesTheTypedLetter) {
  UserRecord nameless = John();
  nameless.SetFirstName("\r");
  board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), nameless});
  // With no stored first letter to keep, the editor insists on a name: Enter and Esc both bring
  // the prompt back, and MARY is then stored whole.
  Start().Keys({'e', kCloseReminder, kKeyEnter, kKeyEsc});  // asked again twice
  Answers(platform_, {"MARY", "", "", "", "", "", "", "", ""});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  UserRecord expected = nameless;
  expected.SetFirstName("MARY\r");
  EXPECT_EQ(Stored(2), expected);
}

TEST_F(EditorTest, AddingAUserToAnOddLengthLog) {
  UserRecord sysop = MakeUser("SYSOP", "ONE", 1440, 999);
  // Set by hand because these bytes go to the file as they are, and the program refuses a log
  // whose first record has a version below 2.
  sysop.SetLogVersion(2);
  std::vector<std::uint8_t> bytes = RecordBytes({sysop, John()});
  // Two whole records and 50 stray bytes. The new record goes to byte 400, over the stray bytes,
  // so the log ends at 3 * 200 = 600 bytes and the first 400 stay as they were.
  bytes.resize(450, 'z');
  board_.WriteFile("USER.LOG", bytes);
  platform_.SetNow({2026, 12, 22, 9, 30, 0});
  platform_.Keys({kCloseTitle, '+'});
  Answers(platform_, {"ann", "Lee", "pw", "Boston", "", "", "9", "8", "New"});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  std::vector<std::uint8_t> after = board_.ReadFile("USER.LOG");
  ASSERT_EQ(after.size(), 600u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 400, after.begin()));
  UserRecord added = Stored(3);
  UserRecord expected;
  // The digits of the stem and the seconds of the time cannot be known beforehand, so they are
  // copied from the stored record and checked on their own below.
  expected.SetUserFileStem(added.UserFileStem());
  expected.SetFirstName("ann\r");
  expected.SetLastName("Lee\r");
  expected.SetPassword("pw\r");
  expected.SetCallingFrom("Boston");
  expected.SetAccessLevel(60);
  expected.SetSecurityLevel(0);
  expected.SetUserSetting1(23);
  expected.SetUserSetting2(-1);
  expected.SetUserSetting3(8);
  expected.SetUserSetting4(0);
  expected.SetDateFirstOn("12-22-2026");
  expected.SetDateLastOn("12-22-2026");
  expected.SetTimeFirstOn(added.TimeFirstOn());
  expected.SetTimeLastOn(added.TimeFirstOn());
  expected.SetComments("New");
  EXPECT_EQ(added, expected);
  EXPECT_EQ(added.TimeFirstOn().substr(0, 5), "09:30");
  // The four initials are the first letters of the first name, last name, password and place, in
  // capitals: ann, Lee, pw and Boston give ALPB.
  EXPECT_TRUE(IsStem(added.UserFileStem(), "ALPB")) << added.UserFileStem();
  int n = std::stoi(added.UserFileStem().substr(4));
  EXPECT_GE(n, 1111);
  EXPECT_LE(n, 9999);
  EXPECT_EQ(NodeLog(), LogRecord("Added New User # 3 - ann Lee"));
  EXPECT_EQ(platform_.Screen().RowText(4).substr(0, 31), "  User Record # 3 of 3 - Added ");
}

TEST_F(EditorTest, AnAddWritesNothingUntilAFirstNameIsGiven) {
  std::vector<std::uint8_t> before = board_.ReadFile("USER.LOG");
  // Neither Enter nor Esc leaves an empty first name in an add, so the script ends with that
  // prompt still open.
  platform_.Keys({kCloseTitle, 'N', kKeyEnter, kKeyEsc});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(board_.ReadFile("USER.LOG"), before);
  // The screen already counts the new record, though the file still holds two.
  EXPECT_EQ(platform_.Screen().RowText(4).substr(0, 25), "  User Record # 3 of 3   ");
  EXPECT_EQ(platform_.Screen().RowText(6).substr(43, 5), "\xb0\xb0\xb0\xb0\xb0");
}

TEST_F(EditorTest, AnAddedUsersBlankInitialsBecomeX) {
  platform_.Keys({kCloseTitle, 'a'});
  // Only the first name gives a letter; the empty last name, password and place give an X each,
  // hence BXXX.
  Answers(platform_, {"Bo", "", "", "", "", "", "", "", ""});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_TRUE(IsStem(Stored(3).UserFileStem(), "BXXX")) << Stored(3).UserFileStem();
}

TEST_F(EditorTest, OnlyTheEditAndAddKeysStartTheEditor) {
  std::vector<std::uint8_t> before = board_.ReadFile("USER.LOG");
  // The case matters: a and N start an add, A and n do not. Had either of them opened the editor,
  // the Esc would go to its first prompt and the program would not end.
  platform_.Keys({kCloseTitle, 'A', 'n', kKeyEsc});
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(board_.ReadFile("USER.LOG"), before);
}

TEST_F(EditorTest, AnActivityLogThatCannotBeWrittenEndsTheRunBeforeTheEditIsMarkedDone) {
  // Node.Log stops being writable once the editor has started.
  platform_.OnPresent([this](const ScreenBuffer& s) {
    if (s.RowText(10).find("[ Reminder ]") != std::string::npos) {
      // A directory in place of the file makes the write fail, even for root. If the reminder is
      // presented more than once this still works, because remove also takes away an empty
      // directory.
      std::filesystem::remove(board_.path() + "/Node.Log");
      std::filesystem::create_directory(board_.path() + "/Node.Log");
    }
  });
  Start().Keys({'e', kCloseReminder});
  Answers(platform_, {"", "SMITH", "", "", "", "", "", "", ""});
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->status, 0);
  EXPECT_NE(result->message.find("Node.Log"), std::string::npos) << result->message;
  // Each answer was stored as it was given, before the log entry failed. The field is 26 bytes:
  // five letters, the carriage return and 20 blanks.
  EXPECT_EQ(Stored(2).LastName(), "SMITH\r" + std::string(20, ' ')) << "the answers are kept";
  EXPECT_EQ(platform_.Screen().RowText(4).find("Updated"), std::string::npos);
}

class DeleteTest : public EditorTest {
 protected:
  // Uses a platform of its own, so that a test can press twice on one board and the second run
  // finds what the first one left. A failed ASSERT leaves only this method, and the calling test
  // goes on.
  void Press(std::initializer_list<KeyCode> answer) {
    VirtualPlatform p(board_.path());
    p.Keys({kCloseTitle, kKeyPgUp, kKeyDel});
    p.Keys(answer);
    ASSERT_FALSE(RunUntilDone(p).has_value());
    last_screen_ = p.Screen();
  }
  ScreenBuffer last_screen_;
};

TEST_F(DeleteTest, OnlyAYesDeletes) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    bool deletes;
  };
  // The field takes two characters, and the answer is a yes only if it is a single y or Y. A
  // second character ends the field by itself, so yy and a blank with y are complete answers, and
  // neither is a yes.
  const std::vector<Case> cases = {
      {"y Enter", {'y', kKeyEnter}, true},
      {"Y Enter", {'Y', kKeyEnter}, true},
      {"y Esc", {'y', kKeyEsc}, true},
      {"Esc", {kKeyEsc}, false},
      {"Enter", {kKeyEnter}, false},
      {"n Enter", {'n', kKeyEnter}, false},
      {"yy fills the field", {'y', 'y'}, false},
      {"blank y", {' ', 'y'}, false},
  };
  for (const Case& c : cases) {
    board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), John()});
    std::vector<std::uint8_t> before = board_.ReadFile("USER.LOG");
    // Removed so that an entry from an earlier case cannot be taken for one of this case.
    std::remove((board_.path() + "/Node.Log").c_str());
    VirtualPlatform p(board_.path());
    p.Keys({kCloseTitle, kKeyPgUp, kKeyDel});
    for (KeyCode key : c.keys)
      p.Keys({key});
    ASSERT_FALSE(RunUntilDone(p).has_value()) << c.name;
    if (c.deletes) {
      UserRecord expected = John();
      // Deleting only sets the flag to -1: the record keeps its place and its other fields, which
      // is what makes undeleting possible.
      expected.SetDeletionFlag(-1);
      EXPECT_EQ(Stored(2), expected) << c.name;
      EXPECT_EQ(NodeLog(), LogRecord("DELETED User # 2")) << c.name;
      EXPECT_EQ(p.Screen().RowText(17).substr(43, 7), "Deleted") << c.name;
    } else {
      EXPECT_EQ(board_.ReadFile("USER.LOG"), before) << c.name;
      EXPECT_EQ(NodeLog(), "") << c.name;
      EXPECT_EQ(p.Screen().RowText(4).substr(0, 22), "  User Record # 2 of 2") << c.name;
    }
  }
}

TEST_F(DeleteTest, DeleteThenUndeleteRestoresTheRecord) {
  Press({'y', kKeyEnter});
  // On a deleted record the same key asks about undeleting, and a yes sets the flag back to 0.
  Press({'Y', kKeyEnter});
  EXPECT_EQ(Stored(2), John());
  EXPECT_EQ(board_.ChangeLines(),
            (std::vector<std::string>{"DELETED User # 2", "UNDELETED User # 2"}));
}

TEST_F(DeleteTest, TheQuestions) {
  VirtualPlatform p(board_.path());
  p.Keys({kCloseTitle, kKeyPgUp, kKeyDel});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(p.Screen().RowText(11).substr(25, 30), " Delete this Record (y/N)?  \xb0\xb0");
  UserRecord deleted = John();
  deleted.SetDeletionFlag(-1);
  board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), deleted});
  VirtualPlatform q(board_.path());
  q.Keys({kCloseTitle, kKeyPgUp, kKeyDel});
  ASSERT_FALSE(RunUntilDone(q).has_value());
  // Both questions take 28 columns, so the two cells of the answer field stand in the same place.
  EXPECT_EQ(q.Screen().RowText(11).substr(25, 30), "Undelete this Record (y/N)? \xb0\xb0");
}

TEST_F(DeleteTest, AnOddFlagIsTreatedAsLive) {
  UserRecord odd = John();
  // Only -1 means deleted. The first yes turns 5 into -1, and the second gives 0, not the old 5.
  odd.SetDeletionFlag(5);
  board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), odd});
  Press({'y', kKeyEnter});
  EXPECT_EQ(Stored(2).DeletionFlag(), -1);
  Press({'y', kKeyEnter});
  UserRecord expected = odd;
  expected.SetDeletionFlag(0);
  EXPECT_EQ(Stored(2), expected);
}

}  // namespace
}  // namespace korva
