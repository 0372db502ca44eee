/*
 * Runs the program from scripted keys on a virtual platform over a scratch board, then checks the
 * last screen and the programs started. The fixture writes the log first and queues the key for
 * the title box, so a test adds just the keys of its command. A second run needs a new
 * VirtualPlatform on the same board, and its key list has to begin with that 'x' again.
 */
#include "app/loop_commands.h"

#include <filesystem>

#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RunUntilDone;

class LoopCommandsTest : public ::testing::Test {
 protected:
  LoopCommandsTest() {
    board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), MakeUser("ANN", "LEE")});
    platform_.Keys({'x'});  // the title box
  }
  // Rows count from 1 but offsets in the text from 0, so Row(7).substr(43, 3) begins at column 44.
  std::string Row(int row) { return platform_.Screen().RowText(row); }
  static const std::string& BrowseLegendRow() {
    static const std::string row =
        "\xb3 Esc = Exit  PgDn,BackSpace or \x19 = Prev  PgUp,Enter or \x18 = Next  A or + = Add "
        "\xb3";
    return row;
  }

  // platform_ is built from board_.path(), so board_ has to be declared before it.
  testing::ScratchBoard board_;
  VirtualPlatform platform_{board_.path()};
};

// One blank brings up the command legend and a second one the browse legend again, compared as a
// whole row so that nothing of the other may remain.
TEST_F(LoopCommandsTest, SpaceSwitchesTheLegend) {
  platform_.Keys({' '});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(Row(23).substr(0, 14), "\xb3  Esc = Exit ");
  VirtualPlatform p(board_.path());
  p.Keys({'x', ' ', ' '});
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(p.Screen().RowText(23), BrowseLegendRow());
}

TEST_F(LoopCommandsTest, TheInfoBoxShowsTheLogVersion) {
  std::vector<ScreenBuffer> seen;
  // The 'k' closes the box before the run is over, so the last screen cannot show that it was
  // there; the presented screens are kept and searched instead.
  platform_.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  platform_.Keys({'v', 'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  bool shown = false;
  for (const ScreenBuffer& s : seen) {
    shown |= s.RowText(11).substr(27, 27) == " User Log File Version # 2 " &&
             s.RowText(10).find("[ Telvixnet(tm) Info. ]") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(Row(11).substr(0, 43), "                         Security Level :  ")
      << "the box is gone";
}

TEST_F(LoopCommandsTest, DelvranRunsWhenItIsThere) {
  platform_.Keys({'n'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_TRUE(platform_.Runs().empty()) << "without DELVRAN.EXE nothing runs";

  // The lower-case name on disk has to be found too, though the run is reported as DELVRAN.EXE.
  board_.WriteFile("delvran.exe", {'#'});
  std::filesystem::permissions(board_.path() + "/delvran.exe", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  VirtualPlatform p(board_.path());
  p.Keys({'x', ' ', 'n'});  // the command legend is on screen before
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(p.Runs(), std::vector<std::string>{"DELVRAN.EXE"});
  EXPECT_EQ(p.Screen().RowText(23), BrowseLegendRow());
  EXPECT_NE(p.Screen().RowText(1).find("KORVA(tm) Version 1.81"), std::string::npos);
}

TEST_F(LoopCommandsTest, ADelvranThatIsNoProgramHereDoesNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool executable;
  };
  const Case cases[] = {
      {"a script without its execute bit", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h'}, false},
      {"a DOS program", {'M', 'Z', 0x90, 0, 3, 0}, false},
      {"a DOS program with the execute bit", {'M', 'Z', 0x90, 0, 3, 0}, true},
      {"an old DOS program with the execute bit", {'Z', 'M', 0x90, 0, 3, 0}, true},
  };
  for (const Case& c : cases) {
    board_.WriteFile("DELVRAN.EXE", c.bytes);
    // Without perm_options the mode is replaced, so no execute bit carries over from one case to
    // the next.
    std::filesystem::permissions(
        board_.path() + "/DELVRAN.EXE",
        c.executable ? std::filesystem::perms::owner_all
                     : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    VirtualPlatform p(board_.path());
    p.Keys({'x', ' ', 'n'});  // the command legend is on screen before
    ASSERT_FALSE(RunUntilDone(p).has_value());
    EXPECT_TRUE(p.Runs().empty()) << c.what;
    EXPECT_NE(p.Screen().RowText(23), BrowseLegendRow()) << c.what << ": the screen changed";
    EXPECT_EQ(p.Screen().RowText(23).substr(0, 14), "\xb3  Esc = Exit ") << c.what;
  }
}

TEST_F(LoopCommandsTest, TheDropToTheShellWritesBackAndReadsAfresh) {
  platform_.Keys({kKeyPgUp, 'd'});
  platform_.OnRun([this](const std::string& what) {
    EXPECT_EQ(what, "shell");
    EXPECT_EQ(platform_.Screen().RowText(1).substr(0, 32), "Type EXIT to return to KORVA(tm)");
    EXPECT_EQ(platform_.Screen().At(1, 6).attr, 0x0f);
    // Meanwhile another program changes record 2.
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    // Records are 200 bytes long, so this is offset 38 of record 2, the L of LEE. PgUp had already
    // put that record on screen, and a stale copy would still show LEE.
    bytes[200 + 38] = 'P';
    board_.WriteFile("USER.LOG", bytes);
  });
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(platform_.Runs(), std::vector<std::string>{"shell"});
  EXPECT_EQ(Row(7).substr(43, 3), "PEE") << "the record was read afresh";
  EXPECT_EQ(Row(23).substr(0, 14), "\xb3  Esc = Exit ") << "the legend switched";
  EXPECT_NE(Row(1).find("KORVA(tm) Version 1.81"), std::string::npos);
}

}  // namespace
}  // namespace korva
