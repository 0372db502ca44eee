#include "platform/terminal/glyph_set.h"

#include <gtest/gtest.h>

#include "platform/program_end.h"
#include "platform/terminal/term_caps.h"

namespace korva {
namespace {

TEST(GlyphSetTest, TheGlyphsAreWhatTheTerminalCanShow) {
  constexpr GlyphSet kUnicode = GlyphSet::kUnicode, kAcs = GlyphSet::kAcs,
                     kAscii = GlyphSet::kAscii;
  struct Case {
    const char* term;
    bool utf8_locale;
    const char* glyphs_env;
    const char* no_utf8_acs_env;
    bool utf8;
    GlyphSet glyphs;
  };
  const Case cases[] = {
      // Emulators take UTF-8 in a UTF-8 locale.
      {"xterm-256color", true, nullptr, nullptr, true, kUnicode},
      {"tmux-256color", true, nullptr, nullptr, true, kUnicode},
      {"screen", true, nullptr, nullptr, true, kUnicode},
      {"linux", true, nullptr, nullptr, true, kUnicode},
      {"rxvt-unicode-256color", true, nullptr, nullptr, true, kUnicode},
      // A terminal of its own on a serial line takes 8-bit characters whatever the locale: its
      // line drawing set draws the lines.
      {"vt220", true, nullptr, nullptr, false, kAcs},
      {"vt100", true, nullptr, nullptr, false, kAcs},
      {"adm3a", true, nullptr, nullptr, false, kAscii},  // no acsc
      // Without UTF-8 in the locale: the line drawing set where terminfo has one.
      {"xterm-256color", false, nullptr, nullptr, false, kAcs},
      {"vt220", false, nullptr, nullptr, false, kAcs},
      {"adm3a", false, nullptr, nullptr, false, kAscii},
      // NCURSES_NO_UTF8_ACS says the terminal takes UTF-8 (and not the line set in it).
      {"vt220", true, nullptr, "1", true, kUnicode},
      {"vt220", false, nullptr, "1", false, kAcs},
      // KORVA_GLYPHS overrides the glyphs; "unicode" says the terminal takes UTF-8.
      {"xterm-256color", true, "ascii", nullptr, true, kAscii},
      {"xterm-256color", true, "acs", nullptr, true, kAcs},
      {"vt220", true, "unicode", nullptr, true, kUnicode},
      {"vt220", false, "ascii", nullptr, false, kAscii},
      {"adm3a", false, "acs", nullptr, false, kAscii},  // it has no line set
      {"vt220", true, "fancy", nullptr, false, kAcs},   // not a choice: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.utf8_locale ? " UTF-8" : " C") +
                 " KORVA_GLYPHS=" + (c.glyphs_env ? c.glyphs_env : "-") +
                 " NCURSES_NO_UTF8_ACS=" + (c.no_utf8_acs_env ? c.no_utf8_acs_env : "-"));
    TermCaps caps;
    try {
      caps = LoadTermCaps(c.term, false, c.utf8_locale);
    } catch (const ProgramEnd& end) {  // adm3a and others come with Debian's ncurses-term
      ADD_FAILURE() << end.message() << " (scripts/install-deps installs ncurses-term)";
      continue;
    }
    const GlyphChoice choice = ChooseGlyphs(caps, c.utf8_locale, c.glyphs_env, c.no_utf8_acs_env);
    EXPECT_EQ(choice.utf8, c.utf8);
    EXPECT_EQ(choice.glyphs, c.glyphs);
  }
}

TEST(GlyphSetTest, AValueNotAChoiceIsNamedWithTheChoices) {
  struct Case {
    const char* value;
    bool noted;
  };
  const Case cases[] = {{"bogus", true}, {"Unicode", true}, {"ascii ", true}, {"unicode", false},
                        {"acs", false},  {"ascii", false},  {"", false},      {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const std::string note = GlyphsValueNote(c.value);
    EXPECT_EQ(!note.empty(), c.noted) << note;
    if (c.noted) {
      EXPECT_NE(note.find(std::string("KORVA_GLYPHS=") + c.value + " "), std::string::npos) << note;
      for (const char* choice : {"unicode", "acs", "ascii"})
        EXPECT_NE(note.find(choice), std::string::npos) << note;
    }
  }
}

}  // namespace
}  // namespace korva
