// Start-up as a whole: the switches, the activity lines of a run, the safety copies, a missing
// USER.LOG and the log's version.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "startup/command_line.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

using testing::LogRecord;
using testing::MakeUser;
using testing::RunUntilDone;

// The table shows that a switch is matched as a piece of the text, not as a word: /LPT12 gives
// LPT1:, x/file needs no blank before it, and /nbx counts as /NB. Where two destinations are
// given, the cases expect LPT1: and COM1: although /lpt2 and /com2 stand first on the line.
TEST(CommandLineTest, SwitchesAreFoundAnywhereInUpperOrLowerCase) {
  struct Case {
    const char* text;
    std::optional<std::string> destination;
    bool lpt_log, no_backup;
  };
  const Case cases[] = {
      {"", std::nullopt, false, false},
      {"/lpt2 /LPT1", "LPT1:", false, false},
      {"/LPTLOG /PRN", "PRN:", true, false},
      {"/LPT12", "LPT1:", false, false},
      {"x/file", "KORVA.LOG", false, false},
      {"/Lpt1 /File /Nb", std::nullopt, false, false},  // mixed case is no switch
      {"/com2 /COM1", "COM1:", false, false},
      {"/LPT3", "LPT3:", false, false},
      {"/lptlog", std::nullopt, true, false},
      {"/NB", std::nullopt, false, true},
      {"/nbx", std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintingDestination(c.text), c.destination) << c.text;
    EXPECT_EQ(HasSwitch(c.text, "/LPTLOG"), c.lpt_log) << c.text;
    EXPECT_EQ(HasSwitch(c.text, "/NB"), c.no_backup) << c.text;
  }
  // The arguments are joined with one blank each and without quotes, so the empty argument shows
  // up as two blanks in a row.
  EXPECT_EQ(CommandLineText({"/NB", "", "a b"}), "/NB  a b");
}

// Gives each test a board of two users, whose records start at bytes 0 and 200 of USER.LOG, and a
// clock standing at 9:30 on January 5, 2026, so that logged lines can be compared whole.
class StartUpTest : public ::testing::Test {
 protected:
  StartUpTest() {
    board_.WriteUserLog({MakeUser("SYSOP", "ONE", 1440, 999), MakeUser("ANN", "LEE")});
    platform_.SetNow({2026, 1, 5, 9, 30, 0});
  }
  std::string Read(const std::string& name) {
    std::vector<std::uint8_t> bytes = board_.ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
  }
  bool Exists(const std::string& name) {
    struct stat st;
    return ::stat((board_.path() + "/" + name).c_str(), &st) == 0;
  }
  // Queues the keys before the program starts. The tests below take a result without a value to
  // mean that start-up got through and the program had not ended by itself when the keys gave out;
  // a value carries the exit status and message.
  std::optional<RunResult> Run(const std::vector<std::string>& args,
                               std::initializer_list<KeyCode> keys) {
    platform_.Keys(keys);
    return RunUntilDone(platform_, args);
  }

  // Must be declared before platform_, whose initialiser asks it for the path.
  testing::ScratchBoard board_;
  VirtualPlatform platform_{board_.path()};
};

TEST_F(StartUpTest, ARunIsRecordedFromStartToEnd) {
  std::optional<RunResult> result = Run({"/NB", "x"}, {'k', kKeyEsc});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(Read("Node.Log"),
            LogRecord("") + LogRecord("Brevanto started on Jan. 5, 2026 at 9:30 am ") +
                LogRecord("KORVA Version 1.81") + LogRecord("Active command line switches: /NB x") +
                LogRecord("Brevanto completed on Jan. 5, 2026 at 9:30 am "));
}

// Without a terminal only a printing switch can run; a command line without one (a typo'd switch
// from cron) is told so, names the switches and writes nothing.
TEST_F(StartUpTest, WithoutATerminalACommandLineWithoutAPrintingSwitchSaysSo) {
  const char* const switches =
      "no printing switch (/LPT1, /LPT2, /LPT3, /PRN, /COM1, /COM2 or /FILE, in capitals or in "
      "small letters) was found in the command line ";
  platform_.SetHasScreen(false);
  // Five ways to have no printing switch: a misspelt one, no arguments at all, switches that do
  // not print, mixed case, and a name without its slash.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/FIEL"}, {}, {"/NB", "/LPTLOG"}, {"/File"}, {"LPT1"}}) {
    const std::string text = CommandLineText(args);
    std::optional<RunResult> result = Run(args, {});
    ASSERT_TRUE(result.has_value()) << text;
    EXPECT_EQ(result->status, 2) << text;
    EXPECT_EQ(result->message, std::string("korva: ") + switches + "\"" + text +
                                   "\", and without one KORVA opens its screen, which needs a "
                                   "terminal: standard input or output is not one");
    EXPECT_FALSE(Exists("Node.Log")) << text;
    EXPECT_FALSE(Exists("USER.SOL")) << text;
    EXPECT_EQ(platform_.PresentCount(), 0) << text;
  }
  // A printing switch needs no terminal.
  std::optional<RunResult> result = Run({"/FIEL", "/FILE"}, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 0) << result->message;
  EXPECT_TRUE(Exists("KORVA.LOG"));
}

// The two UTF-8 bytes of the e with an acute accent become the single byte 0x82, and the euro
// sign, which code page 437 lacks, becomes a question mark. The switches line is the fourth record
// of 80 bytes, so it starts at 3 * 80 = 240.
TEST_F(StartUpTest, TheCommandLineIsLoggedInCodePage437) {
  ASSERT_TRUE(Run({"/NB", "Jos\xc3\xa9", "\xe2\x82\xac"}, {'k', kKeyEsc}).has_value());
  EXPECT_EQ(Read("Node.Log").substr(240, 80),
            LogRecord("Active command line switches: /NB Jos\x82 ?"));
}

// The words before the switches take 30 characters, which leaves room for 50 of the 100 z's. The
// escape sequence at the end of the argument therefore never reaches the log, and the record keeps
// its 80 bytes.
TEST_F(StartUpTest, ALongCommandLineIsCutAtTheRecord) {
  const std::string junk = std::string(100, 'z') + "\x1b[2J";
  ASSERT_TRUE(Run({junk}, {'k', kKeyEsc}).has_value());
  EXPECT_EQ(Read("Node.Log").substr(240, 80),
            ("Active command line switches: " + junk).substr(0, 80));
}

// The board holds a lock on user 2 at the start, changes the user's calls under it and adds a
// caller: the first screen does not wait for the safety copy, the copy waits for the board's
// lock and so holds the board's changes whole, and KORVA's own delete waits for the copy.
TEST_F(StartUpTest, TheSafetyCopyIsMadeWhileTheFirstScreenShows) {
  const std::string log = board_.path() + "/USER.LOG";
  // Two pipes fix the order of events between the processes: the child reports on locked that it
  // holds the lock, and the parent tells it on go_on to make its changes.
  int locked[2], go_on[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(go_on), 0);
  const std::string added(200, 'c');  // the caller the board adds
  const pid_t board = ::fork();
  // The child leaves through _exit whatever happens, so it never returns into the test and does
  // not run the fixture's destructors on the board the parent is still using.
  if (board == 0) {
    int fd = ::open(log.c_str(), O_RDWR);
    struct flock lock {};
    // Bytes 200 to 399 are the second record, user 2.
    lock.l_type = F_WRLCK, lock.l_whence = SEEK_SET, lock.l_start = 200, lock.l_len = 200;
    char byte = 'l';
    // The steps are chained so that the first one to fail makes the exit status 1. The four bytes
    // at offset 169 of the record are 12345 with the low byte first, and the write at 400 appends
    // a third record to a log of two.
    const bool ok = ::fcntl(fd, F_SETLKW, &lock) == 0 && ::write(locked[1], &byte, 1) == 1 &&
                    ::read(go_on[0], &byte, 1) == 1 &&
                    ::pwrite(fd, "\x39\x30\x00\x00", 4, 200 + 169) == 4 &&
                    ::pwrite(fd, added.data(), 200, 400) == 200;
    ::_exit(ok ? 0 : 1);  // the lock goes with the process
  }
  char byte;
  // Waits until the lock is held; without this the program could start first and make its copy
  // unhindered.
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  bool copy_missing_at_first_key = false;
  std::vector<KeyCode> keys = {'x', kKeyPgUp, kKeyDel, 'y', kKeyEnter, kKeyEsc};
  std::size_t next = 0;
  platform_.SetKeySource([&]() -> KeyCode {
    // The first request for a key proves that the program has come as far as waiting for input.
    // USER.SOL must be looked for before the child is let go, because once the lock is released
    // the copy may appear at any moment.
    if (next == 0) {
      copy_missing_at_first_key = !Exists("USER.SOL") && platform_.PresentCount() > 0;
      EXPECT_EQ(::write(go_on[1], "g", 1), 1);
    }
    return next < keys.size() ? keys[next++] : kNoKey;
  });
  std::optional<RunResult> result = RunUntilDone(platform_);
  int status = 0;
  // Collects the child and its exit status, which is 0 only if the lock, the handshake and both
  // writes worked. Without that, the comparisons below would prove nothing.
  ASSERT_EQ(::waitpid(board, &status, 0), board);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(copy_missing_at_first_key) << "the first screen waited for the copy";
  std::vector<std::uint8_t> now = board_.ReadFile("USER.LOG");
  std::vector<std::uint8_t> copy = board_.ReadFile("USER.SOL");
  ASSERT_EQ(copy.size(), now.size());
  EXPECT_EQ(copy[200 + 169], 0x39) << "the copy did not wait for the board's lock";
  EXPECT_EQ(now[200 + 2], 0xff) << "the delete";
  EXPECT_EQ(copy[200 + 2], 0) << "the delete was written before the copy was complete";
  // Bytes 202 and 203 are where the delete marked user 2 in the live log. With them set back to 0
  // the log must equal the copy byte for byte, the board's new count and the added caller
  // included.
  for (std::uint8_t* b : {&now[202], &now[203]})
    *b = 0;
  EXPECT_EQ(copy, now);
  for (int fd : {locked[0], locked[1], go_on[0], go_on[1]})
    ::close(fd);
}

// On the printer the lines are not padded to 80 characters as in Node.Log: each ends in a carriage
// return and line feed, and the empty first record becomes a bare line end.
TEST_F(StartUpTest, UnderLptLogTheLinesArePrinted) {
  ASSERT_TRUE(Run({"/LPTLOG"}, {'k', kKeyEsc}).has_value());
  EXPECT_FALSE(Exists("Node.Log"));
  EXPECT_EQ(platform_.DeviceOutput("LPT1"),
            "\r\nBrevanto started on Jan. 5, 2026 at 9:30 am \r\nKORVA Version 1.81\r\n"
            "Active command line switches: /LPTLOG\r\n"
            "Brevanto completed on Jan. 5, 2026 at 9:30 am \r\n");
  EXPECT_EQ(platform_.DeviceOpens("LPT1"), 1) << "not one job for the run";
}

TEST_F(StartUpTest, APrintingSwitchListsUnattendedAndEnds) {
  std::optional<RunResult> result = Run({"/LPTLOG", "/PRN", "/NB"}, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, 0);
  // The listing asked for with /PRN arrives on LPT1, the device /LPTLOG prints on too, so an
  // activity line would show up in this same output.
  EXPECT_NE(platform_.DeviceOutput("LPT1").find("User Log Listing"), std::string::npos);
  EXPECT_EQ(platform_.DeviceOutput("LPT1").find("Brevanto"), std::string::npos)
      << "/LPTLOG has no effect in a printing run";
  EXPECT_FALSE(Exists("Node.Log"));
  EXPECT_FALSE(Exists("USER.SOL"));
  EXPECT_EQ(platform_.PresentCount(), 0);
}

TEST_F(StartUpTest, SafetyCopiesCarryTheirSourcesBytesAndTimes) {
  board_.WriteFile("index.log", {'i', 'd', 'x'});
  // A time stamp far in the past tells a copied time from the moment the copy was made.
  const timespec stamps[2] = {{600'000'000, 0}, {600'000'000, 0}};
  ::utimensat(AT_FDCWD, (board_.path() + "/USER.LOG").c_str(), stamps, 0);
  ::utimensat(AT_FDCWD, (board_.path() + "/index.log").c_str(), stamps, 0);
  ASSERT_FALSE(Run({}, {}).has_value());
  EXPECT_EQ(board_.ReadFile("USER.SOL"), board_.ReadFile("USER.LOG"));
  EXPECT_EQ(Read("INDEX.SOL"), "idx");
  for (const char* name : {"USER.SOL", "INDEX.SOL"}) {
    struct stat st;
    ASSERT_EQ(::stat((board_.path() + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 600'000'000) << name;
  }
}

// /NB holds back only the copy of USER.LOG: the old USER.SOL keeps its contents while INDEX.SOL is
// still written.
TEST_F(StartUpTest, NoBackupLeavesUserSolButNotIndexSol) {
  board_.WriteFile("USER.SOL", {'o', 'l', 'd'});
  board_.WriteFile("INDEX.LOG", {'i'});
  ASSERT_FALSE(Run({"/nb"}, {}).has_value());
  EXPECT_EQ(Read("USER.SOL"), "old");
  EXPECT_EQ(Read("INDEX.SOL"), "i");
}

TEST_F(StartUpTest, NoIndexLogNoIndexSol) {
  ASSERT_FALSE(Run({}, {}).has_value());
  EXPECT_FALSE(Exists("INDEX.SOL"));
  EXPECT_TRUE(Exists("USER.SOL"));
}

// The version is the first two bytes of the log, low byte first. The case of -1 is stored as ff ff
// and must be refused, which shows that the number is read as signed; as 65535 it would pass for 2
// or more.
TEST_F(StartUpTest, TheVersionOfRecordOne) {
  for (int version : {-1, 0, 1, 2, 3}) {
    UserRecord first = MakeUser("SYSOP", "ONE", 1440, 999);
    board_.WriteFile("USER.LOG", testing::RecordBytes({first}));
    std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
    bytes[0] = static_cast<std::uint8_t>(version & 0xff);
    bytes[1] = static_cast<std::uint8_t>((version >> 8) & 0xff);
    board_.WriteFile("USER.LOG", bytes);
    // Put back on every pass, so that a copy made for an earlier version cannot be mistaken for
    // this one's.
    board_.WriteFile("USER.SOL", {'o', 'l', 'd'});
    VirtualPlatform p(board_.path());
    std::optional<RunResult> result = RunUntilDone(p);
    if (version >= 2) {
      EXPECT_FALSE(result.has_value()) << version << ": refused";
      EXPECT_EQ(board_.ReadFile("USER.SOL"), bytes) << version << ": no copy after the check";
    } else {
      ASSERT_TRUE(result.has_value()) << version;
      EXPECT_NE(result->status, 0);
      EXPECT_NE(result->message.find("Incorrect Log File"), std::string::npos);
      EXPECT_EQ(Read("USER.SOL"), "old") << "a refused log replaced the last good copy";
    }
  }
}

// An empty file has no record one to take a version from. It gets the same refusal as a wrong
// version, not the offer to create a log that a missing file gets.
TEST_F(StartUpTest, AnEmptyLogIsRefusedAndKeepsTheSafetyCopy) {
  board_.WriteFile("USER.LOG", {});
  board_.WriteFile("USER.SOL", {'o', 'l', 'd'});
  std::optional<RunResult> result = RunUntilDone(platform_);
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->message.find("Incorrect Log File"), std::string::npos);
  EXPECT_EQ(Read("USER.SOL"), "old");
}

// A pipe or a directory at USER.LOG's name is no missing log to offer anew: the start ends
// through the fatal box of error 75, at once (a pipe nobody writes would hold a read for ever).
TEST_F(StartUpTest, APipeOrADirectoryAsTheLogEndsTheStart) {
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a directory");
    const std::string log = board_.path() + "/USER.LOG";
    // Clears the name for both passes: the log written by the fixture on the first, the pipe on
    // the second, where mkdir would otherwise fail.
    std::filesystem::remove_all(log);
    ASSERT_EQ(pipe ? ::mkfifo(log.c_str(), 0600) : ::mkdir(log.c_str(), 0700), 0);
    VirtualPlatform p(board_.path());
    bool fatal_box = false;
    p.OnPresent([&](const ScreenBuffer& s) {
      // Collected over all the screens presented, so the box counts even if it is no longer
      // showing when the run ends.
      fatal_box |= s.RowText(12).find("ERROR:Path/File Access Error") != std::string::npos;
    });
    p.Keys({'k'});
    std::optional<RunResult> result = RunUntilDone(p);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 1);
    EXPECT_NE(result->message.find("USER.LOG: open:"), std::string::npos) << result->message;
    EXPECT_TRUE(fatal_box);
  }
}

class NewLogTest : public StartUpTest {
 protected:
  // The base constructor has already written a log by the time this body runs, so it is removed
  // here to leave the board without one.
  NewLogTest() { std::remove((board_.path() + "/USER.LOG").c_str()); }
};

// There are three ways to decline: Enter accepts the N already in the field, Esc leaves the
// prompt, and a typed n needs Enter after it. The screens are collected as they are presented
// because row 11 is blank again by the end of the run.
TEST_F(NewLogTest, DecliningEndsTheRun) {
  for (KeyCode answer : {kKeyEnter, kKeyEsc, KeyCode{'n'}}) {
    VirtualPlatform p(board_.path());
    std::vector<ScreenBuffer> seen;
    p.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
    p.Keys({answer});
    if (answer == 'n') p.Keys({kKeyEnter});
    p.Keys({'k'});
    std::optional<RunResult> result = RunUntilDone(p);
    ASSERT_TRUE(result.has_value()) << answer;
    EXPECT_NE(result->status, 0);
    EXPECT_FALSE(Exists("USER.LOG"));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].RowText(11).substr(26, 27), "Telvixnet USER.LOG file not");
    EXPECT_EQ(seen[0].RowText(13).substr(26, 29), "Create new LOG file (y/N)? N\xb0");
    bool not_found = false;
    for (const ScreenBuffer& s : seen) {
      // Both lines must stand on the same screen to count as the box.
      not_found |= s.RowText(11).substr(25, 30) == "      USER.LOG NOT Found      " &&
                   s.RowText(12).substr(25, 32) == "      Exiting to System.        ";
    }
    EXPECT_TRUE(not_found) << answer;
    EXPECT_EQ(p.Screen().RowText(11), std::string(80, ' '));
  }
  EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{}) << "no closing line";
}

TEST_F(NewLogTest, AcceptingCreatesTheLogWithItsFirstUser) {
  std::vector<ScreenBuffer> seen;
  platform_.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  platform_.Keys({'y', kKeyEnter, 'k'});  // yes, then a key for the title box
  // Two names, then seven fields left empty with Enter alone. The access level of 60 expected
  // below is therefore a value nobody typed.
  for (const char* answer : {"ANN", "LEE", "", "", "", "", "", "", ""}) {
    platform_.Text(answer);
    platform_.Keys({kKeyEnter});
  }
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  std::vector<std::uint8_t> bytes = board_.ReadFile("USER.LOG");
  ASSERT_EQ(bytes.size(), 200u);
  UserRecord first;
  std::copy(bytes.begin(), bytes.end(), first.bytes().begin());
  EXPECT_EQ(first.LogVersion(), 2);
  EXPECT_EQ(first.FirstName().substr(0, 4), "ANN\r");
  EXPECT_EQ(first.AccessLevel(), 60);
  EXPECT_EQ(board_.ChangeLines(), std::vector<std::string>{"Added New User # 1 - ANN LEE"});
  int title_boxes = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    bool title = seen[i].RowText(16).find("Hit Any Key To Continue.") != std::string::npos;
    // A box counts when its row differs from the screen before, so redrawing an unchanged box adds
    // nothing, while a box that went away and came back would count twice.
    if (title && (i == 0 || seen[i - 1].RowText(16) != seen[i].RowText(16))) ++title_boxes;
  }
  EXPECT_EQ(title_boxes, 1) << "the title box once, before the editor";
  EXPECT_EQ(platform_.Screen().RowText(4).substr(0, 22), "  User Record # 1 of 1");
  EXPECT_FALSE(Exists("INDEX.SOL"));
}

}  // namespace
}  // namespace korva
