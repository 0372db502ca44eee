// G on the record screen: a user by number.
#include "records/go_to_record.h"

#include <gtest/gtest.h>

#include "screen/input_field.h"
#include "support/scratch_board.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using testing::RunUntilDone;

constexpr KeyCode kCloseTitle = 'x';

class GoToRecordTest : public ::testing::Test {
 protected:
  GoToRecordTest() {
    std::vector<UserRecord> users;
    for (int n = 1; n <= 300; ++n)
      users.push_back(DemoUser(n, 9));
    board_.WriteUserLog(users);
  }
  static std::string RecordLine(const ScreenBuffer& s) {
    std::string row = s.RowText(4);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  testing::ScratchBoard board_;
};

TEST_F(GoToRecordTest, TheAnswerChoosesTheRecord) {
  struct Case {
    const char* name;
    KeyCode key;                 // G or g
    std::vector<KeyCode> typed;  // after the box opened, on record 3
    int shown;
  };
  const std::vector<Case> cases = {
      {"a number", 'G', {'2', '5', kKeyEnter}, 25},
      {"small g", 'g', {'2', '5', kKeyEnter}, 25},
      {"the last", 'G', {'3', '0', '0', kKeyEnter}, 300},
      {"the first", 'G', {'1', kKeyEnter}, 1},
      {"past the end is the last", 'G', {'9', '9', '9', kKeyEnter}, 300},
      {"a full field needs no Enter", 'G', {'9', '9', '9', '9'}, 300},
      {"0 is the first", 'G', {'0', kKeyEnter}, 1},
      {"leading zeros", 'G', {'0', '0', '4', '2'}, 42},
      {"Esc keeps the record", 'G', {'2', '5', kKeyEsc}, 3},
      {"an empty answer keeps the record", 'G', {kKeyEnter}, 3},
      {"BackSpace to empty keeps the record", 'G', {'7', kKeyBackSpace, kKeyEnter}, 3},
      {"letters are refused", 'G', {'2', 'x', '5', kKeyEnter}, 25},
  };
  for (const Case& c : cases) {
    VirtualPlatform p(board_.path());
    p.Keys({kCloseTitle, kKeyPgUp, kKeyPgUp, c.key});
    for (KeyCode key : c.typed)
      p.Keys({key});
    ASSERT_FALSE(RunUntilDone(p).has_value()) << c.name;
    EXPECT_EQ(RecordLine(p.Screen()), "  User Record # " + std::to_string(c.shown) + " of 300")
        << c.name;
    // The record shown is that user's, and the box is gone.
    const std::string first = DemoUser(c.shown, 9).FirstName();
    EXPECT_EQ(p.Screen().RowText(6).substr(43, first.find('\r')), first.substr(0, first.find('\r')))
        << c.name;
    EXPECT_EQ(p.Screen().RowText(11).find(" Go To "), std::string::npos) << c.name;
  }
}

TEST_F(GoToRecordTest, TheNextKeyActsOnTheRecordGoneTo) {
  VirtualPlatform p(board_.path());
  p.Keys({kCloseTitle, 'G', '2', '5', kKeyEnter, kKeyPgUp});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(RecordLine(p.Screen()), "  User Record # 26 of 300");
}

// A log that grew since the screen was drawn (here with no watch to tell): the count is
// taken afresh, so a new user's number is not cut back to the old end.
TEST_F(GoToRecordTest, TheLogAsItIsNow) {
  VirtualPlatform p(board_.path());
  p.SetWatchable(false);
  p.Keys({kCloseTitle});
  p.Change([this] {
    std::vector<UserRecord> users;
    for (int n = 1; n <= 310; ++n)
      users.push_back(DemoUser(n, 9));
    board_.WriteUserLog(users);
  });
  p.Keys({'G', '3', '0', '5', kKeyEnter});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(RecordLine(p.Screen()), "  User Record # 305 of 310");
}

// The box is the one of every yes/no question, the field one place wider than the largest
// number: with the number typed in full, Enter is still needed.
TEST_F(GoToRecordTest, TheBox) {
  VirtualPlatform asked(board_.path());
  asked.Keys({kCloseTitle, 'G', '3', '0', '0'});
  ASSERT_FALSE(RunUntilDone(asked).has_value());
  const ScreenBuffer& s = asked.Screen();
  EXPECT_EQ(s.RowText(11).substr(24, 24), " Go To User Number: 300" + std::string(1, kFieldFill));
  EXPECT_EQ(s.RowText(11).substr(48, 2), std::string(2, ' '));
  EXPECT_EQ(s.CursorRow(), 11);
  EXPECT_EQ(s.CursorCol(), 48);

  // Del's question box on the same record: the frame and the shadow are the same.
  VirtualPlatform question(board_.path());
  question.Keys({kCloseTitle, kKeyDel});
  ASSERT_FALSE(RunUntilDone(question).has_value());
  for (int row : {10, 12, 13}) {
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(s.At(row, col), question.Screen().At(row, col)) << row << "," << col;
    }
  }
  for (int col : {22, 23, 58, 59}) {
    EXPECT_EQ(s.At(11, col), question.Screen().At(11, col)) << "11," << col;
  }
}

}  // namespace
}  // namespace korva
