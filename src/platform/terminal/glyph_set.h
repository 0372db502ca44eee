// Which glyphs a terminal can show: Unicode, its alternate character set, or plain ASCII.
#pragma once

#include <string>

#include "platform/terminal/term_caps.h"

namespace korva {

struct GlyphChoice {
  bool utf8;  // the terminal takes UTF-8, for keys as for glyphs
  GlyphSet glyphs;
};

// The choice for a terminal described by caps (its U8, XT, colours and acsc) in a locale that is
// UTF-8 or not. A UTF-8 locale counts only for a terminal whose entry is an emulator's (U8 or XT
// given, or colours; NCURSES_NO_UTF8_ACS set says so too): a monochrome entry without them is a
// terminal of its own (a VT220 on a serial line), which takes 8-bit characters whatever the
// locale. Without UTF-8 the alternate character set draws the lines where acsc has them.
// glyphs_env (KORVA_GLYPHS): "unicode", "acs" or "ascii" overrides the choice of glyphs;
// "unicode" also says that the terminal takes UTF-8. Other values are ignored (see
// GlyphsValueNote).
GlyphChoice ChooseGlyphs(const TermCaps& caps, bool utf8_locale, const char* glyphs_env,
                         const char* no_utf8_acs_env);

// The line for standard error about a KORVA_GLYPHS value that is none of the three; empty for
// those, for an empty one and for none.
std::string GlyphsValueNote(const char* glyphs_env);

// Makes the choice for this process's terminal (the locale, the environment's variables) and
// adds the alternate character set's strings to caps' way in and out when it is used. Returns
// GlyphsValueNote of KORVA_GLYPHS.
std::string ChooseGlyphs(TermCaps& caps, bool utf8_locale);

}  // namespace korva
