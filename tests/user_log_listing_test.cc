/*
 * Checks the printed listing of the user log byte for byte, along with the boxes, activity log
 * entries, backup file and exit status that go with it. Most tests run the whole program on a
 * virtual platform over a scratch directory; the others call PrintUserLog or BatchPrint directly.
 * Keys, pauses, faults and screen hooks must be set before the run, because the run uses up the
 * script. A run that stops for want of keys gives no result, while one that leaves the program
 * gives a status and message. Expected text is either the fixed four-user listing or a long one
 * built here together with its block edges.
 */
#include "print/user_log_listing.h"

#include <sys/stat.h>

#include <filesystem>

#include "errors/run_time_errors.h"
#include "platform/program_end.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RunUntilDone;

// The date and time are those the tests give to SetNow, so a test that compares this heading has
// to set that clock first.
const char kHeading[] =
    "\r  Dec. 22, 2026                KORVA(tm) Version 1.81                 9:30 am \r"
    "                                  User Log Listing\r\r\r\r\n";

// Each record after the first covers an edge: a deleted user, who is still listed and counted; a
// first name of 25 letters, listed with 24; and fields with blanks around them, listed without
// those. MakeUser takes the access value before the security value, the reverse of their order in
// the listing.
std::vector<UserRecord> Fixture() {
  UserRecord deleted = MakeUser("MARY", "ROE", 0, 20);
  deleted.SetDeletionFlag(-1);
  UserRecord long_name = MakeUser("ABCDEFGHIJKLMNOPQRSTUVWXY", "LONG", 60, 999);
  UserRecord blanks = MakeUser(" AL", " POE ", 1440, 995);
  blanks.SetPassword(" PW\r");
  blanks.SetCallingFrom("  Erie, PA  ");
  return {MakeUser("JOHN", "SMITH", 60, 10), deleted, long_name, blanks};
}

// The blank after PW stands where the record holds a carriage return: " PW\r" loses its leading
// blank, and the return is then listed as a blank.
const char kFixtureListing[] =
    "User # 1 \r\n User Name: JOHN SMITH\r\n User Password: SECRET \r\n"
    " Calling From: Dayton, OH\r\n User Security: 10\r\n User Access: 60\r\n\r\r\n"
    "User # 2 \r\n User Name: MARY ROE\r\n User Password: SECRET \r\n"
    " Calling From: Dayton, OH\r\n User Security: 20\r\n User Access: 0\r\n\r\r\n"
    "User # 3 \r\n User Name: ABCDEFGHIJKLMNOPQRSTUVWX LONG\r\n User Password: SECRET \r\n"
    " Calling From: Dayton, OH\r\n User Security: 999\r\n User Access: 60\r\n\r\r\n"
    "User # 4 \r\n User Name: AL POE\r\n User Password: PW \r\n"
    " Calling From: Erie, PA\r\n User Security: 995\r\n User Access: 1440\r\n\r\r\n"
    " Total Number Of Users in Log:  4 \r\r\r\n";

class ListingTest : public ::testing::Test {
 protected:
  // The key for the title box is queued before any test adds its own, so a test that starts the
  // listing by hand must first take it out again.
  ListingTest() {
    board_.WriteUserLog(Fixture());
    platform_.SetNow({2026, 12, 22, 9, 30, 0});
    platform_.Keys({'x'});  // the title box
  }
  // A missing file makes this throw std::runtime_error, which is how a test proves that no backup
  // was made.
  std::string Read(const std::string& name) {
    std::vector<std::uint8_t> bytes = board_.ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string NodeLog() { return board_.ActivityAfterStart(); }
  static std::string LogRecord(const std::string& text) { return testing::LogRecord(text); }
  // Gives the first screen shown with the text in that row, or null if there is none. Without a
  // call to Look, or another hook that fills seen_, before the run, it finds nothing. The pointer
  // goes into seen_, so it holds only until another screen is added.
  const ScreenBuffer* Showing(int row, const std::string& text) {
    for (const ScreenBuffer& s : seen_) {
      if (s.RowText(row).find(text) != std::string::npos) return &s;
    }
    return nullptr;
  }
  void Look() {
    platform_.OnPresent([this](const ScreenBuffer& s) { seen_.push_back(s); });
  }

  // Must stay above platform_, which is built from its path: members are initialised in the order
  // they are declared.
  testing::ScratchBoard board_;
  VirtualPlatform platform_{board_.path()};
  std::vector<ScreenBuffer> seen_;
};

TEST_F(ListingTest, ToTheLogFileByteForByte) {
  Look();
  platform_.Keys({kKeyPgUp, '*', 'l', kKeyEnter});
  platform_.Pause(1);  // keys that wait while the listing runs are taken by it
  platform_.Keys({'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(Read("KORVA.LOG"), std::string(kHeading) + kFixtureListing);
  EXPECT_EQ(NodeLog(), LogRecord("Printed User Log containing 4 Users to KORVA.LOG"));
  const ScreenBuffer* done = Showing(11, "Done Printing User Log");
  ASSERT_NE(done, nullptr);
  // The box is 35 columns wide inside, and an odd blank goes to the right: the 22 letters of the
  // first line leave 13 blanks, 6 before and 7 after, and the 24 of the next leave 11, 5 and 6.
  EXPECT_EQ(done->RowText(11).substr(23, 35), "      Done Printing User Log       ");
  EXPECT_EQ(done->RowText(12).substr(23, 35), "     Hit Any Key To Continue.      ");
  EXPECT_EQ(platform_.Screen().RowText(4).substr(0, 22), "  User Record # 1 of 4")
      << "one past the last record shows record 1";
  struct stat st;
  ASSERT_EQ(::stat((board_.path() + "/KORVA.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new listing file is private: it holds passwords";
}

TEST_F(ListingTest, TheOldListingIsKeptAsKorvalogSol) {
  board_.WriteFile("KORVA.LOG", {'o', 'l', 'd'});
  const std::string listing = board_.path() + "/KORVA.LOG";
  ASSERT_EQ(::chmod(listing.c_str(), 0640), 0);
  struct stat old;
  ASSERT_EQ(::stat(listing.c_str(), &old), 0);
  platform_.Keys({'*', 'L', kKeyEnter});
  platform_.Pause(1);
  platform_.Keys({'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(Read("KORVALOG.SOL"), "old");
  // The size of the array counts its closing zero, which is not in the file, hence the 1 taken
  // off.
  EXPECT_EQ(Read("KORVA.LOG").substr(0, sizeof kHeading - 1), kHeading);
  struct stat backup, now;
  ASSERT_EQ(::stat((board_.path() + "/KORVALOG.SOL").c_str(), &backup), 0);
  ASSERT_EQ(::stat(listing.c_str(), &now), 0);
  EXPECT_EQ(backup.st_ino, old.st_ino) << "the old listing was copied, not kept";
  // A count of 1 shows that the old listing has no second hard link left under another name.
  EXPECT_EQ(backup.st_nlink, 1u);
  EXPECT_EQ(now.st_mode & 0777, 0640u) << "the listing it replaces keeps its mode";
  EXPECT_EQ(now.st_gid, old.st_gid);
  // The full list of names also proves that no temporary file stays behind.
  EXPECT_EQ(board_.Names(), (std::vector<std::string>{"KORVA.LOG", "KORVALOG.SOL", "Node.Log",
                                                      "USER.LOG", "USER.SOL"}));
}

TEST_F(ListingTest, NoBackupWithoutAnOldListing) {
  platform_.Keys({'*', 'L', kKeyEnter});
  platform_.Pause(1);
  platform_.Keys({'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_THROW(Read("KORVALOG.SOL"), std::runtime_error);
}

TEST_F(ListingTest, AnEmptyLogPrintsTheHeadingOnly) {
  // Start-up refuses an empty log, so the listing is started here by hand.
  board_.WriteFile("USER.LOG", {});
  Korva k(platform_);
  k.log.Open();
  // Left in the queue, the x would be taken as the first answer to the listing's question, ahead
  // of the L.
  platform_.ReadKeyNoWait();  // the fixture's title key is not wanted here
  platform_.Keys({'L', kKeyEnter});
  // ScriptEnded is the expected end here: the listing is finished by then, and no key is queued
  // for what it waits for next.
  EXPECT_THROW(PrintUserLog(k, false, k.PrintDestination, k.RecordCount, k.CurrentRecord),
               ScriptEnded);
  // With no records even the line with the total is left out, though the activity log still gets
  // its entry with 0 users.
  EXPECT_EQ(Read("KORVA.LOG"), kHeading);
  EXPECT_EQ(board_.ChangeLines(),
            std::vector<std::string>{"Printed User Log containing 0 Users to KORVA.LOG"});
}

TEST_F(ListingTest, EscBeforeARecordStopsTheListing) {
  Look();
  board_.WriteFile("KORVA.LOG", {'o', 'l', 'd'});
  // There is no pause, so the listing finds these keys waiting and takes one before each record: a
  // before the first, b before the second, Esc before the third. That is why the screen ends on
  // record 3. The k is left for the closing box.
  platform_.Keys({'*', 'L', kKeyEnter, 'a', 'b', kKeyEsc, 'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  // A listing cut short never takes the place of the last whole one.
  EXPECT_EQ(Read("KORVA.LOG"), "old");
  // The backup is made even when the listing is then cut short, so both names hold the old text.
  EXPECT_EQ(Read("KORVALOG.SOL"), "old");
  EXPECT_EQ(NodeLog(), LogRecord("Printing of User Log Aborted."));
  EXPECT_NE(Showing(11, "        Printing Aborted !!      "), nullptr);
  EXPECT_EQ(platform_.Screen().RowText(4).substr(0, 22), "  User Record # 3 of 4");
}

TEST_F(ListingTest, ToAPrinterAndTheDestinationIsKept) {
  // The first Enter confirms the letter d, the second accepts the device offered at the prompt.
  platform_.Keys({'*', 'd', kKeyEnter, kKeyEnter});  // Enter at the prompt: LPT1:
  platform_.Pause(1);
  // No name is typed this time, so a second copy on LPT1 shows that the destination was
  // remembered. The pauses keep each k for its closing box instead of letting the running listing
  // take it.
  platform_.Keys({'k', '*', 'x', kKeyEnter});  // another answer: the same destination again
  platform_.Pause(1);
  platform_.Keys({'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(platform_.DeviceOutput("LPT1"),
            std::string(kHeading) + kFixtureListing + kHeading + kFixtureListing);
  EXPECT_EQ(NodeLog(), LogRecord("Printed User Log containing 4 Users to LPT1:") +
                           LogRecord("Printed User Log containing 4 Users to LPT1:"));
}

TEST_F(ListingTest, QuitAndEscPrintNothing) {
  platform_.Keys({kKeyPgUp, '*', kKeyEnter});  // the default choice is Q
  // D does reach the prompt for a name, and Esc there must give up before the printer is opened.
  platform_.Keys({kKeyPgUp, '*', 'D', kKeyEnter, kKeyEsc});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(NodeLog(), "");
  EXPECT_EQ(platform_.DeviceOpens("LPT1"), 0);
  EXPECT_EQ(platform_.Screen().RowText(4).substr(0, 22), "  User Record # 1 of 4")
      << "the listing starts at record 1, whatever is chosen";
}

TEST_F(ListingTest, ANameTheSystemRefusesShowsItsBoxAndPrintsNothing) {
  for (const char* name : {"|cat", "A:B", "X*", "COM3:"}) {
    // Each name gets a platform of its own with a fresh script, so the key for the title box has
    // to be queued again.
    VirtualPlatform p(board_.path());
    std::vector<ScreenBuffer> seen;
    p.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
    p.Keys({'x', '*', 'd', kKeyEnter});
    p.Text(name);
    if (std::string(name).size() < 6) p.Keys({kKeyEnter});
    p.Keys({'k'});
    ASSERT_FALSE(RunUntilDone(p).has_value()) << name;
    bool boxed = false;
    for (const ScreenBuffer& s : seen) {
      boxed |= s.RowText(11).substr(27, 25) == "  Bad FileName or Number ";
    }
    EXPECT_TRUE(boxed) << name;
    EXPECT_TRUE(board_.ChangeLines().empty()) << name;
  }
  // On Linux a name such as A:B or X* is a valid file name, so a listing that simply opened it
  // would leave a file here.
  for (const auto& entry : std::filesystem::directory_iterator(board_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "USER.LOG" || name == "USER.SOL" || name == "Node.Log") << name;
  }
}

// A log long enough for several of the listing's 64 KB blocks; its listing, and where the
// blocks end (the buffer goes out once it holds 64 KB, and at the end).
struct LongListing {
  std::vector<UserRecord> records;
  std::string text;
  // Offsets into text, each one past the last byte of a block: the first block starts at 0, each
  // later one where the one before it ended.
  std::vector<std::size_t> block_ends;
};
LongListing MakeLongListing(int count) {
  LongListing l;
  for (int i = 0; i < count; ++i)
    l.records.push_back(MakeUser("USER" + std::to_string(i), "LAST", 60, 10));
  l.text = kHeading;
  std::size_t flushed = 0;
  for (int n = 1; n <= count; ++n) {
    // A copy is changed, so the records handed to the test stay as they were made; only the
    // expected text of the first one is formed with log version 2.
    UserRecord r = l.records[n - 1];
    if (n == 1) r.SetLogVersion(2);
    l.text += ListingBlock(n, r);
    // The total joins the text before the size is checked, so it belongs to the last record's
    // block and never makes a block alone.
    if (n == count) l.text += ListingTotal(count);
    // The check comes after a whole record, so a block ends at a record's edge, at or a little
    // over 65536 bytes. The assignment inside the call also moves the start of the next block.
    if (l.text.size() - flushed >= 64 * 1024) l.block_ends.push_back(flushed = l.text.size());
  }
  // Adds the remainder as the last block, but no empty block when the last record has just filled
  // one.
  if (flushed < l.text.size()) l.block_ends.push_back(l.text.size());
  return l;
}

TEST_F(ListingTest, APrinterThatFailsEveryWriteGivesABoxEachAndTheListingGoesOn) {
  // At about 132 bytes a record, 1200 records make nearly 160,000 bytes: two full blocks and a
  // remainder, so three writes.
  const LongListing listing = MakeLongListing(1200);
  ASSERT_GE(listing.block_ends.size(), 3u);
  board_.WriteUserLog(listing.records);
  platform_.FailDevice("LPT1", 24);
  int boxes = 0;
  platform_.OnPresent([&](const ScreenBuffer& s) {
    if (s.RowText(11).find(" Device Timeout ") != std::string::npos) ++boxes;
    seen_.push_back(s);
  });
  platform_.Keys({'*', 'D', kKeyEnter, kKeyEnter});
  // The bound is inclusive to give one key more than there are blocks: three failed writes need
  // three keys, and the closing box a fourth. Each pause keeps the key from being taken by the
  // listing between boxes.
  for (std::size_t box = 0; box <= listing.block_ends.size(); ++box) {  // and the closing box
    platform_.Pause(1);
    platform_.Keys({'k'});
  }
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(platform_.DeviceOutput("LPT1"), "");
  EXPECT_EQ(boxes, static_cast<int>(listing.block_ends.size())) << "a box for each failed write";
  // Failed writes do not change the entry: it counts the records listed, not those that reached
  // the printer.
  EXPECT_EQ(NodeLog(), LogRecord("Printed User Log containing 1200 Users to LPT1:"));
  EXPECT_NE(Showing(11, "Done Printing User Log"), nullptr);
  // No key is left over, so there were no fewer boxes than the script allowed for.
  EXPECT_TRUE(platform_.ScriptDone());
}

// A write that fails in the middle of the listing loses its block only: the box, then the
// rest of the listing.
TEST_F(ListingTest, ADeviceErrorInTheMiddleOfTheListingLosesOneBlock) {
  const LongListing listing = MakeLongListing(1200);
  board_.WriteUserLog(listing.records);
  int writes = 0;
  platform_.SetFaultHook([&writes](const char* operation, const std::string&) {
    // The counter moves only for device operations, because && stops at the first false test. The
    // second write gets EIO; 0 lets everything else go on as usual.
    return std::string(operation) == "device" && ++writes == 2 ? EIO : 0;
  });
  Look();
  platform_.Keys({'*', 'D', kKeyEnter, kKeyEnter});
  for (int box = 0; box < 2; ++box) {  // the device's box and the closing box
    platform_.Pause(1);
    platform_.Keys({'k'});
  }
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  const std::size_t lost_from = listing.block_ends[0];
  const std::size_t lost_to = listing.block_ends[1];
  // What should arrive is the text without its second block, with the first and third joined
  // directly.
  EXPECT_EQ(platform_.DeviceOutput("LPT1"),
            listing.text.substr(0, lost_from) + listing.text.substr(lost_to));
  EXPECT_NE(Showing(11, "    Device I/O Error  "), nullptr);
  EXPECT_NE(Showing(11, "Done Printing User Log"), nullptr);
  EXPECT_EQ(NodeLog(), LogRecord("Printed User Log containing 1200 Users to LPT1:"));
  EXPECT_TRUE(platform_.ScriptDone());
}

// A listing of several blocks to a file: every byte where it belongs, whatever the blocks'
// edges (a file gets them 64 KiB at a time, cut inside a record).
TEST_F(ListingTest, AListingOfManyBlocksToAFileIsWholeByteForByte) {
  const LongListing listing = MakeLongListing(1200);
  // Guards the test itself: with fewer blocks it would not cover the joins between them.
  ASSERT_GE(listing.block_ends.size(), 3u);
  board_.WriteUserLog(listing.records);
  platform_.Keys({kKeyPgUp, '*', 'l', kKeyEnter});
  platform_.Pause(1);
  platform_.Keys({'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(Read("KORVA.LOG"), listing.text);
}

// After a device error box the run ends non-zero, and what failed follows on standard error
// once the terminal is back (the box keeps its own text).
TEST_F(ListingTest, AfterADeviceErrorBoxTheRunSaysWhatFailed) {
  platform_.FailDevice("LPT1", 25);
  platform_.Keys({'*', 'D', kKeyEnter, kKeyEnter});
  platform_.Pause(1);
  // One pause is enough here: four records fit in a single block, written after the last of them,
  // so no record is left to take the keys behind the first k.
  platform_.Keys({'k', 'k', kKeyEsc});  // the device's box, the closing box, then leave
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->status, 0);
  EXPECT_EQ(result->message, "korva: error 25: Device Fault (LPT1: write failed)");
}

// Esc while the printer keeps the listing waiting ends the wait and the listing, at once.
TEST_F(ListingTest, EscWhileThePrinterTakesNothingStopsTheListing) {
  platform_.StallDevice("LPT1");
  Look();
  platform_.Keys({'*', 'D', kKeyEnter, kKeyEnter});
  platform_.Pause(1500);  // inside the printer's time limit
  platform_.Keys({kKeyEsc});
  platform_.Pause(1);
  platform_.Keys({'k', kKeyEsc});  // the closing box, then leave
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 0) << "the operator ended the wait: no device error";
  EXPECT_NE(Showing(11, "Printing Aborted !!"), nullptr);
  EXPECT_EQ(Showing(11, " Device Timeout "), nullptr);
  EXPECT_EQ(platform_.MonotonicMs() < 5000, true) << "waited out the time limit";
  // Only the first 80 characters, the length of one entry, are compared, as the run goes on to
  // leave the program.
  EXPECT_EQ(NodeLog().substr(0, 80), LogRecord("Printing of User Log Aborted."));
}

// Without Esc, the time limit passes and the box says so; the listing goes on.
TEST_F(ListingTest, APrinterThatTakesNothingTimesOut) {
  platform_.StallDevice("LPT1");
  Look();
  platform_.Keys({'*', 'D', kKeyEnter, kKeyEnter});
  // Longer than the printer's time limit, so the k that follows answers the timeout box; a key
  // that came earlier would reach the listing while it still waits.
  platform_.Pause(6000);
  platform_.Keys({'k'});
  platform_.Pause(1);
  platform_.Keys({'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_NE(Showing(11, " Device Timeout "), nullptr);
  EXPECT_NE(Showing(11, "Done Printing User Log"), nullptr);
  EXPECT_EQ(NodeLog(), LogRecord("Printed User Log containing 4 Users to LPT1:"));
}

// A log that cannot be read ends the listing before the listing file is backed up or emptied:
// the last good listing and its backup stay as they were, run after run.
TEST(UnreadableLogTest, KeepsTheListingAndItsBackup) {
  struct Case {
    const char* what;
    bool batch;
    bool directory;  // a directory at USER.LOG's name; else every read of the log fails
  };
  const Case cases[] = {
      {"unattended, a directory", true, true},
      {"unattended, a failing read", true, false},
      {"interactive, a failing read", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchBoard board;
    board.WriteUserLog(Fixture());
    board.WriteFile("KORVA.LOG", {'g', 'o', 'o', 'd'});
    board.WriteFile("KORVALOG.SOL", {'o', 'l', 'd'});
    if (c.directory) {
      std::filesystem::remove(board.path() + "/USER.LOG");
      std::filesystem::create_directory(board.path() + "/USER.LOG");
    }
    // One run is not enough: a listing emptied by the first could still be found in the backup,
    // and only a second run would overwrite that too.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      VirtualPlatform platform(board.path());
      if (!c.directory) {
        // Only reads of USER.LOG fail, so opening it and all work on the other files go on as
        // usual.
        platform.SetFaultHook([](const char* operation, const std::string& name) {
          return std::string(operation) == "read" && name == "USER.LOG" ? EIO : 0;
        });
      }
      Korva k(platform);
      InstallRunTimeErrorHandler(k);
      try {
        if (c.batch) {
          BatchPrint(k, "KORVA.LOG");
        } else {
          k.log.Open();
          platform.Keys({'L', kKeyEnter});
          PrintUserLog(k, false, k.PrintDestination, k.RecordCount, k.CurrentRecord);
        }
        // Reached only if the call returns normally; an unreadable log has to end it with
        // ProgramEnd.
        ADD_FAILURE() << "the listing went on";
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status(), 1);
        EXPECT_NE(end.message().find("USER.LOG"), std::string::npos) << end.message();
      } catch (const ScriptEnded&) {
        ADD_FAILURE() << "the listing waited for keys";
      }
      const std::vector<std::uint8_t> listing = board.ReadFile("KORVA.LOG");
      const std::vector<std::uint8_t> backup = board.ReadFile("KORVALOG.SOL");
      EXPECT_EQ(std::string(listing.begin(), listing.end()), "good");
      EXPECT_EQ(std::string(backup.begin(), backup.end()), "old");
    }
  }
}

TEST(BatchPrintTest, PrintsUnattendedAndTellsTheTruthInItsStatus) {
  testing::ScratchBoard board;
  board.WriteUserLog(Fixture());
  VirtualPlatform platform(board.path());
  platform.SetNow({2026, 12, 22, 9, 30, 0});
  Korva k(platform);
  // A normal return and a ProgramEnd with status 0 both count as success.
  try {
    BatchPrint(k, "KORVA.LOG");
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
  std::vector<std::uint8_t> bytes = board.ReadFile("KORVA.LOG");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(kHeading) + kFixtureListing);
  EXPECT_EQ(platform.ConsoleOutput().substr(0, 25), "\n KORVA(tm) Version 1.81\n");
  EXPECT_NE(platform.ConsoleOutput().find(" Printing USER.LOG to KORVA.LOG\n"), std::string::npos);
  // The carriage return in front puts each user's number over the one before, on a single console
  // line.
  EXPECT_NE(platform.ConsoleOutput().find("\r Printing User # 4 "), std::string::npos);
  EXPECT_EQ(platform.ConsoleOutput().substr(platform.ConsoleOutput().size() - 7), " Done.\n");
  EXPECT_EQ(platform.PresentCount(), 0) << "the screen was used";
  // The unattended listing writes no activity log, so the file is never made.
  EXPECT_THROW(board.ReadFile("Node.Log"), std::runtime_error);
}

// A caller's name that would reset a printer and feed a page, a terminal's escape sequences and
// other control codes in every listed field: each is listed as a blank, and the listing's own
// carriage returns and line feeds stay where they are.
TEST(BatchPrintTest, ControlCodesInAFieldAreListedAsBlanks) {
  struct Case {
    const char* name;
    // These are std::string because one password holds a zero byte, which would end a plain C
    // string; it is built with its length of 4.
    std::string first, last, password, place;
    const char* block;
  };
  const Case cases[] = {
      {"a printer reset and a form feed",
       "EVIL\x1b"
       "E\x0c",
       "LEE", "PW\r", "Erie",
       "User # 1 \r\n User Name: EVIL E  LEE\r\n User Password: PW \r\n"
       " Calling From: Erie\r\n User Security: 10\r\n User Access: 60\r\n\r\r\n"},
      {"escape sequences", "\x1b[2J", "\x1b]0;X\x07",
       "\x9b"
       "1m\r",
       "\x1b[31mRED",
       "User # 1 \r\n User Name:  [2J  ]0;X \r\n User Password: \x9b"
       "1m \r\n"
       " Calling From:  [31mRED\r\n User Security: 10\r\n User Access: 60\r\n\r\r\n"},
      {"line ends, a zero, a tab, a delete", "A\rB\nC",
       "D\x7f"
       "E",
       std::string("P\0W\r", 4), "X\tY\r\nZ",
       "User # 1 \r\n User Name: A B C D E\r\n User Password: P W \r\n"
       " Calling From: X Y  Z\r\n User Security: 10\r\n User Access: 60\r\n\r\r\n"},
  };
  // Outer blanks are trimmed before codes are replaced, so a blank that stands for a code stays
  // even at the edge of a field. Each code gives one blank: the tab in "X\tY\r\nZ" gives one and
  // the line end two, hence "X Y  Z". The byte 0x9b is not replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchBoard board;
    UserRecord r = MakeUser("X", "X");
    r.SetFirstName(c.first);
    r.SetLastName(c.last);
    r.SetPassword(c.password);
    r.SetCallingFrom(c.place);
    board.WriteUserLog({r});
    VirtualPlatform platform(board.path());
    platform.SetNow({2026, 12, 22, 9, 30, 0});
    Korva k(platform);
    try {
      BatchPrint(k, "KORVA.LOG");
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status(), 0);
    }
    std::vector<std::uint8_t> bytes = board.ReadFile("KORVA.LOG");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              std::string(kHeading) + c.block + " Total Number Of Users in Log:  1 \r\r\r\n");
  }
}

TEST(BatchPrintTest, ADeviceErrorMakesTheStatusNonZero) {
  testing::ScratchBoard board;
  board.WriteUserLog(Fixture());
  VirtualPlatform platform(board.path());
  platform.FailDevice("LPT2", 25);
  Korva k(platform);
  InstallRunTimeErrorHandler(k);
  try {
    BatchPrint(k, "LPT2:");
    // The call must not return after a failed write, or the caller would see success.
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status(), 0);
    // The four users go out in one block, so the single failed write counts as one error.
    EXPECT_NE(end.message().find("1 device error"), std::string::npos) << end.message();
  }
  EXPECT_NE(platform.ErrorOutput().find("Device Fault"), std::string::npos);
  EXPECT_EQ(platform.ConsoleOutput().find("Done."), std::string::npos) << "not done";
  // The error goes to the error output instead of a box, which nobody would be there to answer.
  EXPECT_EQ(platform.PresentCount(), 0);
}

}  // namespace
}  // namespace korva
