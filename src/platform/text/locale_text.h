// Text the program is given in the locale's encoding (its command line), as code page 437.
#pragma once

#include <string>
#include <string_view>

namespace korva {

// The code page 437 form of text in UTF-8 (utf8) or, without it, Latin-1, converted as typed keys
// are. A character with no code page 437 code (a control character, a broken UTF-8 sequence
// included) becomes '?'.
std::string LocaleTextToCp437(std::string_view text, bool utf8);

}  // namespace korva
