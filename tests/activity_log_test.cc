#include "data/activity_log.h"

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

TEST_F(ActivityLogTest, UnderLptLogModeLinesGoToThePrinterUnchanged) {
  k_.LptLogMode = true;
  WriteLogLine(k_, "KORVA Version 1.81");
  WriteLogLine(k_, std::string(100, 'y'));
  EXPECT_EQ(platform_.DeviceOutput("LPT1"),
            "KORVA Version 1.81\r\n" + std::string(100, 'y') + "\r\n");
  EXPECT_EQ(platform_.DeviceOpens("LPT1"), 2) << "each line is handed to the printer";
  EXPECT_THROW(board_.ReadFile("Node.Log"), std::runtime_error) << "Node.Log was created";
}

}  // namespace
}  // namespace korva
