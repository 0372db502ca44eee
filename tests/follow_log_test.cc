// The record screen follows the changes other programs make to USER.LOG while it waits for a
// key, and only then.
#include <gtest/gtest.h>

#include <functional>

#include "data/user_record.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::RunUntilDone;
using testing::ScratchBoard;

constexpr KeyCode kCloseTitle = 'x';

std::string Trimmed(std::string row) {
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

class FollowLogTest : public ::testing::Test {
 protected:
  FollowLogTest() { WriteUsers(); }
  // Five users of 12 calls each.
  void WriteUsers() {
    std::vector<UserRecord> users;
    for (const char* name : {"ANNA", "BERT", "CARL", "DORA", "EMIL"}) {
      users.push_back(MakeUser(name, "SMITH"));
      users.back().SetTimesOn(12);
      users.back().SetPassword("OLDPASS\r");
    }
    board_.WriteUserLog(users);
  }
  // What another program does: changes record n of USER.LOG in place.
  std::function<void()> ChangeUser(int n, std::function<void(UserRecord&)> change) {
    return [this, n, change] {
      std::vector<std::uint8_t> log = board_.ReadFile("USER.LOG");
      UserRecord r;
      std::copy_n(log.begin() + (n - 1) * UserRecord::kSize, UserRecord::kSize, r.bytes().begin());
      change(r);
      std::copy(r.bytes().begin(), r.bytes().end(), log.begin() + (n - 1) * UserRecord::kSize);
      board_.WriteFile("USER.LOG", log);
    };
  }
  // Cuts USER.LOG to its first n records, or adds users after them.
  std::function<void()> Resize(std::size_t n) {
    return [this, n] {
      std::vector<std::uint8_t> log = board_.ReadFile("USER.LOG");
      log.resize(n * UserRecord::kSize);
      for (std::size_t at = log.size() / UserRecord::kSize * UserRecord::kSize;
           at < n * UserRecord::kSize; at += UserRecord::kSize) {
        const std::vector<std::uint8_t> user = RecordBytes({MakeUser("NEWBIE", "CALLER")});
        std::copy(user.begin(), user.end(), log.begin() + static_cast<std::ptrdiff_t>(at));
      }
      board_.WriteFile("USER.LOG", log);
    };
  }
  static std::string Value(const ScreenBuffer& s, int row) {
    return Trimmed(s.RowText(row)).substr(43);
  }

  ScratchBoard board_;
};

TEST_F(FollowLogTest, TheUserOnScreenIsRedrawnWithoutAKey) {
  struct Case {
    const char* name;
    std::function<void(UserRecord&)> change;
    int row;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"a call counted", [](UserRecord& r) { r.SetTimesOn(13); }, 16, "13"},
      {"a password changed", [](UserRecord& r) { r.SetPassword("NEWPASS\r"); }, 8, "NEWPASS"},
      {"a deletion mark", [](UserRecord& r) { r.SetDeletionFlag(-1); }, 17, "Deleted"},
  };
  for (const Case& c : cases) {
    VirtualPlatform p(board_.path());
    p.Keys({kCloseTitle, kKeyPgUp});
    p.Change(ChangeUser(2, c.change));
    ASSERT_FALSE(RunUntilDone(p).has_value()) << c.name;
    EXPECT_EQ(p.Watched(), "USER.LOG");
    EXPECT_EQ(Value(p.Screen(), c.row), c.shown) << c.name;
    EXPECT_EQ(Value(p.Screen(), 6), "BERT") << c.name;
    EXPECT_EQ(p.ChangesPassedOn(), 1) << c.name;
    WriteUsers();
  }
}

TEST_F(FollowLogTest, TheCountFollowsALogThatGrowsOrShrinks) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    std::size_t records;
    const char* numbers;
    const char* first_name;
  };
  const std::vector<Case> cases = {
      {"grown", {}, 8, "  User Record # 1 of 8", "ANNA"},
      {"shrunk below the record on screen", {kKeyEnd}, 3, "  User Record # 3 of 3", "CARL"},
      {"shrunk above it", {kKeyPgUp}, 4, "  User Record # 2 of 4", "BERT"},
  };
  for (const Case& c : cases) {
    VirtualPlatform p(board_.path());
    p.Keys({kCloseTitle});
    for (KeyCode key : c.keys)
      p.Keys({key});
    p.Change(Resize(c.records));
    ASSERT_FALSE(RunUntilDone(p).has_value()) << c.name;
    EXPECT_EQ(Trimmed(p.Screen().RowText(4)), c.numbers) << c.name;
    EXPECT_EQ(Value(p.Screen(), 6), c.first_name) << c.name;
    WriteUsers();
  }
}

// What the last command wrote after the numbers on row 4 stays while the screen shows the same
// user at the same number; a change elsewhere in the log (or KORVA's own write) draws nothing.
TEST_F(FollowLogTest, RowFourKeepsWhatTheLastCommandSaid) {
  struct Case {
    const char* name;
    std::vector<std::function<void()>> changes;  // a third of a second apart
    const char* numbers;
    int row;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"another user changed",
       {ChangeUser(3, [](UserRecord& r) { r.SetTimesOn(99); })},
       "  User Record # 1 of 5 - Stopped",
       16,
       "12"},
      {"the user on screen changed",
       {ChangeUser(1, [](UserRecord& r) { r.SetTimesOn(13); })},
       "  User Record # 1 of 5 - Stopped",
       16,
       "13"},
      {"the log grew", {Resize(8)}, "  User Record # 1 of 8 - Stopped", 6, "ANNA"},
      {"grew and shrank by a digit",
       {Resize(12), Resize(4)},
       "  User Record # 1 of 4 - Stopped",
       6,
       "ANNA"},
      {"another user at the number",
       {ChangeUser(1, [](UserRecord& r) { r.SetFirstName("ZELDA\r"); })},
       "  User Record # 1 of 5",
       6,
       "ZELDA"},
  };
  for (const Case& c : cases) {
    VirtualPlatform p(board_.path());
    p.Keys({kCloseTitle, 's', 'y', kKeyEnter, kKeyEnter, kKeyEsc});
    for (const std::function<void()>& change : c.changes) {
      p.Change(change);
      p.Pause(300);
    }
    ASSERT_FALSE(RunUntilDone(p).has_value()) << c.name;
    EXPECT_EQ(Trimmed(p.Screen().RowText(4)), c.numbers) << c.name;
    EXPECT_EQ(Value(p.Screen(), c.row), c.value) << c.name;
    // The marker keeps its colours.
    if (std::string(c.numbers).ends_with("Stopped")) {
      const int at = static_cast<int>(std::string(c.numbers).find("- Stopped")) + 1;
      EXPECT_EQ(p.Screen().At(4, at).attr, 0x1f) << c.name;
    }
    WriteUsers();
  }
}

// While a question or a field is open the screen is the command's: nothing is redrawn until it
// is closed.
TEST_F(FollowLogTest, NothingIsRedrawnWhileAFieldIsOpen) {
  VirtualPlatform p(board_.path());
  p.Keys({kCloseTitle, 'G', '4'});
  p.Change(ChangeUser(1, [](UserRecord& r) { r.SetTimesOn(40); }));
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_NE(p.Screen().RowText(11).find(" Go To User Number: 4"), std::string::npos);
  EXPECT_EQ(Value(p.Screen(), 16), "12");
  EXPECT_EQ(p.ChangesPassedOn(), 0);

  // Closed, the record is read afresh, and the change seen meanwhile changes nothing more.
  VirtualPlatform closed(board_.path());
  closed.Keys({kCloseTitle, 'G'});
  closed.Change(ChangeUser(1, [](UserRecord& r) { r.SetTimesOn(41); }));
  closed.Keys({kKeyEsc});
  ASSERT_FALSE(RunUntilDone(closed).has_value());
  EXPECT_EQ(Value(closed.Screen(), 16), "41");
  EXPECT_EQ(closed.Screen().RowText(11).find(" Go To "), std::string::npos);
}

TEST_F(FollowLogTest, WithoutAWatchNothingChanges) {
  VirtualPlatform p(board_.path());
  p.SetWatchable(false);
  p.Keys({kCloseTitle});
  p.Change(ChangeUser(1, [](UserRecord& r) { r.SetTimesOn(50); }));
  p.Change(Resize(7));
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(Value(p.Screen(), 16), "12");
  EXPECT_EQ(Trimmed(p.Screen().RowText(4)), "  User Record # 1 of 5");
  EXPECT_EQ(p.ChangesPassedOn(), 0);
}

// A board writing record after record: a few redraws a second, and the last change shown.
TEST_F(FollowLogTest, ABurstOfChangesIsCoalesced) {
  VirtualPlatform p(board_.path());
  p.Keys({kCloseTitle});
  for (int call = 1; call <= 200; ++call) {
    p.Change(ChangeUser(1, [call](UserRecord& r) { r.SetTimesOn(12 + call); }));
    p.Pause(5);
  }
  ASSERT_FALSE(RunUntilDone(p).has_value());
  // 200 changes over a second: the first at once, then one each quarter of a second.
  EXPECT_GE(p.ChangesPassedOn(), 2);
  EXPECT_LE(p.ChangesPassedOn(), 6);
  EXPECT_EQ(Value(p.Screen(), 16), "212");
  EXPECT_GE(p.MonotonicMs(), 1000);
}

// A key typed while a change waits for its turn is taken at once.
TEST_F(FollowLogTest, AKeyDoesNotWaitForAChange) {
  VirtualPlatform p(board_.path());
  p.Keys({kCloseTitle});
  p.Change(ChangeUser(1, [](UserRecord& r) { r.SetTimesOn(60); }));
  p.Pause(10);
  p.Change(ChangeUser(1, [](UserRecord& r) { r.SetTimesOn(61); }));
  p.Pause(10);
  p.Keys({kKeyPgUp});
  std::int64_t moved_at = -1;
  p.OnPresent([&](const ScreenBuffer& s) {
    if (moved_at < 0 && Trimmed(s.RowText(4)) == "  User Record # 2 of 5")
      moved_at = p.MonotonicMs();
  });
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(moved_at, 20);
}

}  // namespace
}  // namespace korva
