// The strings of TermCaps that are made the same way for every terminal.
#include "platform/terminal/term_caps.h"

#include <string>
#include <utility>

namespace korva {

std::string ClearWithoutHistory(const std::string& home, const std::string& second_row,
                                const std::string& el, const std::string& ed,
                                const std::string& whole_screen) {
  if (home.empty() || second_row.empty() || el.empty() || ed.empty()) return whole_screen;
  // The last home is needed because ed leaves the cursor at the start of the second row.
  return home + el + second_row + ed + home;
}

std::pair<std::string, std::string> BracketedPaste(const std::string& term, const std::string& be,
                                                   const std::string& bd, bool xt) {
  if (!be.empty() && !bd.empty()) return {be, bd};
  static constexpr const char* kFamilies[] = {"xterm", "tmux", "screen"};
  bool family = xt || term.find("rxvt") != std::string::npos;
  // A family matches only at the start of the name, so xterm-256color counts; rxvt may stand
  // anywhere in it.
  for (const char* name : kFamilies)
    family |= term.rfind(name, 0) == 0;
  if (!family) return {};
  return {"\x1b[?2004h", "\x1b[?2004l"};
}

std::string CursorShapeFromReply(const std::string& reply) {
  // "1$r" and a DECSCUSR's parameter: one digit from 0 to 6, or none (the default, 0).
  if (reply.size() < 5 || reply.compare(0, 3, "1$r") != 0) return {};
  if (reply.compare(reply.size() - 2, 2, " q") != 0) return {};
  // The 5 is the three bytes of 1$r plus the two of the ending: "1$r4 q" yields 4, and "1$r q"
  // yields an empty number, sent as 0.
  const std::string number = reply.substr(3, reply.size() - 5);
  if (number.size() > 1 || (number.size() == 1 && (number[0] < '0' || number[0] > '6'))) {
    return {};
  }
  return "\x1b[" + (number.empty() ? std::string("0") : number) + " q";
}

void UseCursorShape(TermCaps& caps, const std::string& shape) {
  if (!caps.decscusr || shape.empty() || caps.shape_back.empty()) return;
  // The old shape is found by its text within leave and replaced there. shape_back must then hold
  // the new one, or a second call would search for bytes that are gone.
  const std::size_t at = caps.leave.find(caps.shape_back);
  if (at == std::string::npos) return;
  caps.leave.replace(at, caps.shape_back.size(), shape);
  if (caps.normal_cursor == caps.shape_back) caps.normal_cursor = shape;
  caps.shape_back = shape;
}

}  // namespace korva
