// LoadTermCaps and the terminals it has ncurses set up: linked with setupterm and del_curterm
// wrapped, so that every call it makes is seen.
#include <curses.h>
#include <term.h>
#undef bell
#undef lines
#undef columns

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/program_end.h"
#include "platform/terminal/term_caps.h"
#include "support/private_terminfo.h"
#include "support/terminfo_entries.h"

namespace {

std::vector<TERMINAL*> set_up;   // the terminal each setupterm made current
std::vector<TERMINAL*> deleted;  // what each del_curterm was given

}  // namespace

extern "C" {
int __real_setupterm(const char* term, int fd, int* error);
int __real_del_curterm(TERMINAL* terminal);

int __wrap_setupterm(const char* term, int fd, int* error) {
  TERMINAL* const before = cur_term;
  const int result = __real_setupterm(term, fd, error);
  if (cur_term != before) set_up.push_back(cur_term);  // also when it fails (hardcopy)
  return result;
}

int __wrap_del_curterm(TERMINAL* terminal) {
  deleted.push_back(terminal);
  return __real_del_curterm(terminal);
}
}

namespace korva {
namespace {

TEST(TermCapsCallsTest, EachTerminalSetUpIsDeletedOnceAndNoOther) {
  testing::PrivateTerminfo terminfo(testing::kTerminfoEntries);
  if (!terminfo.error().empty()) GTEST_SKIP() << terminfo.error();
  struct Case {
    const char* term;
    bool loads;
    int set_up;  // terminals LoadTermCaps has set up
  };
  const Case cases[] = {
      {"xterm-256color", true, 1}, {"korva-padded", true, 1},       {"korva-setaf-s", true, 1},
      {"korva-cup-l", false, 1},   {"korva-hardcopy", false, 1},    {"korva-no-cup", false, 1},
      {"korva-generic", false, 1}, {"korva-no-such-type", true, 0}, {"", false, 0},
  };
  for (bool with_own : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.term) + (with_own ? " (after a terminal of the caller's)" : ""));
      // A terminal of the caller's, current when LoadTermCaps starts, or none.
      int error = 0;
      if (with_own) {
        ASSERT_EQ(__real_setupterm("vt100", 1, &error), OK);
      }
      TERMINAL* const own = cur_term;
      set_up.clear();
      deleted.clear();
      bool loaded = true;
      try {
        LoadTermCaps(c.term, false, true);
      } catch (const ProgramEnd&) {
        loaded = false;
      }
      EXPECT_EQ(loaded, c.loads);
      ASSERT_EQ(static_cast<int>(set_up.size()), c.set_up);
      EXPECT_EQ(deleted, set_up) << "each terminal it set up, once, and no other";
      EXPECT_EQ(std::count(deleted.begin(), deleted.end(), own), 0);
      EXPECT_EQ(cur_term, own) << "the caller's terminal is current again";
      if (own) __real_del_curterm(own);
    }
  }
}

}  // namespace
}  // namespace korva
