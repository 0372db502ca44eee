// A paste goes into the field it starts in, as far as the field takes it, and nowhere else: the
// log ends as it would with only the field's share typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RunUntilDone;
using testing::ScratchBoard;

constexpr KeyCode kClose = 'x';  // closes the title box and the editor's reminder

// 80 characters: the field's 25, then what would run as commands if typed (add, edit, delete,
// the shell, DELVRAN.EXE, the slide show).
const std::string kText80 = std::string("Pastedname Q Longfellow-") + "Z" + "+aNEeDd\\nS*Vv Tab" +
                            std::string(80 - 25 - 17, 'q');
// 80 characters for a number field: four digits among letters, then more.
const std::string kDigits80 = std::string("90x12") + "3456+aNEDd\\n" + std::string(80 - 17, '7');

std::vector<KeyCode> Edit(int enters) {
  std::vector<KeyCode> keys = {kClose, kKeyPgUp, 'e', kClose};
  keys.insert(keys.end(), enters, kKeyEnter);
  return keys;
}

struct Outcome {
  std::vector<std::uint8_t> user_log;
  std::vector<std::string> changes;
  std::vector<std::string> runs;
  std::vector<std::string> rows;
  int rejections = 0;
};

class PastedTextTest : public ::testing::Test {
 protected:
  // A run on a fresh board: the keys before, then pasted (or typed: paste false), then the
  // keys after.
  Outcome Run(const std::vector<KeyCode>& before, const std::string& text, bool paste,
              const std::vector<KeyCode>& after) {
    UserRecord john = MakeUser("JOHN", "DOE", 60, 10);
    john.SetComments("Old friend");
    john.SetTimesOn(3);  // tagged with a count of 3 or more
    board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), john});
    std::remove((board_.path() + "/Node.Log").c_str());
    VirtualPlatform p(board_.path());
    for (KeyCode key : before)
      p.Keys({key});
    if (paste) {
      p.Paste(text);
    } else {
      p.Text(text);
    }
    for (KeyCode key : after)
      p.Keys({key});
    EXPECT_FALSE(RunUntilDone(p).has_value());
    Outcome out{board_.ReadFile("USER.LOG"), board_.ChangeLines(), p.Runs(), {}, 0};
    for (int r = 1; r <= ScreenBuffer::kRows; ++r)
      out.rows.push_back(p.Screen().RowText(r));
    out.rejections =
        static_cast<int>(std::count(p.Tones().begin(), p.Tones().end(), RecordedTone{350, 1}));
    return out;
  }
  ScratchBoard board_;
};

TEST_F(PastedTextTest, APasteIsTypedIntoItsFieldOnlyAndDoesNothingElsewhere) {
  struct Case {
    const char* where;
    std::vector<KeyCode> before;
    std::string pasted;
    std::string share;  // what typing gives the same log with
    std::vector<KeyCode> after;
    bool dropped;  // part of the paste is dropped, with the rejection tone
  };
  const std::vector<KeyCode> rest_of_edit(7, kKeyEnter);
  const Case cases[] = {
      {"first name", Edit(0), kText80, kText80.substr(0, 25), std::vector<KeyCode>(8, kKeyEnter),
       true},
      {"last name", Edit(1), kText80, kText80.substr(0, 25), rest_of_edit, true},
      {"password", Edit(2), kText80, kText80.substr(0, 25), std::vector<KeyCode>(6, kKeyEnter),
       true},
      {"access level, digits only", Edit(4), kDigits80, "9012", std::vector<KeyCode>(4, kKeyEnter),
       true},
      {"comments, the last field", Edit(8), kText80, kText80.substr(0, 25), {}, true},
      {"a paste shorter than the field, then typing",
       Edit(1),
       "SM",
       "SM",
       {'I', 'T', 'H', kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter,
        kKeyEnter},
       false},
      {"the record screen", {kClose, kKeyPgUp}, kText80, "", {}, false},
      {"the delete question",
       {kClose, kKeyPgUp, kKeyDel},
       std::string(80, 'y'),
       "",
       {kKeyEnter},
       false},
      {"the slide show's question", {kClose, 'S'}, std::string(80, 'y'), "", {kKeyEnter}, false},
      {"the tag question",
       {kClose, kKeyTab, '5', kKeyEnter},
       "y\r" + std::string(78, 'y'),
       "",
       {kKeyEnter},
       false},
      {"the tag count, then its question",
       {kClose, kKeyTab},
       "5",
       "5",
       {kKeyEnter, 'y', kKeyEnter},
       false},
      {"the untag question",
       {kClose, kKeyShiftTab},
       "y\r" + std::string(78, 'y'),
       "",
       {kKeyEnter},
       false},
      {"the search's string",
       {kClose, kKeyRight, 'a', kKeyEnter},
       kText80,
       kText80.substr(0, 25),
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const Outcome pasted = Run(c.before, c.pasted, true, c.after);
    const Outcome typed = Run(c.before, c.share, false, c.after);
    EXPECT_EQ(pasted.user_log, typed.user_log);
    EXPECT_EQ(pasted.changes, typed.changes);
    EXPECT_EQ(pasted.runs, typed.runs);
    EXPECT_TRUE(pasted.runs.empty());
    EXPECT_EQ(pasted.rows, typed.rows);
    EXPECT_EQ(pasted.rejections - typed.rejections, c.dropped ? 1 : 0);
  }
}

// The same paste with nothing left over: no tone, and the field waits for more.
TEST_F(PastedTextTest, APasteThatFitsLeavesTheFieldOpen) {
  const Outcome pasted = Run(Edit(1), "SMITH", true, {'S', kKeyEnter});
  const Outcome typed = Run(Edit(1), "SMITHS", false, {kKeyEnter});
  EXPECT_EQ(pasted.user_log, typed.user_log);
  EXPECT_EQ(pasted.rows, typed.rows);
  EXPECT_EQ(pasted.rejections, 0);
  // The edit was written: the last name differs from the board's.
  UserRecord stored;
  std::copy_n(pasted.user_log.begin() + 200, 200, stored.bytes().begin());
  EXPECT_EQ(stored.LastName().substr(0, 7), "SMITHS\r");
}

}  // namespace
}  // namespace korva
