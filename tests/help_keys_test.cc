// The key table of --help against the browse loop: every key it lists does what the other keys
// of its line do, and every key it leaves out does nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "startup/command_line.h"
#include "support/scratch_board.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

using testing::RunUntilDone;
using testing::ScratchBoard;

// Key names as the help writes them; any other name is a single character, itself.
const std::map<std::string, KeyCode> kNamedKeys = {
    {"PgUp", kKeyPgUp}, {"PgDn", kKeyPgDn},   {"Up", kKeyUp},
    {"Down", kKeyDown}, {"Left", kKeyLeft},   {"Right", kKeyRight},
    {"Home", kKeyHome}, {"End", kKeyEnd},     {"Ins", kKeyIns},
    {"Del", kKeyDel},   {"Enter", kKeyEnter}, {"BackSpace", kKeyBackSpace},
    {"Tab", kKeyTab},   {"Esc", kKeyEsc},     {"Shift+Tab", kKeyShiftTab},
    {"Space", ' '},
};

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The key groups of the help, a group's keys in the order written.
std::vector<std::vector<KeyCode>> HelpKeyGroups() {
  std::vector<std::vector<KeyCode>> groups;
  for (const std::string& line : Lines(BrowseKeysHelp())) {
    if (line.rfind("  ", 0) != 0) continue;
    const std::string keys = line.substr(2, line.find("  ", 2) - 2);
    std::vector<KeyCode> group;
    for (std::size_t at = 0; at <= keys.size();) {
      std::size_t end = keys.find(", ", at);
      if (end == std::string::npos) end = keys.size();
      const std::string name = keys.substr(at, end - at);
      auto named = kNamedKeys.find(name);
      if (named != kNamedKeys.end()) {
        group.push_back(named->second);
      } else {
        EXPECT_EQ(name.size(), 1u) << "an unknown key name: " << name;
        group.push_back(static_cast<unsigned char>(name[0]));
      }
      at = end + 2;
    }
    groups.push_back(group);
  }
  return groups;
}

// What one key does on record 2 of 3 (the second user deleted, DELVRAN.EXE present): the run's
// end, the screen, the cursor, what was run and USER.LOG afterwards.
std::string Outcome(KeyCode key) {
  ScratchBoard board;
  std::vector<UserRecord> users = {DemoUser(1, 3), DemoUser(2, 3), DemoUser(3, 3)};
  users[1].SetDeletionFlag(-1);
  board.WriteUserLog(users);
  board.WriteFile("DELVRAN.EXE", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
  std::filesystem::permissions(board.path() + "/DELVRAN.EXE", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  VirtualPlatform platform(board.path());
  platform.Keys({'x', kKeyPgUp});  // 'x' closes the title box
  if (key != kNoKey) platform.Keys({key});
  std::optional<RunResult> result = RunUntilDone(platform);

  std::ostringstream out;
  out << (result ? "ended " + std::to_string(result->status) : "running") << '\n';
  for (int row = 1; row <= 25; ++row)
    out << platform.Screen().RowText(row) << '\n';
  out << platform.Screen().CursorRow() << ',' << platform.Screen().CursorCol() << ' '
      << platform.Screen().CursorVisible() << '\n';
  for (const std::string& run : platform.Runs())
    out << "ran " << run << '\n';
  const std::vector<std::uint8_t> log = board.ReadFile("USER.LOG");
  out << std::string(log.begin(), log.end());
  return out.str();
}

TEST(HelpKeysTest, EveryLineFitsEightyColumns) {
  const std::vector<std::string> lines = Lines(BrowseKeysHelp());
  ASSERT_GT(lines.size(), 10u);
  for (const std::string& line : lines)
    EXPECT_LE(line.size(), 80u) << line;
}

TEST(HelpKeysTest, TheHelpsKeysAreTheBrowseLoopsKeys) {
  const std::vector<std::vector<KeyCode>> groups = HelpKeyGroups();
  ASSERT_EQ(groups.size(), 19u);
  const std::string idle = Outcome(kNoKey);
  ASSERT_EQ(idle.rfind("running\n", 0), 0u) << idle;

  std::map<KeyCode, std::string> listed;  // a listed key and its line's first key's outcome
  for (const std::vector<KeyCode>& group : groups) {
    const std::string first = Outcome(group[0]);
    EXPECT_NE(first, idle) << "key " << group[0] << " does nothing";
    for (KeyCode key : group) {
      EXPECT_EQ(listed.count(key), 0u) << "key " << key << " is listed twice";
      listed[key] = first;
      if (key != group[0]) {
        EXPECT_EQ(Outcome(key), first) << "key " << key << " vs " << group[0];
      }
    }
  }
  // Codes of DOS's own keyboard that no terminal key decodes to: zero+42 prints as * does,
  // zero+56 and zero+57 step as S does.
  const std::map<KeyCode, KeyCode> dos_only = {
      {Extended(42), '*'}, {Extended(56), 'S'}, {Extended(57), 'S'}};

  for (KeyCode key = 1; key < kExtended + 256; ++key) {
    if (key == kExtended || listed.count(key)) continue;
    auto dos = dos_only.find(key);
    if (dos != dos_only.end()) {
      EXPECT_EQ(Outcome(key), listed.at(dos->second)) << "key " << key;
    } else {
      EXPECT_EQ(Outcome(key), idle) << "key " << key << " does something the help leaves out";
    }
  }
}

}  // namespace
}  // namespace korva
