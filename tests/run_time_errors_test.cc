/*
 * Checks the path from a failure to what the user sees. DosErrorFromErrno turns an errno value
 * into an error number, and LookUpRunTimeError gives that number its message and says whether it
 * is a device error. The handler tests report numbers to the platform's error sink and watch the
 * outcome: a device error normally shows a box and returns, while a fatal one throws ProgramEnd.
 * Keys have to be scripted before the report, because an attended box waits for one.
 */
#include "errors/run_time_errors.h"

#include <cerrno>

#include "platform/program_end.h"
#include "support/screen_fixture.h"

namespace korva {
namespace {

TEST(RunTimeErrorTableTest, MessagesAndKinds) {
  struct Case {
    int number;
    const char* message;
    bool device;
  };
  // Messages are compared with their padding, which ends up on the screen. The last five rows are
  // numbers without a message of their own: the gaps 15 and 64, one past 76, zero and a negative.
  const Case cases[] = {
      {1, "NEXT w/o FOR", false},
      {2, "Syntax Error ", false},
      {3, "Return w/o GoSub ", false},
      {4, "Out Of Data ", false},
      {5, "Illegal Function Call ", false},
      {6, "Overflow ", false},
      {7, "Out Of Memory ", false},
      {8, "Undefined Line No.", false},
      {9, "Subscript Out Of Range ", false},
      {10, "Duplicate Definition ", false},
      {11, "Division By Zero ", false},
      {12, "Illegal Direct", false},
      {13, "Type Mismatch ", false},
      {14, "Out Of String Space ", false},
      {16, "String Formula Too Complex", false},
      {19, "No Resume ", false},
      {20, "Resume w/o Error ", false},
      {24, " Device Timeout ", true},
      {25, "   Device Fault    ", true},
      {27, "   Out Of Paper    ", true},
      {39, "Case Else Expected ", false},
      {40, "Variable Required ", false},
      {50, "Field Overflow ", false},
      {51, "Internal Error ", false},
      {52, "  Bad FileName or Number ", true},
      {53, "File Not Found ", false},
      {54, "Bad File Mode ", false},
      {55, "File Already Open ", false},
      {56, "Filed Statement Active ", false},
      {57, "    Device I/O Error  ", true},
      {58, "File Already Exists ", false},
      {59, "Bad Record Length ", false},
      {61, "Disk Full     ", false},
      {62, "Input Past End O' File ", false},
      {63, "Bad Record Number ", false},
      {67, "Too Many Files ", false},
      {68, " Device UnAvailable ", true},
      {69, "Comm. Buffer Overflow ", false},
      {70, "Permission Denied ", false},
      {71, "Disk Not Ready ", false},
      {72, "Disk-Media Error ", false},
      {73, "Advanced Feature UnAvailable ", false},
      {74, "Rename Across Disks ", false},
      {75, "Path/File Access Error ", false},
      {76, "Path Not Found ", false},
      {15, "Error Unknown    ", false},
      {64, "Error Unknown    ", false},
      {77, "Error Unknown    ", false},
      {0, "Error Unknown    ", false},
      {-3, "Error Unknown    ", false},
  };
  for (const Case& c : cases) {
    RunTimeError e = LookUpRunTimeError(c.number);
    EXPECT_STREQ(e.message, c.message) << c.number;
    EXPECT_EQ(e.device, c.device) << c.number;
  }
}

TEST(RunTimeErrorTableTest, SystemFailuresAsDosNumbers) {
  struct Case {
    int error;
    int on_file, on_device;
  };
  // The same failure can have two numbers: EIO is 72 on a file, which is fatal, and 57 on a
  // device, which lets the work go on. EMFILE is 67 for both, and 67 is no device error, so the
  // last check below can hold for the file number alone.
  const Case cases[] = {{ENOSPC, 61, 25},    {ENOENT, 53, 68}, {ENOTDIR, 76, 68}, {EACCES, 70, 68},
                        {EPERM, 70, 68},     {EROFS, 70, 68},  {EMFILE, 67, 67},  {EIO, 72, 57},
                        {ETIMEDOUT, 71, 24}, {ENXIO, 71, 68},  {EISDIR, 75, 52},  {EPIPE, 72, 25},
                        {EXDEV, 75, 57}};
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.error, false), c.on_file) << c.error;
    EXPECT_EQ(DosErrorFromErrno(c.error, true), c.on_device) << c.error;
    // A failed file operation never lets the work go on.
    EXPECT_FALSE(LookUpRunTimeError(DosErrorFromErrno(c.error, false)).device) << c.error;
  }
}

class HandlerTest : public testing::ScreenTest {
 protected:
  HandlerTest() { InstallRunTimeErrorHandler(k_); }
};

TEST_F(HandlerTest, ADeviceErrorShowsItsBoxAndTheWorkGoesOn) {
  // Screens are kept as copies taken when they are presented, since the live one can change
  // afterwards.
  std::vector<ScreenBuffer> seen;
  platform_.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  // One key for each of the two reports.
  platform_.Keys({'k', 'k'});
  platform_.Errors().Report(24, "LPT1: timed out");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].RowText(11).substr(27, 16), " Device Timeout ");
  EXPECT_EQ(seen[0].RowText(12).substr(27, 26), " Hit Any Key To Continue. ");
  EXPECT_FALSE(k_.BadNameMark);
  platform_.Errors().Report(52, "A:B");
  EXPECT_TRUE(k_.BadNameMark);
  EXPECT_EQ(k_.DeviceErrors, 2);
  EXPECT_EQ(k_.screen.Attribute(), 0x70) << "black on light grey stays set";
}

TEST_F(HandlerTest, AFatalErrorEndsTheProgramThroughTheFatalBox) {
  std::vector<ScreenBuffer> seen;
  platform_.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  platform_.Keys({'k'});
  try {
    // Report must not return here. FAIL leaves the test without throwing, so the catch below is
    // reached only by the handler's ProgramEnd.
    platform_.Errors().Report(61, "USER.LOG: write: No space left on device");
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status(), 0);
    EXPECT_NE(end.message().find("No space left"), std::string::npos) << end.message();
  }
  ASSERT_EQ(seen.size(), 1u);
  // The prefix of 6 characters and the padded message of 14 make the 20 compared.
  EXPECT_EQ(seen[0].RowText(12).substr(29, 20), "ERROR:Disk Full     ");
  EXPECT_EQ(seen[0].RowText(13).substr(26, 27), "     Exiting to System.    ");
}

TEST_F(HandlerTest, WithAColonOnTheCommandLineADeviceErrorEndsTheProgram) {
  // The colon in C: is what turns error 27, a device error in the table, into the end of the
  // program.
  k_.CommandLine = "/NB C:";
  platform_.Keys({'k', 'k'});
  EXPECT_THROW(platform_.Errors().Report(27, "LPT1: out of paper"), ProgramEnd);
  EXPECT_TRUE(platform_.ScriptDone()) << "two keys: the box, then the cleared screen";
  EXPECT_EQ(k_.screen.RowText(11), std::string(80, ' '));
}

TEST_F(HandlerTest, UnattendedErrorsGoToStandardError) {
  k_.Unattended = true;
  platform_.Errors().Report(25, "LPT1: fault");
  // The table's padding around Device Fault is trimmed and the detail follows in parentheses. No
  // keys are scripted, and the count of presented screens shows that no box came up.
  EXPECT_EQ(platform_.ErrorOutput(), "korva: error 25: Device Fault (LPT1: fault)\n");
  EXPECT_EQ(k_.DeviceErrors, 1);
  EXPECT_EQ(platform_.PresentCount(), 0) << "a key was waited for";
  // Running unattended doesn't make a fatal error survivable: 70 still ends the program.
  EXPECT_THROW(platform_.Errors().Report(70, "KORVA.LOG: open: Permission denied"), ProgramEnd);
}

}  // namespace
}  // namespace korva
