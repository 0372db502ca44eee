// The program's steps with another writer of USER.LOG: a packer run with n, the board changing
// the record on screen before D or Del, another KORVA adding while this one adds, the log
// shrinking or packed under a step.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "data/user_log.h"

#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::RunUntilDone;

class SharedLogProgramTest : public ::testing::Test {
 protected:
  SharedLogProgramTest() {
    users_ = {MakeUser("SYSOP", "ONE", 1440, 999), MakeUser("ANN", "LEE"), MakeUser("BOB", "RAY"),
              MakeUser("CY", "DOE")};
    board_.WriteUserLog(users_);
    users_[0].SetLogVersion(2);
  }
  UserRecord OnDisk(RecordNumber n) const {
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    UserRecord r;
    if (bytes.size() >= std::size_t(n) * 200) {
      std::copy_n(bytes.begin() + (n - 1) * 200, 200, r.bytes().begin());
    }
    return r;
  }
  // The board rewrites record n as it is on disk, changed by change.
  template <typename Change>
  void BoardChanges(RecordNumber n, Change change) {
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    UserRecord r = OnDisk(n);
    change(r);
    std::copy(r.bytes().begin(), r.bytes().end(), bytes.begin() + (n - 1) * 200);
    board_.WriteFile("USER.LOG", bytes);
  }
  // The board signs up a caller at the end of the log.
  void BoardAdds(const UserRecord& caller) {
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    bytes.insert(bytes.end(), caller.bytes().begin(), caller.bytes().end());
    board_.WriteFile("USER.LOG", bytes);
  }
  // Keys handed out one by one; before the first, when.
  static std::function<KeyCode()> KeysAfter(std::function<void()> when, std::vector<KeyCode> keys) {
    auto next = std::make_shared<std::size_t>(0);
    return [when, keys, next]() -> KeyCode {
      if (*next == 0) when();
      return *next < keys.size() ? keys[(*next)++] : kNoKey;
    };
  }

  testing::ScratchBoard board_;
  std::vector<UserRecord> users_;
};

TEST_F(SharedLogProgramTest, AfterDelvranPacksTheLogTheDeleteGoesToTheNewOne) {
  board_.WriteFile("DELVRAN.EXE", {'#'});
  std::filesystem::permissions(board_.path() + "/DELVRAN.EXE", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  VirtualPlatform p(board_.path());
  p.OnRun([&](const std::string&) {
    // Packed: record 2 left out, the new file renamed over the log.
    board_.WriteFile("USER.NEW", RecordBytes({users_[0], users_[2], users_[3]}));
    ASSERT_EQ(
        std::rename((board_.path() + "/USER.NEW").c_str(), (board_.path() + "/USER.LOG").c_str()),
        0);
  });
  p.Keys({'x', kKeyPgUp, 'n', kKeyDel, 'y', kKeyEnter});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  UserRecord deleted = users_[2];
  deleted.SetDeletionFlag(-1);
  EXPECT_EQ(board_.ReadFile("USER.LOG"), RecordBytes({users_[0], deleted, users_[3]}));
  EXPECT_EQ(p.Screen().RowText(4).substr(0, 22), "  User Record # 2 of 3");
  EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{"DELETED User # 2"});
}

TEST_F(SharedLogProgramTest, TheStepsWriteOnlyWhatTheyChangeOverTheBoardsChanges) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;  // on record 2, after the board changed it
    void (*korva)(UserRecord&);
  };
  const Case cases[] = {
      {"D writes back a buffer the board changed since: nothing of it", {'d'}, [](UserRecord&) {}},
      {"Del sets the mark only",
       {kKeyDel, 'y', kKeyEnter},
       [](UserRecord& r) { r.SetDeletionFlag(-1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.WriteUserLog(users_);
    VirtualPlatform p(board_.path());
    p.Keys({'x', kKeyPgUp});
    p.SetKeySource(KeysAfter(
        [&] {
          BoardChanges(2, [](UserRecord& r) {
            r.SetTimesOn(r.TimesOn() + 1);
            r.SetDateLastOn("12-22-2026");
          });
        },
        c.keys));
    ASSERT_FALSE(RunUntilDone(p).has_value());
    UserRecord expected = users_[1];
    expected.SetTimesOn(expected.TimesOn() + 1);
    expected.SetDateLastOn("12-22-2026");
    c.korva(expected);
    EXPECT_EQ(OnDisk(2), expected);
    EXPECT_EQ(board_.ReadFile("USER.LOG").size(), 800u);
  }
}

TEST_F(SharedLogProgramTest, AnAddTakesTheEndAsItIsAtItsFirstWrite) {
  VirtualPlatform p(board_.path());
  p.Keys({'x', 'a'});
  // While the first name is asked, another KORVA adds a user.
  std::vector<KeyCode> keys = {'E', 'V', 'E', kKeyEnter};
  for (int i = 0; i < 8; ++i)
    keys.push_back(kKeyEnter);
  const UserRecord other = MakeUser("OTHER", "ONE");
  p.SetKeySource(KeysAfter([&] { BoardAdds(other); }, keys));
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(OnDisk(5), other);
  EXPECT_EQ(OnDisk(6).FirstName().substr(0, 4), "EVE\r");
  EXPECT_EQ(board_.ReadFile("USER.LOG").size(), 1200u);
  ASSERT_EQ(board_.ChangeLines().size(), 1u);
  EXPECT_EQ(board_.ChangeLines()[0], "Added New User # 6 - EVE");
  EXPECT_EQ(p.Screen().RowText(4).substr(0, 31), "  User Record # 6 of 6 - Added ");
}

TEST_F(SharedLogProgramTest, AStepWhoseRecordAnotherProgramTookAwayWritesNothing) {
  // What another program does while KORVA waits for the step's next key.
  enum class Outside { kTruncateToTwo, kPackWithoutRecordTwo, kPackInPlace };
  struct Case {
    const char* name;
    std::vector<KeyCode> before;  // after the title box
    Outside outside;
    std::vector<KeyCode> after;
  };
  const Case cases[] = {
      {"an edit of record 4 when the log is cut to 2 records",
       {kKeyEnd, 'E', 'x', kKeyEnter},
       Outside::kTruncateToTwo,
       {'Q', kKeyEnter}},
      {"an edit of record 3 when the log is packed: record 3 is another user",
       {kKeyPgUp, kKeyPgUp, 'E', 'x', kKeyEnter},
       Outside::kPackWithoutRecordTwo,
       {'Q', kKeyEnter, 'P', 'W', kKeyEnter}},
      {"a delete of record 4 when the log is cut to 2 records",
       {kKeyEnd, kKeyDel},
       Outside::kTruncateToTwo,
       {'y', kKeyEnter}},
      {"a delete of record 2 when the log is packed: record 2 is another user",
       {kKeyPgUp, kKeyDel},
       Outside::kPackWithoutRecordTwo,
       {'y', kKeyEnter}},
      {"a delete of record 2 when a packed copy is written over the log in place",
       {kKeyPgUp, kKeyDel},
       Outside::kPackInPlace,
       {'y', kKeyEnter}},
      {"an edit of record 3 when a packed copy is written over the log in place",
       {kKeyPgUp, kKeyPgUp, 'E', 'x', kKeyEnter},
       Outside::kPackInPlace,
       {'Q', kKeyEnter, 'N', 'E', 'W', 'P', 'W', kKeyEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.WriteUserLog(users_);
    board_.WriteFile("Node.Log", {});
    std::vector<std::uint8_t> now;
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    for (KeyCode key : c.before)
      p.Keys({key});
    p.SetKeySource(KeysAfter(
        [&] {
          if (c.outside == Outside::kTruncateToTwo) {
            now = RecordBytes({users_[0], users_[1]});
            board_.WriteFile("USER.LOG", now);
          } else if (c.outside == Outside::kPackInPlace) {
            now = RecordBytes({users_[0], users_[2], users_[3]});
            board_.WriteFile("USER.LOG", now);
          } else {
            now = RecordBytes({users_[0], users_[2], users_[3]});
            board_.WriteFile("USER.NEW", now);
            ASSERT_EQ(std::rename((board_.path() + "/USER.NEW").c_str(),
                                  (board_.path() + "/USER.LOG").c_str()),
                      0);
          }
        },
        c.after));
    ASSERT_FALSE(RunUntilDone(p).has_value());
    EXPECT_EQ(board_.ReadFile("USER.LOG"), now);
    EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{});
    // The operator is told, and the keys typed for the step are not carried out.
    EXPECT_EQ(p.Screen().RowText(12).substr(23, 35), "        Nothing was written.       ");
  }
}

TEST_F(SharedLogProgramTest, AStepOnAUserNoLongerOnScreenIsRefusedBeforeItsQuestion) {
  struct Case {
    const char* name;
    KeyCode key;
    bool shrink;  // cut to two records; else packed in place, record 3 another user
  };
  const Case cases[] = {{"Del on record 4 of a log cut to 2", kKeyDel, true},
                        {"E on record 4 of a log cut to 2", 'E', true},
                        {"Del on record 3, another user now", kKeyDel, false},
                        {"E on record 3, another user now", 'E', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.WriteUserLog(users_);
    board_.WriteFile("Node.Log", {});
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    p.Keys(c.shrink ? std::initializer_list<KeyCode>{kKeyEnd}
                    : std::initializer_list<KeyCode>{kKeyPgUp, kKeyPgUp});
    std::vector<std::uint8_t> now = c.shrink ? RecordBytes({users_[0], users_[1]})
                                             : RecordBytes({users_[0], users_[1], users_[3]});
    p.SetKeySource(
        KeysAfter([&] { board_.WriteFile("USER.LOG", now); }, {c.key, 'y', kKeyEnter, 'Z'}));
    ASSERT_FALSE(RunUntilDone(p).has_value());
    EXPECT_EQ(board_.ReadFile("USER.LOG"), now);
    EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{});
    EXPECT_EQ(p.Screen().RowText(12).substr(23, 35), "        Nothing was written.       ");
    // The reason stays inside the box: its right frame is whole.
    for (int row = 11; row <= 13; ++row)
      EXPECT_EQ(p.Screen().At(row, 59), p.Screen().At(12, 59)) << "row " << row;
  }
}

TEST_F(SharedLogProgramTest, KeysTypedOnAfterARefusalAtTypingSpeedAreNotTakenAsCommands) {
  // The operator goes on typing the next answer, a key every 150 ms, before seeing the box: no
  // key of it closes the box, so none runs as a command (the N of BOSTON would add a user).
  VirtualPlatform p(board_.path());
  p.Keys({'x', kKeyEnd});
  const std::vector<std::uint8_t> now = RecordBytes({users_[0], users_[1]});
  p.SetKeySource([&]() -> KeyCode {
    board_.WriteFile("USER.LOG", now);
    p.Keys({'E'});
    for (KeyCode key : {'B', 'O', 'S', 'T', 'O', 'N'}) {
      p.Pause(150);
      p.Keys({key});
    }
    p.Pause(1000);
    p.Keys({'x'});
    return kNoKey;  // the script above is all
  });
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(board_.ReadFile("USER.LOG"), now);
  EXPECT_EQ(p.Screen().RowText(4).substr(0, 22), "  User Record # 2 of 2");
}

TEST_F(SharedLogProgramTest, AnAddAfterTheLogGrewStartsFromZeroBytesAtTheEnd) {
  const UserRecord other = MakeUser("OTHER", "CALLER");
  VirtualPlatform p(board_.path());
  p.Keys({'x'});
  std::vector<KeyCode> keys = {'+', 'N', 'E', 'W', kKeyEnter};
  for (int field = 0; field < 8; ++field)
    keys.push_back(kKeyEnter);
  p.SetKeySource(KeysAfter([&] { BoardAdds(other); }, keys));
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(OnDisk(5), other);
  const UserRecord added = OnDisk(6);
  EXPECT_EQ(added.FirstName().substr(0, 4), "NEW\r");
  // Nothing of record 1 (the SysOp) or of any other record.
  EXPECT_EQ(added.LogVersion(), 0);
  EXPECT_EQ(added.DeletionFlag(), 0);
  EXPECT_EQ(added.TimesOn(), 0);
  EXPECT_EQ(added.SecurityLevel(), 0);
  EXPECT_EQ(added.AccessLevel(), 60);
  EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{"Added New User # 6 - NEW"});
}

TEST_F(SharedLogProgramTest, AnAddAfterTheLogWasPackedIntoANewFileOffersTheNewEnd) {
  VirtualPlatform p(board_.path());
  p.Keys({'x'});
  std::string offered;  // row 4 while the first name is asked
  int calls = 0;
  p.SetKeySource([&]() -> KeyCode {
    switch (calls++) {
      case 0:
        board_.WriteFile("USER.NEW", RecordBytes({users_[0], users_[1]}));
        EXPECT_EQ(std::rename((board_.path() + "/USER.NEW").c_str(),
                              (board_.path() + "/USER.LOG").c_str()),
                  0);
        return '+';
      case 1:
        offered = p.Screen().RowText(4);
        return 'N';
      default:
        return kNoKey;
    }
  });
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(offered.substr(0, 26), "  User Record # 3 of 3    ");
}

}  // namespace
}  // namespace korva
