#include "platform/devices/host_devices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/device_wait.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

class HostDevicesTest : public ::testing::Test {
 protected:
  HostDevicesTest() {
    std::signal(SIGPIPE, SIG_IGN);  // as korva's main does
    errors_.SetHandler([this](int number, const std::string& detail) {
      numbers_.push_back(number);
      details_.push_back(detail);
    });
  }
  ~HostDevicesTest() override {
    ::unsetenv("KORVA_LPT2");
    ::unsetenv("KORVA_DEVICE_TIMEOUT");
  }

  std::string Read(const std::string& name) {
    std::vector<std::uint8_t> bytes = board_.ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
  }

  // Milliseconds since the test began.
  std::int64_t Elapsed() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - start_).count();
  }

  ErrorSink errors_;
  std::vector<int> numbers_;
  std::vector<std::string> details_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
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

// Devices that never answer: each step gives up with error 24 once the time limit has passed
// (every write has a full wait of its own), and the command that never ends is ended.
TEST_F(HostDevicesTest, ADeviceThatDoesNotAnswerTimesOut) {
  const std::string fifo = board_.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string setting;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"a FIFO nobody reads", fifo, {24}},
      {"a command that never reads", "|exec sleep 1000", {24, 24, 24}},
      {"a command that reads and never ends", "|cat >/dev/null; exec sleep 1000", {24}},
  };
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.5", 1);
  const std::string megabyte(1 << 20, 'x');  // more than any pipe holds
  for (const Case& c : cases) {
    numbers_.clear();
    ::setenv("KORVA_LPT2", c.setting.c_str(), 1);
    start_ = std::chrono::steady_clock::now();
    std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
    if (device) {
      device->Write(megabyte);
      device->Write(megabyte);
      device->Close();
    }
    EXPECT_EQ(numbers_, c.numbers) << c.what;
    EXPECT_GE(Elapsed(), 450 * static_cast<std::int64_t>(c.numbers.size())) << c.what;
    EXPECT_LT(Elapsed(), 500 * static_cast<std::int64_t>(c.numbers.size()) + 3000)
        << c.what << ": waited past the time limit";
  }
}

// Esc (the wait check) ends a wait at once, with no report; the command is ended and reaped.
TEST_F(HostDevicesTest, TheWaitCheckEndsAWaitAndTheCommand) {
  ::setenv("KORVA_DEVICE_TIMEOUT", "60", 1);
  const std::string pid_file = board_.path() + "/pid";
  ::setenv("KORVA_LPT2", ("|echo $$ >'" + pid_file + "'; exec sleep 1000").c_str(), 1);
  int checks = 0;
  errors_.SetWaitCheck([&checks] { return ++checks >= 3; });
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  device->Write(std::string(1 << 20, 'x'));
  device->Write("more");
  device->Close();
  EXPECT_EQ(checks, 3);
  EXPECT_TRUE(numbers_.empty());
  EXPECT_LT(Elapsed(), 10000);
  const pid_t pid = std::stoi(Read("pid"));
  EXPECT_NE(::kill(pid, 0), 0) << "the command still runs";
}

// The first line of the command's standard error goes with its failure; a flood is cut.
TEST_F(HostDevicesTest, TheCommandsReasonGoesWithItsFailure) {
  struct Case {
    const char* setting;
    int number;
    const char* detail;
  };
  const Case cases[] = {
      {"|cat >/dev/null; echo 'lp: Error - No default destination.' >&2; exit 1", 25,
       "LPT2: the command ended with status 1: lp: Error - No default destination."},
      {"|cat >/dev/null; echo 'first line' >&2; yes flood | head -n 300000 >&2; exit 2", 25,
       "LPT2: the command ended with status 2: first line"},
      {"|cat >/dev/null; exec /no/such/lp", 68,
       "LPT2: the command ended with status 127: /bin/sh: 1: exec: /no/such/lp: not found"},
      {"|cat >/dev/null", 0, ""},
  };
  for (const Case& c : cases) {
    numbers_.clear();
    details_.clear();
    ::setenv("KORVA_LPT2", c.setting, 1);
    std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
    ASSERT_NE(device, nullptr);
    device->Write("text\r\n");
    device->Close();
    if (c.number == 0) {
      EXPECT_TRUE(numbers_.empty()) << c.setting;
      continue;
    }
    EXPECT_EQ(numbers_, std::vector<int>{c.number}) << c.setting;
    EXPECT_EQ(details_, std::vector<std::string>{c.detail}) << c.setting;
  }
}

// The command starts with every signal at its default, none blocked, and descriptors 0 to 2.
TEST_F(HostDevicesTest, TheCommandStartsFromADefaultState) {
  std::signal(SIGHUP, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &blocked, &old);
  const int stray = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(stray, 3);
  const std::string out = board_.path() + "/state";
  ::setenv("KORVA_LPT2",
           ("|grep -E '^Sig(Ign|Blk)' /proc/self/status >'" + out +
            "'; exec ls -l /proc/self/fd >>'" + out + "'")
               .c_str(),
           1);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  device->Close();
  ::close(stray);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  std::signal(SIGHUP, SIG_DFL);

  std::istringstream lines(Read("state"));
  std::string line;
  std::vector<std::string> fds;
  while (std::getline(lines, line)) {
    if (line.rfind("Sig", 0) == 0) {
      EXPECT_NE(line.find("0000000000000000"), std::string::npos) << line;
    } else if (line.find(" -> ") != std::string::npos) {
      std::string fd = line.substr(0, line.find(" -> "));
      fd = fd.substr(fd.rfind(' ') + 1);
      // ls's own descriptor of the directory it lists is the only one allowed past 2.
      if (line.find("/fd") == std::string::npos) fds.push_back(fd);
    }
  }
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"})) << Read("state");
}

// Bytes the command never took are a device fault, whatever its status and however few. A
// command that ends at once races the write: the write may find it gone (it stopped reading)
// or land in the pipe it never reads; each is a right report.
TEST_F(HostDevicesTest, BytesTheCommandNeverTookAreADeviceFault) {
  const std::vector<std::string> gone = {"LPT2: the command stopped reading",
                                         "LPT2: the command ended without taking the rest"};
  struct Case {
    const char* setting;
    std::size_t size;
    std::vector<std::string> details;  // the start of the one report: any one of them
  };
  const Case cases[] = {
      {"|true",
       1024,
       {"LPT2: the command ended without taking the last 1024 bytes", gone[0], gone[1]}},
      {"|true", 300 * 1024, {"LPT2: the command ended without taking the last ", gone[0], gone[1]}},
      {"|head -c 100 >/dev/null", 40 * 1024, {"LPT2: the command ended without taking the last "}},
      {"|head -c 100 >/dev/null",
       300 * 1024,
       {"LPT2: the command ended without taking the last ", gone[0], gone[1]}},
      {"|exit 4", 1024, {"LPT2: the command ended with status 4"}},
  };
  for (const Case& c : cases) {
    numbers_.clear();
    details_.clear();
    ::setenv("KORVA_LPT2", c.setting, 1);
    std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
    ASSERT_NE(device, nullptr);
    const std::string block(64 * 1024, 'b');
    for (std::size_t sent = 0; sent < c.size; sent += block.size())
      device->Write(std::string_view(block).substr(0, std::min(block.size(), c.size - sent)));
    device->Close();
    ASSERT_FALSE(numbers_.empty()) << c.setting << " " << c.size;
    EXPECT_EQ(numbers_[0], 25) << c.setting << " " << c.size;
    EXPECT_TRUE(std::any_of(c.details.begin(), c.details.end(),
                            [&](const std::string& d) { return details_[0].rfind(d, 0) == 0; }))
        << c.setting << " " << c.size << ": " << details_[0];
    if (c.size <= 64 * 1024) {
      EXPECT_EQ(numbers_.size(), 1u) << c.setting << ": " << details_.back();
    }
  }
}

// A reader that pauses longer than the limit once: one time-out, and every block written after
// it arrives whole and in order.
TEST_F(HostDevicesTest, APrinterThatComesBackGetsTheRest) {
  ::setenv("KORVA_DEVICE_TIMEOUT", "2", 1);
  const std::string out = board_.path() + "/paused.out";
  ::setenv("KORVA_LPT2", ("|sleep 3; exec cat >'" + out + "'").c_str(), 1);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  std::string after_the_pause;
  for (char c = 'a'; c <= 'f'; ++c) {
    const bool paused = !numbers_.empty();
    const std::string block(64 * 1024, c);
    device->Write(block);
    if (paused) after_the_pause += block;
  }
  device->Close();
  EXPECT_EQ(numbers_, std::vector<int>{24});
  const std::string got = Read("paused.out");
  EXPECT_GE(after_the_pause.size(), 3u * 64 * 1024);
  EXPECT_TRUE(got.ends_with(after_the_pause))
      << "blocks after the pause were lost: " << got.size() << " bytes arrived";
}

// A command that reads slowly but steadily is waited for, however long it takes in all.
TEST_F(HostDevicesTest, ASlowSteadyReaderIsWaitedFor) {
  // A limit well above the reader's start on a loaded machine, and far below its whole time.
  ::setenv("KORVA_DEVICE_TIMEOUT", "2", 1);
  const std::string out = board_.path() + "/slow.out";
  ::setenv("KORVA_LPT2",
           ("|exec /usr/bin/python3 -S -c \"import sys, time\nwith open(sys.argv[1], 'wb') as f:\n"
            " while (b := sys.stdin.buffer.read1(1024)):\n  f.write(b); f.flush(); "
            "time.sleep(0.1)\" '" +
            out + "'")
               .c_str(),
           1);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  const std::string text(45 * 1024, 's');  // about 4.5 s at 10 KB/s
  device->Write(text);
  device->Close();
  EXPECT_TRUE(numbers_.empty()) << details_.front();
  EXPECT_EQ(Read("slow.out"), text);
  EXPECT_GE(Elapsed(), 4000);
}

// A serial port that is a terminal gets the bytes unchanged (no CR added, no echo), and its
// settings are given back when the device is closed.
TEST_F(HostDevicesTest, ATerminalGetsTheBytesUnchangedAndIsGivenBack) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const int held = ::open(slave.c_str(), O_RDWR | O_NOCTTY);  // keeps its settings between opens
  ASSERT_GE(held, 0);
  termios before;
  ASSERT_EQ(::tcgetattr(held, &before), 0);
  ASSERT_TRUE(before.c_oflag & ONLCR) << "a fresh terminal adds CRs";
  ::setenv("KORVA_LPT2", slave.c_str(), 1);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ASSERT_NE(device, nullptr);
  const std::string text = "User # 1 \r\n\r\r\nend\n\x1a";
  device->Write(text);
  device->Close();
  EXPECT_TRUE(numbers_.empty());
  std::string got;
  char buffer[256];
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(got, text);
  termios after;
  ASSERT_EQ(::tcgetattr(held, &after), 0);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  ::close(held);
  ::close(master);
}

// A time limit that is not a positive number of seconds opens no device and says why.
TEST_F(HostDevicesTest, ABadTimeLimitOpensNothing) {
  const std::string path = board_.path() + "/never.out";
  ::setenv("KORVA_LPT2", path.c_str(), 1);
  for (const char* value : {"", "abc", "-1", "0", "30s", "1e9", "0.0001", "5.", "100000"}) {
    numbers_.clear();
    details_.clear();
    ::setenv("KORVA_DEVICE_TIMEOUT", value, 1);
    EXPECT_EQ(OpenHostDevice("LPT2", errors_), nullptr) << value;
    EXPECT_EQ(numbers_, std::vector<int>{68}) << value;
    ASSERT_EQ(details_.size(), 1u);
    EXPECT_EQ(details_[0], "LPT2: KORVA_DEVICE_TIMEOUT is \"" + std::string(value) +
                               "\", not a number of seconds from 0.001 to 86400 (say 5 or "
                               "0.5); nothing was sent");
  }
  struct stat st;
  EXPECT_NE(::stat(path.c_str(), &st), 0) << "the device was opened";
  for (const char* value : {"5", "0.5", ".25", "86400"}) {
    ::setenv("KORVA_DEVICE_TIMEOUT", value, 1);
    std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
    EXPECT_NE(device, nullptr) << value;
    if (device) device->Close();
  }
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.25", 1);
  EXPECT_EQ(DeviceTimeLimitMs(), 250);
  EXPECT_EQ(TimeLimitText(), "0.25 s");
}

// A listing file at a KORVA_LPTn path is created for its owner only, whatever the umask.
TEST_F(HostDevicesTest, ANewListingFileIsTheOwnersOnly) {
  const std::string path = board_.path() + "/printer.out";
  ::setenv("KORVA_LPT2", path.c_str(), 1);
  const mode_t mask = ::umask(0);
  std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
  ::umask(mask);
  ASSERT_NE(device, nullptr);
  device->Close();
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A command that never reads: without a stall limit every block waits its limit; with one, the
// device is given up after that many limits in a row and nothing more is waited for.
TEST_F(HostDevicesTest, AStallLimitGivesUpAPrinterThatTakesNothing) {
  ::setenv("KORVA_DEVICE_TIMEOUT", "0.05", 1);
  ::setenv("KORVA_LPT2", "|exec sleep 100", 1);
  struct Case {
    int stall_limit;
    std::size_t reports;
    bool given_up;
  };
  for (const Case& c : {Case{0, 6, false}, Case{3, 3, true}}) {
    numbers_.clear();
    details_.clear();
    errors_.SetStallLimit(c.stall_limit);
    std::unique_ptr<DeviceChannel> device = OpenHostDevice("LPT2", errors_);
    ASSERT_NE(device, nullptr);
    for (int block = 0; block < 6; ++block)
      device->Write(std::string(128 * 1024, 'x'));
    EXPECT_EQ(numbers_, std::vector<int>(c.reports, 24)) << c.stall_limit;
    ASSERT_FALSE(details_.empty());
    EXPECT_EQ(details_.back().find("in a row; given up") != std::string::npos, c.given_up)
        << details_.back();
    device.reset();
  }
}

}  // namespace
}  // namespace korva
