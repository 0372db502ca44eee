/*
 * Plays scripted runs on a virtual platform over a 300-record board and judges them by row 4 of
 * the screen and the virtual milliseconds that passed. Step plays one session and leaves its
 * duration in elapsed_. Each run is expected to stop because its keys run out, not because the
 * program ends.
 */
#include "bulk/step_through_records.h"

#include <gtest/gtest.h>

#include "screen/colors.h"
#include "support/scratch_board.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using testing::RunUntilDone;

class StepTest : public ::testing::Test {
 protected:
  StepTest() {
    std::vector<UserRecord> users;
    for (int n = 1; n <= 300; ++n)
      users.push_back(DemoUser(n, 4));
    board_.WriteUserLog(users);
  }
  // Starts on record `from`, answers the two questions, lets `ms` pass and presses Esc.
  ScreenBuffer Step(RecordNumber from, const std::string& pause, std::int64_t ms) {
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    // Only 300 moves the start, with End; any other value leaves the run on record 1.
    if (from == 300) p.Keys({kKeyEnd});
    p.Keys({'s', 'y', kKeyEnter});
    p.Text(pause);
    p.Keys({kKeyEnter});
    p.Pause(ms);
    p.Keys({kKeyEsc});
    EXPECT_FALSE(RunUntilDone(p).has_value());
    elapsed_ = p.MonotonicMs();
    return p.Screen();
  }
  static std::string RecordLine(const ScreenBuffer& s) {
    std::string row = s.RowText(4);
    // Drops a note such as " - Stopped"; 7 is the length of " of 300". If that text is missing,
    // npos + 7 wraps to 6 and the short result fails the comparison.
    return row.substr(0, row.find(" of 300") + 7);
  }

  testing::ScratchBoard board_;
  std::int64_t elapsed_ = 0;
};

TEST_F(StepTest, ThePause) {
  struct Case {
    const char* answer;
    int seconds;
  };
  const Case cases[] = {{"", 2},   {"1", 1},   {"120", 120}, {"0", 2},   {"121", 2},
                        {"-5", 2}, {"abc", 2}, {"2.4", 2},   {"2.6", 3}, {"7x", 7}};
  for (const Case& c : cases) {
    // Each step waits the pause; 240 seconds then hold 240 / pause steps.
    ScreenBuffer s = Step(1, c.answer, 240'000);
    // Rounded up, because the first step comes at once and Esc wins over a step due at 240
    // seconds. A pause of 7 gives 246 / 7 = 35 steps, ending on record 36.
    const int steps = (240 + c.seconds - 1) / c.seconds;
    EXPECT_EQ(RecordLine(s), "  User Record # " + std::to_string(1 + steps) + " of 300")
        << "pause " << c.answer;
  }
}

TEST_F(StepTest, WrapsPastTheLastRecordAndStopsOnEsc) {
  ScreenBuffer s = Step(300, "5", 9'000);
  EXPECT_EQ(s.RowText(4).substr(0, 45), "  User Record # 2 of 300 - Stopped           ");
  EXPECT_EQ(s.At(4, 27).attr, PackAttribute(15, 1));
  EXPECT_EQ(s.At(4, 20).attr, PackAttribute(7, 1));
  EXPECT_EQ(elapsed_, 9'000) << "Esc during a pause stops at once";
}

TEST_F(StepTest, WhileSteppingRowFourSaysSo) {
  VirtualPlatform p(board_.path());
  std::vector<ScreenBuffer> seen;
  // Keeps each presented frame, since the last screen no longer shows the stepping note.
  p.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  p.Keys({'x', 'S', 'y', kKeyEnter, kKeyEnter});
  p.Pause(1'000);
  p.Keys({'k'});  // a key moves on at once
  p.Pause(1'000);
  p.Keys({kKeyEsc});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  // The empty answer means a pause of 2 seconds, so without k the run would still show record 2.
  EXPECT_EQ(p.MonotonicMs(), 2'000);
  EXPECT_EQ(RecordLine(p.Screen()), "  User Record # 3 of 300");
  bool stepping = false;
  for (const ScreenBuffer& s : seen) {
    stepping |= s.RowText(4).substr(0, 49) == "  User Record # 2 of 300 - Stepping (Esc to Quit)";
  }
  EXPECT_TRUE(stepping);
}

TEST_F(StepTest, NoMeansNoStepping) {
  for (KeyCode key : {kKeyEnter, kKeyEsc, KeyCode{'n'}}) {
    VirtualPlatform p(board_.path());
    p.Keys({'x', kKeyPgUp, 's', key});
    // Enter and Esc settle the question by themselves; a typed n needs Enter.
    if (key == 'n') p.Keys({kKeyEnter});
    ASSERT_FALSE(RunUntilDone(p).has_value());
    EXPECT_EQ(RecordLine(p.Screen()), "  User Record # 2 of 300");
    EXPECT_EQ(p.MonotonicMs(), 0);
  }
}

}  // namespace
}  // namespace korva
