// Terminfo delays ("$<5>", "$<50/>") turned into what the line needs: pad characters or nothing.
#pragma once

#include <string>
#include <string_view>

namespace korva {

struct PaddingRule {
  int baud = 0;         // the line's speed in bits a second; 0 unknown
  int fill = 0;         // the terminal's pad character; -1 when it takes none (npc)
  bool always = false;  // every delay is padded, not only the mandatory ones ("/")
};

/// The pad characters of one capability's delays at most (1.2 s at 9600 bits a second, 0.1 s at
/// 115200): more than a terminal's delays need; an entry's longer ones are cut to it, so that
/// no entry makes the cached capabilities large.
inline constexpr long kMaxPadding = 1280;

/// The capability with each delay replaced by the pad characters that fill it at the line's
/// speed, or by nothing where the rule does not pad it, kMaxPadding in all at most. Text that is
/// no delay stays as it is.
std::string ExpandPadding(std::string_view cap, const PaddingRule& rule);

}  // namespace korva
