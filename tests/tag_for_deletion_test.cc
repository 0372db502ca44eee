/*
 * Plays scripted sessions over small user logs to check tagging users for deletion by a threshold
 * of calls, and clearing those tags. Typically a test writes its log with WriteLog, runs Tag or
 * Untag, then compares the stored records, the activity log and the last screen. Both helpers
 * overwrite screen_, so it shows the latest run only.
 */
#include "bulk/tag_for_deletion.h"

#include <gtest/gtest.h>

#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::LogRecord;
using testing::MakeUser;
using testing::RunUntilDone;

// What a test varies in a user. In flag, -1 is the deletion mark; other values, such as 7, are
// not.
struct Caller {
  int times_on, security, flag;
};

UserRecord User(const Caller& c, int n) {
  UserRecord r = MakeUser("USER" + std::to_string(n), "X", 60, c.security);
  r.SetTimesOn(c.times_on);
  r.SetDeletionFlag(static_cast<std::int16_t>(c.flag));
  return r;
}

class TagTest : public ::testing::Test {
 protected:
  void WriteLog(const std::vector<Caller>& callers) {
    std::vector<UserRecord> users;
    for (std::size_t i = 0; i < callers.size(); ++i)
      users.push_back(User(callers[i], i + 1));
    board_.WriteUserLog(users);
  }
  std::vector<UserRecord> Stored() {
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    // Records are 200 bytes each, laid end to end, so a 600-byte file gives three.
    std::vector<UserRecord> records(bytes.size() / 200);
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::copy_n(bytes.begin() + i * 200, 200, records[i].bytes().begin());
    }
    return records;
  }
  std::string NodeLog() { return board_.ActivityAfterStart(); }
  // Runs korva with Tab, the threshold and the answer.
  std::optional<RunResult> Tag(const std::string& threshold, const std::string& answer,
                               std::initializer_list<KeyCode> after = {}) {
    VirtualPlatform p(board_.path());
    // PgUp moves to record 2 first, so a later return to record 1 can be seen on the screen.
    p.Keys({'x', kKeyPgUp, kKeyTab});
    p.Text(threshold);
    p.Keys({kKeyEnter});
    p.Text(answer);
    p.Keys({kKeyEnter});
    // With no keys here, the script runs out while the result is still displayed, and screen_
    // captures it.
    p.Keys(after);
    std::optional<RunResult> result = RunUntilDone(p);
    screen_ = p.Screen();
    return result;
  }

  testing::ScratchBoard board_;
  ScreenBuffer screen_;
};

TEST_F(TagTest, TagsFewCallsBelowSecurity994AndChangesNothingElse) {
  const std::vector<Caller> callers = {
      {0, 10, 0},  {3, 10, 0}, {4, 10, 0},  {3, 993, 0}, {3, 994, 0},
      {0, 999, 0}, {1, -5, 0}, {2, 10, -1}, {9, 10, -1}, {1, 10, 7},
  };
  WriteLog(callers);
  std::vector<UserRecord> before = Stored();
  ASSERT_FALSE(Tag("3", "y").has_value());
  // Tagged are those with at most 3 calls and security below 994: records 1, 2, 4, 7, 8 and 10.
  // Record 8 was marked already and still counts, and the 7 of record 10 becomes -1. Record 9 has
  // 9 calls, so it keeps its old mark but is not among the 6.
  const std::vector<bool> tagged = {true, true, false, true, false, false, true, true, false, true};
  std::vector<UserRecord> after = Stored();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    UserRecord expected = before[i];
    if (tagged[i]) expected.SetDeletionFlag(-1);
    EXPECT_EQ(after[i], expected) << "record " << i + 1;
  }
  EXPECT_EQ(NodeLog(), LogRecord("Tagged 6 Users for DELETION"));
  EXPECT_EQ(screen_.RowText(12).substr(23, 32), "Tagged  6  User(s) for Deletion.");
}

TEST_F(TagTest, ThresholdsOfOneOrLessTagOneCallOrNone) {
  // Each of these acts as a threshold of 1: zero, negative, empty and non-numeric answers, and
  // fractions below 1.
  for (const char* threshold : {"0", "-5", "", "abc", "1", "0e999", "-1e999", "1e-999", ".5"}) {
    WriteLog({{0, 10, 0}, {1, 10, 0}, {2, 10, 0}});
    std::remove((board_.path() + "/Node.Log").c_str());
    ASSERT_FALSE(Tag(threshold, "Y").has_value()) << threshold;
    std::vector<UserRecord> after = Stored();
    EXPECT_EQ(after[0].DeletionFlag(), -1) << threshold;
    EXPECT_EQ(after[1].DeletionFlag(), -1) << threshold;
    EXPECT_EQ(after[2].DeletionFlag(), 0) << threshold;
  }
  for (const char* threshold : {"99999", "1e999", "3.3e4"}) {
    // The threshold stops at 32767, so even an answer of 99999 leaves the user with 40000 calls
    // untagged.
    WriteLog({{32767, 10, 0}, {40000, 10, 0}});
    ASSERT_FALSE(Tag(threshold, "Y").has_value()) << threshold;
    EXPECT_EQ(Stored()[0].DeletionFlag(), -1) << threshold << ": past 16 bits is 32767";
    EXPECT_EQ(Stored()[1].DeletionFlag(), 0) << threshold;
  }
}

TEST_F(TagTest, TaggingTwiceCountsTheSameUsers) {
  WriteLog({{0, 10, 0}, {5, 10, 0}, {1, 10, 0}});
  ASSERT_FALSE(Tag("2", "y").has_value());
  // The extra k closes the result, which brings back the record screen checked below.
  ASSERT_FALSE(Tag("2", "y", {'k'}).has_value());
  // ChangeLines is used because two runs have written their start lines; ActivityAfterStart would
  // drop only the first four.
  EXPECT_EQ(board_.ChangeLines(), (std::vector<std::string>{"Tagged 2 Users for DELETION",
                                                            "Tagged 2 Users for DELETION"}));
  EXPECT_EQ(screen_.RowText(4).substr(0, 22), "  User Record # 1 of 3");
}

TEST_F(TagTest, ARefusalChangesNothingButIsLogged) {
  WriteLog({{0, 10, 0}, {5, 10, 0}, {1, 10, 0}});
  std::vector<std::uint8_t> before = board_.ReadFile("USER.LOG");
  // The whole word yes counts as a refusal. A threshold of 9 would otherwise tag all three users.
  ASSERT_FALSE(Tag("9", "yes").has_value());
  EXPECT_EQ(board_.ReadFile("USER.LOG"), before);
  EXPECT_EQ(NodeLog(), LogRecord("Tagged 0 Users for DELETION"));
  EXPECT_EQ(screen_.RowText(4).substr(0, 22), "  User Record # 2 of 3");
}

TEST_F(TagTest, KeysWaitingAfterTheResultAreDiscarded) {
  WriteLog({{0, 10, 0}, {5, 10, 0}, {1, 10, 0}});
  // One key closes the result; the PgUp that waits with it is thrown away.
  ASSERT_FALSE(Tag("0", "y", {'k', kKeyPgUp}).has_value());
  EXPECT_EQ(screen_.RowText(4).substr(0, 22), "  User Record # 1 of 3");
}

TEST_F(TagTest, AnEmptyLogReportsNoneAndStaysEmpty) {
  // Start-up refuses an empty log, so the run is started here by hand.
  board_.WriteFile("USER.LOG", {});
  VirtualPlatform p(board_.path());
  Korva k(p);
  k.log.Open();
  p.Text("5");
  p.Keys({kKeyEnter, 'y', kKeyEnter});
  // Called without RunUntilDone, so ScriptEnded arrives here. It is thrown once the keys are used
  // up, by which time the count is already logged and on the screen.
  EXPECT_THROW(TagForDeletion(k, k.RecordCount, k.CurrentRecord), ScriptEnded);
  EXPECT_TRUE(board_.ReadFile("USER.LOG").empty());
  EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{"Tagged 0 Users for DELETION"});
  EXPECT_EQ(p.Screen().RowText(12).substr(23, 32), "Tagged  0  User(s) for Deletion.");
}

// Adds the Shift-Tab session, which asks for a confirmation but no threshold. script_done_ lets a
// test tell keys that were taken and dropped from keys that were not read.
class UntagTest : public TagTest {
 protected:
  std::optional<RunResult> Untag(const std::string& answer,
                                 std::initializer_list<KeyCode> after = {}) {
    VirtualPlatform p(board_.path());
    p.Keys({'x', kKeyPgUp, kKeyShiftTab});
    p.Text(answer);
    p.Keys({kKeyEnter});
    p.Keys(after);
    std::optional<RunResult> result = RunUntilDone(p);
    screen_ = p.Screen();
    script_done_ = p.ScriptDone();
    return result;
  }
  bool script_done_ = false;
};

TEST_F(UntagTest, ClearsEveryMarkAndOnlyTheMark) {
  // Security 999 protects a user from being tagged, but not from having a mark cleared. The flags
  // 0 and 7 must stay as they are, which leaves 2 users to count.
  WriteLog({{0, 10, -1}, {5, 999, -1}, {1, 10, 0}, {1, 10, 7}});
  std::vector<UserRecord> before = Stored();
  ASSERT_FALSE(Untag("y", {'k', kKeyPgUp}).has_value());
  std::vector<UserRecord> after = Stored();
  for (std::size_t i = 0; i < after.size(); ++i) {
    UserRecord expected = before[i];
    if (before[i].DeletionFlag() == -1) expected.SetDeletionFlag(0);
    EXPECT_EQ(after[i], expected) << "record " << i + 1;
  }
  EXPECT_EQ(NodeLog(), LogRecord("UnTagged 2 Users marked for DELETION"));
  EXPECT_TRUE(script_done_);
  EXPECT_EQ(screen_.RowText(4).substr(0, 22), "  User Record # 1 of 4")
      << "the second key after the result is taken, not dispatched";
}

TEST_F(UntagTest, ARefusalChangesAndLogsNothing) {
  WriteLog({{0, 10, -1}, {5, 10, -1}});
  std::vector<std::uint8_t> before = board_.ReadFile("USER.LOG");
  ASSERT_FALSE(Untag("n", {'k'}).has_value());
  EXPECT_EQ(board_.ReadFile("USER.LOG"), before);
  // A refused tagging logs a count of 0; a refused untagging leaves no line at all.
  EXPECT_EQ(NodeLog(), "");
  EXPECT_EQ(screen_.RowText(4).substr(0, 22), "  User Record # 2 of 2");
}

TEST_F(TagTest, TheCursorStandsWhereEachAnswerIsTyped) {
  WriteLog({{1, 10, 0}});
  struct Case {
    std::vector<KeyCode> keys;
    int row, col;
  };
  // Each script runs out in the middle of a question, so the last screen has the cursor where the
  // next character would go. Typing 4 and 2 moves it from column 53 to 55.
  const Case cases[] = {
      {{'x', kKeyTab}, 11, 53},                  // behind "Number Of Times On Or Less: "
      {{'x', kKeyTab, '4', '2'}, 11, 55},        // behind what is typed
      {{'x', kKeyTab, '3', kKeyEnter}, 12, 52},  // behind "Are you Sure (y/N)? "
      {{'x', kKeyShiftTab}, 11, 52},             // behind " Untag all users (y/N)? "
  };
  for (const Case& c : cases) {
    VirtualPlatform p(board_.path());
    for (KeyCode key : c.keys)
      p.Keys({key});
    ASSERT_FALSE(RunUntilDone(p).has_value());
    EXPECT_TRUE(p.Screen().CursorVisible()) << c.keys.size() << " keys";
    EXPECT_EQ(p.Screen().CursorRow(), c.row);
    EXPECT_EQ(p.Screen().CursorCol(), c.col);
  }
  // Once answered, the record screen's cursor is hidden again.
  Tag("3", "n", {'x'});
  EXPECT_FALSE(screen_.CursorVisible());
}

}  // namespace
}  // namespace korva
