// The watch that spares the look at USER.LOG's name, on real files: whatever could put another
// file at the name makes the next look needed; writes, and other names, do not.
#include "platform/files/name_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/scratch_board.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

// Appends, and makes the file if it is missing. The temporary stream closes at the end of the
// statement, so the bytes are out before the next look.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Each act runs after two asks that set the ground: the first is false for any new watch, and the
// true of the second shows that the watch works, without which the false cases would prove
// nothing. unchanged is the answer to the ask right after the act.
TEST(NameWatchTest, WhatNeedsALook) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> act;
    bool unchanged;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}, true},
      {"the log written and grown",
       [](const std::string& d) {
         const int fd = ::open((d + "/USER.LOG").c_str(), O_WRONLY);
         // "log" is three bytes, so offset 3 is just past its end and the log grows in place.
         ASSERT_EQ(::pwrite(fd, "x", 1, 3), 1);
         ::close(fd);
         Write(d + "/USER.LOG", "more");
       },
       true},
      {"other names made, renamed and removed",
       [](const std::string& d) {
         // These change the entries of the watched directory, so the answer has to depend on the
         // name and not on the directory alone.
         Write(d + "/Node.Log", "line");
         Write(d + "/USER.SOL.tmp", "copy");
         fs::rename(d + "/USER.SOL.tmp", d + "/USER.SOL");
         fs::remove(d + "/USER.SOL");
       },
       true},
      {"a packed copy renamed over it",
       [](const std::string& d) {
         Write(d + "/USER.NEW", "packed");
         fs::rename(d + "/USER.NEW", d + "/USER.LOG");
       },
       false},
      {"a packed copy renamed over it in another case",
       [](const std::string& d) {
         Write(d + "/USER.NEW", "packed");
         // Where the file system tells case apart, USER.LOG stays and user.log appears beside it,
         // which still has to count as a change.
         fs::rename(d + "/USER.NEW", d + "/user.log");
       },
       false},
      {"removed", [](const std::string& d) { fs::remove(d + "/USER.LOG"); }, false},
      {"renamed away", [](const std::string& d) { fs::rename(d + "/USER.LOG", d + "/OLD.LOG"); },
       false},
      {"a link made at the name",
       [](const std::string& d) {
         fs::remove(d + "/USER.LOG");
         fs::create_symlink(d + "/Node.Log", d + "/USER.LOG");
       },
       false},
      {"the directory renamed",
       [](const std::string& d) { fs::rename(d + "/board", d + "/moved"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchBoard board;
    const std::string dir = board.path() + "/board";
    fs::create_directory(dir);
    Write(dir + "/USER.LOG", "log");
    Write(dir + "/Node.Log", "");
    NameWatch watch;
    watch.Start(dir + "/USER.LOG");
    EXPECT_FALSE(watch.Unchanged()) << "the first ask, before any look";
    EXPECT_TRUE(watch.Unchanged());
    // The directory-renaming case acts on the board's own directory.
    c.act(std::string(c.name) == std::string("the directory renamed") ? board.path() : dir);
    EXPECT_EQ(watch.Unchanged(), c.unchanged);
    if (!c.unchanged) {
      // Said once; after the look the caller makes, quiet again unless the watch is gone.
      const bool directory_gone = std::string(c.name) == "the directory renamed";
      EXPECT_EQ(watch.Unchanged(), !directory_gone);
    }
  }
}

TEST(NameWatchTest, AlwaysALookThroughALink) {
  testing::ScratchBoard board;
  fs::create_directory(board.path() + "/real");
  Write(board.path() + "/real/USER.LOG", "log");
  fs::create_symlink(board.path() + "/real/USER.LOG", board.path() + "/USER.LOG");
  fs::create_directory_symlink(board.path() + "/real", board.path() + "/linked");
  // The third path needs no link of its own; the ".." in it is enough for the same answer.
  for (const char* path : {"/USER.LOG", "/linked/USER.LOG", "/real/../real/USER.LOG"}) {
    SCOPED_TRACE(path);
    NameWatch watch;
    watch.Start(board.path() + path);
    EXPECT_FALSE(watch.Unchanged());
    // The first ask is false for a plain path as well, so only this second one tells the two
    // apart.
    EXPECT_FALSE(watch.Unchanged());
  }
  NameWatch plain;
  plain.Start(board.path() + "/real/USER.LOG");
  plain.Unchanged();
  EXPECT_TRUE(plain.Unchanged());
  // As a run in the board's directory finds it.
  const fs::path before = fs::current_path();
  // The board's directory is current only while Start runs. The asks come after the change back,
  // so the watch must not look the relative path up afresh from wherever the process then is.
  fs::current_path(board.path() + "/real");
  NameWatch relative;
  relative.Start("./USER.LOG");
  fs::current_path(before);
  relative.Unchanged();
  EXPECT_TRUE(relative.Unchanged());
  // A watch stuck at true would pass the check above; this rename shows that the relative one
  // still sees its directory.
  fs::rename(board.path() + "/real/USER.LOG", board.path() + "/real/user.log");
  EXPECT_FALSE(relative.Unchanged());
}

}  // namespace
}  // namespace korva
