/*
 * Builds a TermCaps from one terminal's terminfo entry. LoadTermCaps makes that entry current,
 * copies its strings out through Str, expands the parameterised ones ahead of time and frees the
 * entry again, so the result stands without further terminfo calls. An unknown terminal, or one
 * that cannot place its cursor, ends in a ProgramEnd instead. The helpers read curses' current
 * terminal, so they work only between setupterm and del_curterm.
 */
#include "platform/term_caps.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>
#undef bell
#undef lines
#undef columns

#include <string_view>

#include "platform/program_end.h"

namespace korva {
namespace {

// tigetstr gives null for a capability the entry lacks and -1 for a name that is no string
// capability; both become an empty string, which can be concatenated or tested.
std::string Str(const char* name) {
  char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

std::string Param(const std::string& format, int a) {
  if (format.empty()) return {};
  const char* s = ::tiparm(format.c_str(), a);
  return s ? s : "";
}

std::string Param2(const std::string& format, int a, int b) {
  const char* s = ::tiparm(format.c_str(), a, b);
  return s ? s : "";
}

const std::pair<const char*, KeyCode> kTerminfoKeys[] = {
    {"kcuu1", kKeyUp},      {"kcud1", kKeyDown},   {"kcub1", kKeyLeft},    {"kcuf1", kKeyRight},
    {"kpp", kKeyPgUp},      {"knp", kKeyPgDn},     {"khome", kKeyHome},    {"kend", kKeyEnd},
    {"kich1", kKeyIns},     {"kdch1", kKeyDel},    {"kcbt", kKeyShiftTab}, {"kf1", Extended(59)},
    {"kf2", Extended(60)},  {"kf3", Extended(61)}, {"kf4", Extended(62)},  {"kf5", Extended(63)},
    {"kf6", Extended(64)},  {"kf7", Extended(65)}, {"kf8", Extended(66)},  {"kf9", Extended(67)},
    {"kf10", Extended(68)}, {"kf11", kKeyF11},     {"kf12", kKeyF12},
};

}  // namespace

TermCaps LoadTermCaps(const char* term, bool no_color, bool utf8) {
  const char* name = term ? term : ::getenv("TERM");
  std::string shown = name && *name ? name : "(unset)";
  int error = 0;
  // With an error pointer passed, setupterm returns on failure; with null it would print its own
  // message and exit the process.
  if (name == nullptr || *name == '\0' || ::setupterm(name, STDOUT_FILENO, &error) != OK) {
    throw ProgramEnd(2, "korva: the terminal type " + shown +
                            " is not known here; set TERM to your terminal's type (for example "
                            "xterm-256color)");
  }
  TermCaps caps;
  std::string cup = Str("cup");
  if (cup.empty() || ::tigetflag("hc") > 0) {
    ::del_curterm(cur_term);
    throw ProgramEnd(2, "korva: the terminal type " + shown +
                            " cannot place its cursor; KORVA needs a full-screen terminal");
  }
  caps.enter = Str("smcup") + Str("smkx");
  caps.leave = Str("rmkx") + Str("sgr0") + Str("cnorm") + Str("rmcup");
  caps.clear = Str("clear");
  caps.sgr0 = Str("sgr0");
  caps.bold = Str("bold");
  caps.blink = Str("blink");
  caps.reverse = Str("rev");
  caps.hide_cursor = Str("civis");
  caps.show_cursor = Str("cnorm");
  caps.bell = Str("bel");
  caps.utf8 = utf8;
  caps.cup.reserve(TermCaps::kCupRows * TermCaps::kCupCols);
  // Filled row by row to match TermCaps::Cup: row 1, column 2 is entry 1 * 80 + 2 = 82.
  for (int r = 0; r < TermCaps::kCupRows; ++r) {
    for (int c = 0; c < TermCaps::kCupCols; ++c)
      caps.cup.push_back(Param2(cup, r, c));
  }
  int colors = ::tigetnum("colors");
  std::string setaf = Str("setaf");
  std::string setab = Str("setab");
  caps.color = !no_color && colors >= 8 && !setaf.empty() && !setab.empty();
  caps.bright_fg = caps.color && colors >= 16;
  if (caps.color) {
    // Below 16 colours entries 8 to 15 stay empty, and bright_fg is false to say so.
    for (int i = 0; i < (caps.bright_fg ? 16 : 8); ++i)
      caps.fg[i] = Param(setaf, i);
    for (int i = 0; i < 8; ++i)
      caps.bg[i] = Param(setab, i);
  }
  for (const auto& [cap, key] : kTerminfoKeys) {
    std::string seq = Str(cap);
    if (!seq.empty()) caps.keys.emplace_back(seq, key);
  }
  ::del_curterm(cur_term);
  return caps;
}

}  // namespace korva
