#include "platform/host_devices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>

#include "support/scratch_board.h"

namespace korva {
namespace {

class HostDevicesTest : public ::testing::Test {
 protected:
  HostDevicesTest() {
    std::signal(SIGPIPE, SIG_IGN);  // as korva's main does
    errors_.SetHandler([this](int number, const std::string&) { numbers_.push_back(number); });
  }
  ~HostDevicesTest() override { ::unsetenv("KORVA_LPT2"); }

  std::string Read(const std::string& name) {
    std::vector<std::uint8_t> bytes = board_.ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
  }

  ErrorSink errors_;
  std::vector<int> numbers_;
  testing::ScratchBoard board_;
};

TEST(DeviceNameTest, DosDeviceNames) {
  struct Case {
    const char* name;
    const char* device;
  };
  const Case cases[] = {{"LPT1:", "LPT1"}, {"lpt2", "LPT2"},  {"Lpt3:", "LPT3"}, {"PRN:", "LPT1"},
                        {"prn", "LPT1"},   {"COM1:", "COM1"}, {"com2", "COM2"}};
  for (const Case& c : cases)
    EXPECT_EQ(DeviceName(c.name), c.device) << c.name;
  for (const char* other : {"KORVA.LOG", "LPT4:", "COM3", "CON:", "", ":"}) {
    EXPECT_EQ(DeviceName(other), std::nullopt) << other;
  }
}

TEST_F(HostDevicesTest, APathIsAppendedTo) {
  std::string path = board_.path() + "/printer.out";
  ::setenv("KORVA_LPT2", path.c_str(), 1);
  for (const char* text : {"one\r\n", "two\r\n"}) {
    std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
    ASSERT_NE(device, nullptr);
    device->Write(text);
    device->Close();
  }
  EXPECT_EQ(Read("printer.out"), "one\r\ntwo\r\n");
  EXPECT_TRUE(numbers_.empty());
}

TEST_F(HostDevicesTest, ACommandGetsTheBytesOnItsInput) {
  std::string command = "|cat > '" + board_.path() + "/piped.out'";
  ::setenv("KORVA_LPT2", command.c_str(), 1);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  device->Write("line\r\n");
  device->Close();
  EXPECT_EQ(Read("piped.out"), "line\r\n");
  EXPECT_TRUE(numbers_.empty());
}

TEST_F(HostDevicesTest, FailuresAreDeviceErrors) {
  ::setenv("KORVA_LPT2", "|exit 3", 1);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  device->Write("x");
  device->Close();
  ::setenv("KORVA_LPT2", (board_.path() + "/no/such/dir/out").c_str(), 1);
  EXPECT_EQ(OpenHostDevice("LPT2", errors_), nullptr);
  EXPECT_EQ(numbers_, (std::vector<int>{25, 68}));
}

TEST_F(HostDevicesTest, ACommandThatStopsReadingIsADeviceFault) {
  ::setenv("KORVA_LPT2", "|head -c 10 >/dev/null", 1);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  const std::string page(4096, 'p');
  for (int i = 0; i < 64 && numbers_.empty(); ++i)
    device->Write(page);
  device->Write(page);  // every failed write is reported
  device->Close();      // the command's status adds no report of its own
  EXPECT_EQ(numbers_, (std::vector<int>{25, 25}));
}

}  // namespace
}  // namespace korva
