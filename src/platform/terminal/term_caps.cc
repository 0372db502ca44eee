#include "platform/terminal/term_caps.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>
#undef bell
#undef lines
#undef columns

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/program_end.h"
#include "platform/terminal/terminal_padding.h"

namespace korva {
namespace {

// The capability as terminfo stores it, delays included.
std::string Raw(const char* name) {
  char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// The line's speed in bits a second; 0 when unknown.
int LineSpeed() {
  termios modes{};
  if (::tcgetattr(STDOUT_FILENO, &modes) != 0) return 0;
  static constexpr std::pair<speed_t, int> kSpeeds[] = {
      {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
      {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
      {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
      {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  speed_t speed = ::cfgetospeed(&modes);
  for (const auto& [code, bits] : kSpeeds) {
    if (code == speed) return bits;
  }
  return 0;
}

// How the loaded terminal wants its delays sent, as tputs decides it.
PaddingRule TerminalPaddingRule() {
  PaddingRule rule;
  rule.baud = LineSpeed();
  std::string pad = Raw("pc");
  rule.fill = ::tigetflag("npc") > 0 ? -1 : pad.empty() ? 0 : static_cast<unsigned char>(pad[0]);
  int pad_baud = ::tigetnum("pb");
  rule.always = ::tigetflag("xon") <= 0 && pad_baud > 0 && rule.baud >= pad_baud &&
                ::getenv("NCURSES_NO_PADDING") == nullptr;
  return rule;
}

// True when the format uses its parameters as numbers only. tiparm takes a parameter that %s or
// %l uses for a string and reads a pointer where a number was passed.
bool TakesNumbersOnly(std::string_view format) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || ++i >= format.size()) continue;
    // Flags, width and precision as in "%:-2d", "%2l".
    if (format[i] == ':') ++i;
    while (i < format.size() &&
           std::string_view("-+# .0123456789").find(format[i]) != std::string_view::npos)
      ++i;
    if (i >= format.size()) break;
    switch (format[i]) {
      case 's':
      case 'l':
        return false;
      case '\'':  // a character constant, %'c'
        i += 2;
        break;
      case 'p':  // %pN, %Pv, %gv: the name is no operator
      case 'P':
      case 'g':
        ++i;
        break;
      default:
        break;
    }
  }
  return true;
}

// No terminal's cursor address, colour or cursor shape is longer; a longer one would make the
// cached cursor addresses large.
constexpr std::size_t kMaxParamText = 256;

// The capabilities as they go to the terminal: parameters filled in, delays as pad characters
// or dropped.
class Caps {
 public:
  Caps() : padding_(TerminalPaddingRule()) {}
  std::string Str(const char* name) const { return ExpandPadding(Raw(name), padding_); }
  // The format with the parameters a and b; nothing when it takes text for them, or is longer
  // than a terminal's.
  std::optional<std::string> Param(const std::string& format, int a, int b = 0) const {
    if (format.empty() || !TakesNumbersOnly(format)) return std::nullopt;
    // Nine numbers, whichever the format uses.
    const char* s = ::tiparm(format.c_str(), a, b, 0, 0, 0, 0, 0, 0, 0);
    if (s == nullptr || std::strlen(s) > kMaxParamText) return std::nullopt;
    return ExpandPadding(s, padding_);
  }

 private:
  PaddingRule padding_;
};

// The terminal setupterm loaded, deleted once however LoadTermCaps ends; the terminal that was
// current before it is current again.
class LoadedTerminal {
 public:
  explicit LoadedTerminal(TERMINAL* before) : before_(before), loaded_(cur_term) {}
  ~LoadedTerminal() {
    ::set_curterm(before_);
    ::del_curterm(loaded_);
  }
  LoadedTerminal(const LoadedTerminal&) = delete;
  LoadedTerminal& operator=(const LoadedTerminal&) = delete;

 private:
  TERMINAL* before_;
  TERMINAL* loaded_;
};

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
  TERMINAL* const before = cur_term;
  const bool usable = name && *name && ::setupterm(name, STDOUT_FILENO, &error) == OK;
  // A hardcopy or generic entry is set up and made current although setupterm fails.
  std::optional<LoadedTerminal> loaded;
  if (cur_term != before) loaded.emplace(before);
  const std::string no_cursor = "korva: the terminal type " + shown +
                                " cannot place its cursor; KORVA needs a full-screen terminal";
  if (!usable && error == 1) throw ProgramEnd(2, no_cursor);
  // A terminal whose entry is missing here (a newer emulator's name over ssh) runs on the
  // built-in ANSI set; an unset TERM and a dumb terminal are refused.
  const std::string_view given = name ? name : "";
  const bool missing = !usable && !loaded && error == 0;
  if (missing && !given.empty() && given != "dumb" && given.rfind("dumb-", 0) != 0) {
    TermCaps caps = AnsiTermCaps(no_color ? 0 : 8, utf8);
    caps.built_in = true;
    caps.rxvt_keypad = given.find("rxvt") != std::string_view::npos;
    return caps;
  }
  if (!usable) {
    throw ProgramEnd(2, "korva: the terminal type " + shown +
                            " is not known here; set TERM to your terminal's type (for example "
                            "xterm-256color)");
  }
  const Caps terminfo;
  TermCaps caps;
  std::string cup = Raw("cup");
  if (cup.empty() || ::tigetflag("hc") > 0) throw ProgramEnd(2, no_cursor);
  caps.clear = ClearWithoutHistory(terminfo.Param(cup, 0, 0).value_or(""),
                                   terminfo.Param(cup, 1, 0).value_or(""), terminfo.Str("el"),
                                   terminfo.Str("ed"), terminfo.Str("clear"));
  caps.sgr0 = terminfo.Str("sgr0");
  caps.bold = terminfo.Str("bold");
  caps.dim = terminfo.Str("dim");
  caps.blink = terminfo.Str("blink");
  caps.reverse = terminfo.Str("rev");
  caps.hide_cursor = terminfo.Str("civis");
  caps.show_cursor = terminfo.Str("cnorm");
  // A block where the terminal can set the cursor's style, else its very visible cursor.
  std::string style = Raw("Ss");
  caps.block_cursor = style.empty() ? terminfo.Str("cvvis") : terminfo.Param(style, 1).value_or("");
  // The terminal's own shape back: DECSCUSR 0 where Ss is DECSCUSR (Se is a fixed shape there).
  std::string style_reset;
  if (!style.empty() && !caps.block_cursor.empty()) {
    caps.decscusr = caps.block_cursor.rfind("\x1b[1 q", 0) == 0;
    style_reset = caps.decscusr ? terminfo.Param(style, 0).value_or("") : terminfo.Str("Se");
  }
  caps.shape_back = style_reset;
  caps.normal_cursor = style_reset.empty() ? caps.show_cursor : style_reset;
  caps.bell = terminfo.Str("bel");
  caps.utf8 = utf8;
  caps.glyphs = utf8 ? GlyphSet::kUnicode : GlyphSet::kAscii;
  const std::string acsc = Raw("acsc");
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    if (letter < caps.acs.size()) caps.acs[letter] = static_cast<unsigned char>(acsc[i + 1]);
  }
  caps.acs_on = terminfo.Str("smacs");
  caps.acs_off = terminfo.Str("rmacs");
  caps.acs_ready = terminfo.Str("enacs");
  caps.default_colours = terminfo.Str("op");
  const int u8 = ::tigetnum("U8");
  caps.u8 = u8 >= 0 ? u8 : -1;
  caps.xt = ::tigetflag("XT") > 0;
  caps.cup.reserve(TermCaps::kCupRows * TermCaps::kCupCols);
  for (int r = 0; r < TermCaps::kCupRows; ++r) {
    for (int c = 0; c < TermCaps::kCupCols; ++c) {
      std::optional<std::string> at = terminfo.Param(cup, r, c);
      if (!at) {
        throw ProgramEnd(2, "korva: the terminal type " + shown + " places its cursor (cup) " +
                                (TakesNumbersOnly(cup)
                                     ? "with more than " + std::to_string(kMaxParamText) + " bytes"
                                     : "with text where a row and a column go") +
                                "; correct its terminfo entry or set TERM to another type");
      }
      caps.cup.push_back(std::move(*at));
    }
  }
  int colors = ::tigetnum("colors");
  caps.colors = colors > 0 ? colors : 0;
  std::string setaf = Raw("setaf");
  std::string setab = Raw("setab");
  caps.color = !no_color && colors >= 8;
  caps.bright_fg = caps.color && colors >= 16;
  // Colours the entry cannot set with numbers are none: the screen is monochrome.
  for (int i = 0; caps.color && i < (caps.bright_fg ? 16 : 8); ++i) {
    std::optional<std::string> fg = terminfo.Param(setaf, i);
    std::optional<std::string> bg = i < 8 ? terminfo.Param(setab, i) : std::string();
    caps.color = fg && bg;
    if (caps.color) {
      caps.fg[i] = std::move(*fg);
      if (i < 8) caps.bg[i] = std::move(*bg);
    }
  }
  if (!caps.color) {
    caps.bright_fg = false;
    caps.fg = {};
    caps.bg = {};
  }
  caps.enter = terminfo.Str("smcup") + terminfo.Str("smkx");
  caps.leave = terminfo.Str("rmkx") + caps.sgr0 + style_reset + caps.show_cursor;
  std::string normal_screen = terminfo.Str("rmcup");
  if (Raw("smcup").empty() || normal_screen.empty()) {
    // Nothing hides what KORVA drew: clear it in light grey on black.
    normal_screen = caps.sgr0 + caps.fg[7] + caps.bg[0] + caps.clear + caps.sgr0;
    caps.hand_back = normal_screen;
  } else {
    // A terminal that ignores the alternate screen (GNU screen by default, xterm with
    // titeInhibit) would keep what KORVA drew: it is cleared first, in the default colours. The
    // normal screen's attributes are the defaults afterwards, whatever its saved ones were.
    normal_screen = caps.default_colours + caps.clear + normal_screen + caps.sgr0;
    caps.hand_back = caps.sgr0;
  }
  caps.leave += normal_screen;
  std::tie(caps.paste_on, caps.paste_off) =
      BracketedPaste(std::string(given), terminfo.Str("BE"), terminfo.Str("BD"), caps.xt);
  caps.enter += caps.paste_on;
  caps.leave = caps.paste_off + caps.leave;
  caps.rxvt_keypad = given.find("rxvt") != std::string_view::npos;
  for (const auto& [cap, key] : kTerminfoKeys) {
    std::string seq = Raw(cap);
    if (!seq.empty()) caps.keys.emplace_back(seq, key);
  }
  return caps;
}

}  // namespace korva
