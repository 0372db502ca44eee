/*
 * Checks how one user record is turned into a full text screen, from the level wording alone up to
 * the drawn rows, colours and cursor. Fixture tests share a three-record USER.LOG on a scratch
 * board: Show puts a record number and a count into the program state, ShowRecord draws and may
 * correct both, and the tests read the result from the screen cells and from that state. The log
 * must be on disk before it is opened. An empty log gets a test with its own setup.
 */
#include "records/show_record.h"

#include <gtest/gtest.h>
#include <cstdio>

#include "screen/colors.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RecordBytes;
using testing::ScratchBoard;

// For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// text is erased and the row compares equal to "".
std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(UserLevelTextTest, FollowsSecurityThenAccessThenDeletion) {
  struct Case {
    int security, access, deletion;
    const char* level;
  };
  // The rows fix the precedence: 999 with access 0 is Locked Out, so access beats security, and
  // access 0 with flag -1 is Deleted, so the flag beats access. Neighbouring values pin the edges:
  // 899 and 900, 994 and 995, 999 and 1000. A flag of 1 does not delete, and access -5 does not
  // lock out.
  const Case cases[] = {
      {0, 60, 0, "Normal Access"},     {899, 60, 0, "Normal Access"},
      {900, 60, 0, "Ratio-Free User"}, {994, 60, 0, "Ratio-Free User"},
      {995, 60, 0, "Visiting SysOp"},  {996, 60, 0, "Preferred User"},
      {997, 60, 0, "Super User"},      {998, 60, 0, "Co-SysOp"},
      {999, 60, 0, "SysOp"},           {1000, 60, 0, "Deleted"},
      {-1, 60, 0, "Deleted"},          {999, 0, 0, "Locked Out"},
      {10, 0, -1, "Deleted"},          {10, 60, -1, "Deleted"},
      {10, 60, 1, "Normal Access"},    {10, -5, 0, "Normal Access"},
  };
  for (const Case& c : cases) {
    UserRecord r;
    r.SetSecurityLevel(static_cast<std::int16_t>(c.security));
    r.SetAccessLevel(static_cast<std::int16_t>(c.access));
    r.SetDeletionFlag(static_cast<std::int16_t>(c.deletion));
    EXPECT_EQ(UserLevelText(r), c.level)
        << "security " << c.security << " access " << c.access << " flag " << c.deletion;
  }
}

class ShowRecordTest : public ::testing::Test {
 protected:
  ShowRecordTest() { k_.log.Open(); }

  // The state's own fields are handed in, so a number that ShowRecord corrects can be read back
  // from k_ afterwards.
  void Show(RecordNumber current, RecordNumber count) {
    k_.CurrentRecord = current;
    k_.RecordCount = count;
    ShowRecord(k_, k_.CurrentRecord, k_.RecordCount);
  }
  std::string Row(int row) { return Trimmed(k_.screen.RowText(row)); }

  ScratchBoard board_;
  // Members are initialised in the order declared, so this lambda writes the log after board_
  // exists and before the constructor body opens it. Moving the member above board_ would break
  // that; the bool's value is never read. The counts 70000 and 40000 do not fit a signed 16-bit
  // number, and -3 must keep its sign.
  bool written_ = [this] {
    UserRecord sysop = MakeUser("JOHN", "DOE", 1440, 999);
    sysop.SetDownloads(70000);
    sysop.SetUploads(-3);
    sysop.SetTimesOn(40000);
    sysop.SetComments("Keeps the board running");
    board_.WriteUserLog({sysop, MakeUser("MARY", "ROE"), MakeUser("AL", "POE")});
    return true;
  }();
  VirtualPlatform platform_{board_.path()};
  Korva k_{platform_};
};

TEST_F(ShowRecordTest, DrawsTheRecordScreen) {
  Show(1, 3);
  const std::vector<std::string> expected = {
      "  User Record # 1 of 3",
      "",
      "                             First Name :  JOHN",
      "                              Last Name :  DOE",
      "                          User Password :  SECRET",
      "                           Calling From :  Dayton, OH",
      "                           Access Level :  1440",
      "                         Security Level :  999",
      "               Number of File Downloads :  70000",
      "                 Number of File Uploads :  -3",
      "                          Date First On :  01-05-1991",
      "                           Date Last On :  09-15-1993",
      "               Total Number of Times On :  40000",
      "                             User Level :  SysOp",
      "                               Comments :  Keeps the board running",
      "",
      "",
      "",
  };
  for (int row = 4; row <= 21; ++row)
    EXPECT_EQ(Row(row), expected[row - 4]) << "row " << row;
  // The values start at column 44; the whole of rows 6..18 is in the normal colours but the level.
  EXPECT_EQ(k_.screen.At(6, 44).ch, 'J');
  EXPECT_EQ(k_.screen.At(6, 43).ch, ' ');
  // Column 80 lies far beyond the end of JOHN, so this shows that the colour covers the row and
  // not just the value.
  EXPECT_EQ(k_.screen.At(6, 80).attr, PackAttribute(7, 1));
  EXPECT_EQ(k_.screen.At(17, 44).attr, PackAttribute(15, 1));
  EXPECT_EQ(k_.screen.At(16, 44).attr, PackAttribute(7, 1));
  // The level was drawn in 15 on 1; later output must find the normal colours set again.
  EXPECT_EQ(k_.screen.Attribute(), PackAttribute(7, 1));
  EXPECT_FALSE(k_.screen.CursorVisible());
}

TEST_F(ShowRecordTest, OnlyTheSysopAndProblemLevelsAreHighlighted) {
  Show(2, 3);
  EXPECT_EQ(Row(17), "                             User Level :  Normal Access");
  EXPECT_EQ(k_.screen.At(17, 44).attr, PackAttribute(7, 1));
}

TEST_F(ShowRecordTest, WrapsWithTheCountHandedIn) {
  struct Case {
    RecordNumber current, count, shown, count_after;
  };
  // The file holds three records in each case. Whether 4 wraps depends on the count handed in:
  // with 3 it is past the end and becomes 1, but with 4 it is in range, so it is only pulled back
  // to 3, the log's real last record.
  const Case cases[] = {
      {4, 3, 1, 3},                // past the last record: the first
      {0, 3, 3, 3},                // before the first: the last
      {2, 3, 2, 3}, {4, 4, 3, 3},  // one past the end with a raised count: no number past the end
      {7, 9, 3, 3},                // the log shrank under the screen: its last record
  };
  for (const Case& c : cases) {
    Show(c.current, c.count);
    EXPECT_EQ(k_.CurrentRecord, c.shown) << c.current << " of " << c.count;
    EXPECT_EQ(k_.RecordCount, c.count_after);
  }
  EXPECT_EQ(Row(4), "  User Record # 3 of 3");
}

TEST_F(ShowRecordTest, ALogPackedIntoANewFileShowsNoNumberPastItsEnd) {
  // The packer writes the log anew and moves it over the old one, which stays open until the
  // redraw notices.
  board_.WriteFile("USER.NEW", RecordBytes({MakeUser("JOHN", "DOE", 1440, 999)}));
  ASSERT_EQ(
      std::rename((board_.path() + "/USER.NEW").c_str(), (board_.path() + "/USER.LOG").c_str()), 0);
  // 3 of 3 would still fit the old file, so 1 of 1 can only come from the new one.
  Show(3, 3);
  EXPECT_EQ(Row(4), "  User Record # 1 of 1");
  EXPECT_NE(Row(6).find("First Name :  JOHN"), std::string::npos);
}

TEST_F(ShowRecordTest, StoredBytesShowAsGlyphsAndNamesEndAtTheirCarriageReturn) {
  UserRecord odd;
  odd.bytes().fill(' ');
  // Seven characters fill columns 44 to 50, which puts the carriage return at column 51, where a
  // blank is expected.
  odd.SetFirstName(std::string("A\x1b[2J\x07\x0a", 7) + "\rHIDDEN");
  // Unlike a name, the comments run on past a carriage return: code 0d is fourth, and the 09 after
  // it must still appear at column 48.
  odd.SetComments(std::string("\x1d\x1e\x08\x0d\x09", 5));
  // A write goes by what was last read of the record, so record 2 is read first even though its
  // contents are not used here.
  UserRecord read;
  k_.log.ReadRecord(2, read);
  k_.log.WriteRecord(2, odd);
  Show(2, 3);
  const std::string first = std::string("A\x1b[2J\x07\x0a", 7);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(k_.screen.At(6, 44 + static_cast<int>(i)).ch, static_cast<std::uint8_t>(first[i]));
  }
  EXPECT_EQ(k_.screen.At(6, 51).ch, ' ') << "the name goes on past its carriage return";
  EXPECT_EQ(k_.screen.At(18, 44).ch, 0x1d);
  EXPECT_EQ(k_.screen.At(18, 48).ch, 0x09);
  EXPECT_TRUE(platform_.Tones().empty()) << "a stored code 7 rang the bell";
}

// With no records the number stays at 1 while the count drops to 0, and the missing record shows
// the level that access 0 gives, highlighted.
TEST(ShowRecordEmptyLogTest, ShowsRecordOneOfZeroLockedOut) {
  ScratchBoard board;
  board.WriteFile("USER.LOG", {});
  VirtualPlatform platform(board.path());
  Korva k(platform);
  k.log.Open();
  k.CurrentRecord = 1;
  k.RecordCount = 1;
  ShowRecord(k, k.CurrentRecord, k.RecordCount);
  EXPECT_EQ(Trimmed(k.screen.RowText(4)), "  User Record # 1 of 0");
  EXPECT_EQ(Trimmed(k.screen.RowText(17)), "                             User Level :  Locked Out");
  EXPECT_EQ(k.screen.At(17, 44).attr, PackAttribute(15, 1));
}

}  // namespace
}  // namespace korva
