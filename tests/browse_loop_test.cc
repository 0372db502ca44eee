// The whole program on the virtual platform: start-up, paging and the end on Esc.
#include <gtest/gtest.h>

#include <random>

#include "screen/colors.h"
#include "support/scratch_board.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RunUntilDone;
using testing::ScratchBoard;

// Any key closes the title box, and does nothing else.
constexpr KeyCode kCloseTitle = 'x';

// Row 4 without its trailing blanks, so that tests can compare it as a whole. On a blank row
// find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
std::string RecordLine(const ScreenBuffer& screen) {
  std::string row = screen.RowText(4);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The log has to be on the board before a run starts. Tests that need several runs make further
// platforms over the same board.
class BrowseTest : public ::testing::Test {
 protected:
  void WriteUsers(int count) {
    std::vector<UserRecord> users;
    for (int n = 1; n <= count; ++n)
      users.push_back(DemoUser(n, 7));
    board_.WriteUserLog(users);
  }

  ScratchBoard board_;
  // Built from board_.path(), so board_ has to stay declared above it: members are initialized in
  // the order of their declaration.
  VirtualPlatform platform_{board_.path()};
};

TEST_F(BrowseTest, NavigationKeysMoveAndWrap) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int shown;
  };
  const std::vector<Case> cases = {
      {"start", {}, 1},
      {"PgUp is next", {kKeyPgUp}, 2},
      {"Up and Enter are next", {kKeyUp, kKeyEnter}, 3},
      {"next on the last wraps to the first", {kKeyEnd, kKeyPgUp}, 1},
      {"End then Enter shows the first", {kKeyEnd, kKeyEnter}, 1},
      {"previous on the first wraps to the last", {kKeyPgDn}, 5},
      {"Down is previous", {kKeyEnd, kKeyDown}, 4},
      {"Home then BackSpace shows the last", {kKeyPgUp, kKeyHome, kKeyBackSpace}, 5},
      {"End", {kKeyEnd}, 5},
      {"Home", {kKeyEnd, kKeyHome}, 1},
  };
  WriteUsers(5);
  // The log is written once, and a new platform for each case starts again at record 1. PgUp,
  // Home, BackSpace, for example, goes to 2, back to 1 and round to 5.
  for (const Case& c : cases) {
    VirtualPlatform platform(board_.path());
    platform.Keys({kCloseTitle});
    for (KeyCode key : c.keys)
      platform.Keys({key});
    // No result means that the program was still running when its keys ran out, so its last screen
    // can be read.
    ASSERT_FALSE(RunUntilDone(platform).has_value()) << c.name;
    EXPECT_EQ(RecordLine(platform.Screen()), "  User Record # " + std::to_string(c.shown) + " of 5")
        << c.name;
  }
}

TEST_F(BrowseTest, KeysWithoutARowChangeNothing) {
  WriteUsers(5);
  // This key only closes the title box, so both runs are compared on record 1.
  platform_.Keys({kKeyPgUp});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  ScreenBuffer before = platform_.Screen();

  VirtualPlatform other(board_.path());
  other.Keys({kKeyPgUp, 'A', 'x', 'Q', Extended(59), kKeyF12, Extended(60), '7', '!', kNoKey});
  ASSERT_FALSE(RunUntilDone(other).has_value());
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(other.Screen().At(row, col), before.At(row, col)) << row << "," << col;
    }
  }
}

TEST_F(BrowseTest, AKeyTypedBeforeTheStartIsDiscarded) {
  WriteUsers(5);
  platform_.TypeAhead(kKeyPgUp);
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(platform_.MonotonicMs(), 120'000) << "the key typed ahead closed the title box";

  VirtualPlatform platform(board_.path());
  // Exactly one key is dropped. With both dropped, the scripted PgUp would only close the title
  // box and leave record 1; with both kept, the run would reach record 3.
  platform.TypeAhead(kKeyPgUp);
  platform.TypeAhead(kKeyPgUp);  // closes the title box
  platform.Keys({kKeyPgUp});
  ASSERT_FALSE(RunUntilDone(platform).has_value());
  EXPECT_EQ(RecordLine(platform.Screen()), "  User Record # 2 of 5");
}

TEST_F(BrowseTest, EscEndsTheRunWithTheScreenClearedAndTheLogUntouched) {
  WriteUsers(5);
  std::vector<std::uint8_t> before = board_.ReadFile("USER.LOG");
  // The fixed seed gives the same 200 keys in every run, so a failure can be repeated. The first
  // of them goes to the title box.
  std::mt19937 rng(11);
  const KeyCode keys[] = {kKeyPgUp,      kKeyPgDn, kKeyUp,  kKeyDown, kKeyEnter,
                          kKeyBackSpace, kKeyHome, kKeyEnd, 'q',      kKeyLeft};
  for (int i = 0; i < 200; ++i)
    platform_.Keys({keys[rng() % std::size(keys)]});
  // The PgUp is there to stay unread: ScriptDone() tells below whether the program stopped reading
  // at Esc.
  platform_.Keys({kKeyEsc, kKeyPgUp});
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 0);
  EXPECT_FALSE(platform_.ScriptDone()) << "keys after Esc were read";
  EXPECT_EQ(board_.ReadFile("USER.LOG"), before);
  const ScreenBuffer& screen = platform_.Screen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screen.RowText(row), std::string(80, ' '));
    EXPECT_EQ(screen.At(row, 1).attr, PackAttribute(7, 1));
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST_F(BrowseTest, AnEmptyLogIsRefusedForItsVersion) {
  board_.WriteFile("USER.LOG", {});
  platform_.Keys({kKeyEnter});
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->status, 0);
  EXPECT_TRUE(board_.ReadFile("USER.LOG").empty());
}

TEST_F(BrowseTest, AnOddLengthLogIgnoresItsTail) {
  UserRecord first = MakeUser("A", "B");
  first.SetLogVersion(2);
  std::vector<std::uint8_t> bytes = testing::RecordBytes({first, MakeUser("C", "D")});
  // Two records take 400 bytes; the 50 bytes after them are less than a record of 200 and must not
  // count as a third.
  bytes.resize(450, 'z');
  board_.WriteFile("USER.LOG", bytes);
  // End shows record 2, PgUp wraps to 1 and the next PgUp returns to 2. With the tail counted, the
  // line would end in "of 3".
  platform_.Keys({kCloseTitle, kKeyEnd, kKeyPgUp, kKeyPgUp});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(RecordLine(platform_.Screen()), "  User Record # 2 of 2");
  EXPECT_EQ(board_.ReadFile("USER.LOG"), bytes);
}

TEST_F(BrowseTest, RandomBytesAreBrowsedWithoutHarm) {
  std::mt19937 rng(5);
  // 50 whole records and a tail of 77 bytes.
  std::vector<std::uint8_t> bytes(200 * 50 + 77);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(rng());
  bytes[0] = 2, bytes[1] = 0;  // a version the log check accepts
  board_.WriteFile("USER.LOG", bytes);
  // The first key closes the title box. The other 119 are 80 steps forward and 39 back, which end
  // on record 42.
  for (int i = 0; i < 120; ++i)
    platform_.Keys({i % 3 ? kKeyPgUp : kKeyPgDn});
  platform_.Keys({kKeyEsc});
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 0) << result->message;
  EXPECT_EQ(board_.ReadFile("USER.LOG"), bytes);
  EXPECT_TRUE(platform_.Tones().empty());
}

TEST_F(BrowseTest, TheBackgroundFollowsTheDisplay) {
  WriteUsers(2);
  for (bool color : {true, false}) {
    VirtualPlatform platform(board_.path());
    platform.SetColorDisplay(color);
    ASSERT_FALSE(RunUntilDone(platform).has_value());
    EXPECT_EQ(platform.Screen().At(6, 1).attr, PackAttribute(7, color ? 1 : 0));
  }
}

TEST_F(BrowseTest, ALowerCaseLogIsFound) {
  UserRecord ann = MakeUser("ANN", "LEE");
  ann.SetLogVersion(2);
  board_.WriteFile("user.log", testing::RecordBytes({ann}));
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  // The first letter of ANN, which shows that the record came from user.log.
  EXPECT_EQ(platform_.Screen().At(6, 44).ch, 'A');
}

}  // namespace
}  // namespace korva
