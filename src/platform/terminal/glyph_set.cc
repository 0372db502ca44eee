/*
 * Decides between Unicode, alternate character set and ASCII glyphs. The four-argument
 * ChooseGlyphs works from its arguments alone; the other overload feeds it the environment, stores
 * the result in caps and returns the note about an unknown KORVA_GLYPHS value.
 */
#include "platform/terminal/glyph_set.h"

#include <cstdlib>
#include <cstring>

namespace korva {

GlyphChoice ChooseGlyphs(const TermCaps& caps, bool utf8_locale, const char* glyphs_env,
                         const char* no_utf8_acs_env) {
  const bool emulator = caps.u8 >= 0 || caps.xt || caps.colors >= 8 || no_utf8_acs_env != nullptr;
  // With a UTF-8 locale but u8 = -1, xt false, no colours and no variable set, utf8 is false and
  // the glyphs depend on acsc.
  GlyphChoice choice{utf8_locale && emulator, GlyphSet::kAscii};
  const bool has_acs = caps.acs[static_cast<unsigned char>('q')] != 0;
  if (choice.utf8) {
    choice.glyphs = GlyphSet::kUnicode;
  } else if (has_acs) {
    choice.glyphs = GlyphSet::kAcs;
  }
  const char* want = glyphs_env ? glyphs_env : "";
  if (std::strcmp(want, "unicode") == 0) {
    choice = {true, GlyphSet::kUnicode};
  } else if (std::strcmp(want, "acs") == 0) {
    // Only the glyphs change here; utf8 keeps its value, so key input is still read the same way.
    choice.glyphs = has_acs ? GlyphSet::kAcs : GlyphSet::kAscii;
  } else if (std::strcmp(want, "ascii") == 0) {
    choice.glyphs = GlyphSet::kAscii;
  }
  return choice;
}

std::string GlyphsValueNote(const char* glyphs_env) {
  if (glyphs_env == nullptr || *glyphs_env == 0) return {};
  for (const char* known : {"unicode", "acs", "ascii"}) {
    if (std::strcmp(glyphs_env, known) == 0) return {};
  }
  return std::string("korva: KORVA_GLYPHS=") + glyphs_env +
         " is not one of unicode, acs and ascii; the glyphs were chosen for the terminal";
}

// Appends to enter and leave on each call that picks kAcs, so a TermCaps should pass through once.
std::string ChooseGlyphs(TermCaps& caps, bool utf8_locale) {
  const char* glyphs_env = std::getenv("KORVA_GLYPHS");
  const GlyphChoice choice =
      ChooseGlyphs(caps, utf8_locale, glyphs_env, std::getenv("NCURSES_NO_UTF8_ACS"));
  caps.utf8 = choice.utf8;
  caps.glyphs = choice.glyphs;
  if (caps.glyphs == GlyphSet::kAcs) {
    // The set made ready on the way in, and switched off before anything else on the way out.
    caps.enter += caps.acs_ready;
    caps.leave = caps.acs_off + caps.leave;
  }
  return GlyphsValueNote(glyphs_env);
}

}  // namespace korva
