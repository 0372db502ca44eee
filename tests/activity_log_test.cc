#include "data/activity_log.h"

#include <stdlib.h>

#include "data/activity_printer.h"
#include "errors/run_time_errors.h"

#include "support/screen_fixture.h"

namespace korva {
namespace {

class ActivityLogTest : public testing::ScreenTest {
 protected:
  std::string NodeLog() {
    std::vector<std::uint8_t> bytes = board_.ReadFile("Node.Log");
    return std::string(bytes.begin(), bytes.end());
  }
};

std::string Record(const std::string& text) {
  std::string r = text.substr(0, 80);
  r.resize(80, ' ');
  return r;
}

TEST_F(ActivityLogTest, LinesAreEightyByteRecordsWithoutLineEnds) {
  WriteLogLine(k_, "DELETED User # 12");
  EXPECT_EQ(NodeLog(), Record("DELETED User # 12"));
  WriteLogLine(k_, "");
  WriteLogLine(k_, std::string(100, 'x'));
  EXPECT_EQ(NodeLog(), Record("DELETED User # 12") + Record("") + std::string(80, 'x'));
}

TEST_F(ActivityLogTest, APartialLastRecordIsOverwritten) {
  board_.WriteFile("Node.Log", std::vector<std::uint8_t>(170, 'o'));
  WriteLogLine(k_, "Edited User # 3 - ANN LEE");
  std::string log = NodeLog();
  ASSERT_EQ(log.size(), 240u);
  EXPECT_EQ(log.substr(0, 160), std::string(160, 'o'));
  EXPECT_EQ(log.substr(160), Record("Edited User # 3 - ANN LEE"));
}

TEST_F(ActivityLogTest, ALowerCaseLogIsFound) {
  board_.WriteFile("node.log", std::vector<std::uint8_t>(80, 'a'));
  WriteLogLine(k_, "x");
  std::vector<std::uint8_t> bytes = board_.ReadFile("node.log");
  EXPECT_EQ(bytes.size(), 160u);
}

// Under /LPTLOG the lines go to LPT1 unchanged with a line end: by default the run's lines
// through one channel, closed when the run ends; with KORVA_LPTLOG=line each line on its own.
TEST_F(ActivityLogTest, UnderLptLogModeLinesGoToThePrinterUnchanged) {
  struct Case {
    const char* setting;  // nullptr: unset
    int opens;
  };
  const Case cases[] = {{nullptr, 1}, {"", 1}, {"Run", 1}, {"line", 2}, {"LINE", 2}};
  for (const Case& c : cases) {
    VirtualPlatform platform(board_.path());
    Korva k(platform);
    k.LptLogMode = true;
    if (c.setting) {
      ::setenv("KORVA_LPTLOG", c.setting, 1);
    } else {
      ::unsetenv("KORVA_LPTLOG");
    }
    WriteLogLine(k, "KORVA Version 1.81");
    WriteLogLine(k, std::string(100, 'y'));
    FinishActivityPrinting(k);
    EXPECT_EQ(platform.DeviceOutput("LPT1"),
              "KORVA Version 1.81\r\n" + std::string(100, 'y') + "\r\n");
    EXPECT_EQ(platform.DeviceOpens("LPT1"), c.opens) << (c.setting ? c.setting : "unset");
    EXPECT_EQ(k.ActivityPrinter, nullptr) << "the printer is left open";
  }
  ::unsetenv("KORVA_LPTLOG");
  EXPECT_THROW(board_.ReadFile("Node.Log"), std::runtime_error) << "Node.Log was created";
}

// A line that fails shows its error, and the next line opens the printer anew; a setting that
// is neither run nor line fails every line and says why.
TEST_F(ActivityLogTest, EveryFailedLineShowsItsError) {
  InstallRunTimeErrorHandler(k_);
  k_.Unattended = true;  // errors as lines on standard error, counted
  k_.LptLogMode = true;
  platform_.FailDevice("LPT1", 27);
  for (const char* text : {"one", "two", "three"})
    WriteLogLine(k_, text);
  EXPECT_EQ(k_.DeviceErrors, 3);
  EXPECT_EQ(platform_.DeviceOpens("LPT1"), 3);
  platform_.FailDevice("LPT1", 0);
  WriteLogLine(k_, "four");
  WriteLogLine(k_, "five");
  EXPECT_EQ(platform_.DeviceOutput("LPT1"), "four\r\nfive\r\n");
  EXPECT_EQ(platform_.DeviceOpens("LPT1"), 4);
  FinishActivityPrinting(k_);

  ::setenv("KORVA_LPTLOG", "lines", 1);
  WriteLogLine(k_, "six");
  ::unsetenv("KORVA_LPTLOG");
  EXPECT_EQ(k_.DeviceErrors, 4);
  EXPECT_EQ(platform_.DeviceOpens("LPT1"), 4) << "opened under a setting not understood";
}

}  // namespace
}  // namespace korva
