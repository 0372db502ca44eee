// The inotify watch on USER.LOG, on real files: what another program does to the file is
// seen, whatever way it does it; what it does to other files is not.
#include "platform/files/file_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/change_throttle.h"
#include "support/scratch_board.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& text, std::ios::openmode mode) {
  std::ofstream(path, std::ios::binary | mode) << text;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(FileWatchTest, WhatIsSeen) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> act;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}, false},
      {"a record written in place",
       [](const std::string& d) {
         const int fd = ::open((d + "/USER.LOG").c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "x", 1, 3), 1);
         ::close(fd);
       },
       true},
      {"a user added", [](const std::string& d) { Write(d + "/USER.LOG", "more", std::ios::app); },
       true},
      {"cut short", [](const std::string& d) { fs::resize_file(d + "/USER.LOG", 2); }, true},
      {"replaced by a packed copy",
       [](const std::string& d) {
         Write(d + "/USER.NEW", "packed", std::ios::trunc);
         fs::rename(d + "/USER.NEW", d + "/USER.LOG");
       },
       true},
      {"removed", [](const std::string& d) { fs::remove(d + "/USER.LOG"); }, true},
      {"written through another name",
       [](const std::string& d) {
         fs::create_directory(d + "/elsewhere");
         fs::create_hard_link(d + "/USER.LOG", d + "/elsewhere/LINK");
         Write(d + "/elsewhere/LINK", "via the link", std::ios::app);
       },
       true},
      {"another file made and renamed",
       [](const std::string& d) {
         Write(d + "/USER.NEW", "x", std::ios::trunc);
         fs::rename(d + "/USER.NEW", d + "/USER.OLD");
       },
       false},
      {"read", [](const std::string& d) { std::ifstream(d + "/USER.LOG").get(); }, false},
  };
  for (const Case& c : cases) {
    testing::ScratchBoard board;
    board.WriteFile("USER.LOG", {'a', 'b', 'c', 'd'});
    board.WriteFile("Node.Log", {});
    FileWatch watch;
    ASSERT_TRUE(watch.Start([&] { return board.path() + "/USER.LOG"; })) << c.name;
    c.act(board.path());
    if (c.seen) {
      EXPECT_TRUE(Readable(watch.fd())) << c.name;
    }
    EXPECT_EQ(watch.TakeEvents(), c.seen) << c.name;
    EXPECT_FALSE(Readable(watch.fd())) << c.name << ": every event taken";
    EXPECT_FALSE(watch.TakeEvents()) << c.name;
  }
}

// After the file at the name was replaced, removed and made again, or given another case, the
// watch is on the file that is there now.
TEST(FileWatchTest, TheWatchFollowsTheName) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> replace;
    const char* now;  // the file's name afterwards
  };
  const std::vector<Case> cases = {
      {"renamed over",
       [](const std::string& d) {
         Write(d + "/USER.NEW", "packed", std::ios::trunc);
         fs::rename(d + "/USER.NEW", d + "/USER.LOG");
       },
       "USER.LOG"},
      {"removed and made again",
       [](const std::string& d) {
         fs::remove(d + "/USER.LOG");
         Write(d + "/USER.LOG", "new", std::ios::trunc);
       },
       "USER.LOG"},
      {"in small letters",
       [](const std::string& d) {
         Write(d + "/user.new", "packed", std::ios::trunc);
         fs::remove(d + "/USER.LOG");
         fs::rename(d + "/user.new", d + "/user.log");
       },
       "user.log"},
  };
  for (const Case& c : cases) {
    testing::ScratchBoard board;
    board.WriteFile("USER.LOG", {'a', 'b', 'c', 'd'});
    FileWatch watch;
    // The name is found whatever its case, as the board's files are.
    ASSERT_TRUE(watch.Start([&] {
      return fs::exists(board.path() + "/USER.LOG") ? board.path() + "/USER.LOG"
                                                    : board.path() + "/user.log";
    }));
    c.replace(board.path());
    EXPECT_TRUE(watch.TakeEvents()) << c.name;
    // Written through a second name, which the directory does not see.
    fs::create_hard_link(board.path() + "/" + c.now, board.path() + "/SECOND");
    fs::create_directory(board.path() + "/away");
    fs::rename(board.path() + "/SECOND", board.path() + "/away/SECOND");
    EXPECT_FALSE(watch.TakeEvents()) << c.name;
    Write(board.path() + "/away/SECOND", "write", std::ios::app);
    EXPECT_TRUE(watch.TakeEvents()) << c.name << ": the new file is watched";
  }
}

// USER.LOG a link to a file in another directory, held open as KORVA holds the log: the file
// there replaced is seen, and the new one is watched.
TEST(FileWatchTest, ALinkedLogWhoseFileIsReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> replace;  // in the link's target directory
  };
  const std::vector<Case> cases = {
      {"moved away and another made before the watch looks",
       [](const std::string& d) {
         fs::rename(d + "/USER.LOG", d + "/USER.OLD");
         Write(d + "/USER.LOG", "new", std::ios::trunc);
       }},
      {"renamed over",
       [](const std::string& d) {
         Write(d + "/USER.NEW", "packed", std::ios::trunc);
         fs::rename(d + "/USER.NEW", d + "/USER.LOG");
       }},
  };
  for (const Case& c : cases) {
    testing::ScratchBoard board;
    const std::string target = board.path() + "/data";
    fs::create_directory(target);
    Write(target + "/USER.LOG", "abcd", std::ios::trunc);
    fs::create_symlink("data/USER.LOG", board.path() + "/USER.LOG");
    const int open_log = ::open((board.path() + "/USER.LOG").c_str(), O_RDONLY);
    ASSERT_GE(open_log, 0);
    FileWatch watch;
    ASSERT_TRUE(watch.Start([&] { return board.path() + "/USER.LOG"; })) << c.name;
    c.replace(target);
    EXPECT_TRUE(watch.TakeEvents()) << c.name;
    Write(target + "/USER.LOG", "a caller", std::ios::app);
    EXPECT_TRUE(watch.TakeEvents()) << c.name << ": the new file is watched";
    ::close(open_log);
  }
}

// The board's other files are written all the time: their writes do not even wake the wait.
TEST(FileWatchTest, WritesToOtherFilesWakeNoOne) {
  testing::ScratchBoard board;
  board.WriteFile("USER.LOG", {'a', 'b', 'c', 'd'});
  board.WriteFile("Node.Log", {});
  FileWatch watch;
  ASSERT_TRUE(watch.Start([&] { return board.path() + "/USER.LOG"; }));
  for (int line = 0; line < 100; ++line)
    Write(board.path() + "/Node.Log", "a line of the board", std::ios::app);
  EXPECT_FALSE(Readable(watch.fd()));
  Write(board.path() + "/USER.LOG", "a caller", std::ios::app);
  EXPECT_TRUE(Readable(watch.fd()));
}

TEST(FileWatchTest, NoWatchWithoutADirectory) {
  FileWatch watch;
  EXPECT_FALSE(watch.Start([] { return std::string("/nonexistent-korva-dir/USER.LOG"); }));
  EXPECT_EQ(watch.fd(), -1);
  EXPECT_FALSE(watch.TakeEvents());
}

TEST(ChangeThrottleTest, TheFirstAtOnceTheRestOfABurstEveryInterval) {
  constexpr std::int64_t kI = ChangeThrottle::kIntervalMs;
  struct Step {
    std::int64_t at;
    bool noted;
    bool taken;         // Take's answer at that moment
    std::int64_t wait;  // MsUntilDue afterwards
    std::int64_t open;  // MsUntilOpen afterwards
  };
  const std::vector<Step> steps = {
      {1000, false, false, -1, 0},              // nothing noted
      {1000, true, true, -1, kI},               // after a quiet spell: at once
      {1010, true, false, kI - 10, kI - 10},    // within the interval: waits
      {1020, true, false, kI - 20, kI - 20},    // more of the burst: still one
      {1000 + kI, false, true, -1, kI},         // its turn
      {1100 + kI, false, false, -1, kI - 100},  // nothing since
      {5000, false, false, -1, 0},              // quiet again: open
      {5000, true, true, -1, kI},               // at once
  };
  ChangeThrottle throttle;
  for (const Step& s : steps) {
    if (s.noted) throttle.Noted();
    EXPECT_EQ(throttle.Take(s.at), s.taken) << s.at;
    EXPECT_EQ(throttle.MsUntilDue(s.at), s.wait) << s.at;
    EXPECT_EQ(throttle.MsUntilOpen(s.at), s.open) << s.at;
  }
}

}  // namespace
}  // namespace korva
