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

/// The capability with each delay replaced by the pad characters that fill it at the line's
/// speed, or by nothing where the rule does not pad it. Text that is no delay stays as it is.
std::string ExpandPadding(std::string_view cap, const PaddingRule& rule);

}  // namespace korva
