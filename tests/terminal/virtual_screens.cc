// KORVA's own screen after a key script, run on the virtual platform from the real time of day:
// what a terminal that shows KORVA right must show. Prints the cells as JSON: the rows as text,
// their attributes, the cursor.
// usage: virtual_screens BOARD_DIR COLOUR(0|1) [--at-shell] KEY...
//   KEY: one character, or Esc, Enter, PgUp, PgDn, Up, Down, Home, End, Ins, Del, Tab, Left,
//   Right.
//   The screen is shown when the program waits with no keys left, or when it ends; with
//   --at-shell, when it starts a shell or a program with no keys left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "app/run_korva.h"
#include "platform/key_codes.h"
#include "platform/text/cp437.h"
#include "platform/virtual_platform.h"

namespace {

using korva::KeyCode;

KeyCode KeyNamed(const std::string& name) {
  static const std::map<std::string, KeyCode> kNamed = {
      {"Esc", korva::kKeyEsc},     {"Enter", korva::kKeyEnter}, {"PgUp", korva::kKeyPgUp},
      {"PgDn", korva::kKeyPgDn},   {"Up", korva::kKeyUp},       {"Down", korva::kKeyDown},
      {"Home", korva::kKeyHome},   {"End", korva::kKeyEnd},     {"Ins", korva::kKeyIns},
      {"Del", korva::kKeyDel},     {"Tab", korva::kKeyTab},     {"Left", korva::kKeyLeft},
      {"Right", korva::kKeyRight},
  };
  auto it = kNamed.find(name);
  if (it != kNamed.end()) return it->second;
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);
  std::fprintf(stderr, "virtual_screens: unknown key %s\n", name.c_str());
  std::exit(2);
}

void PrintScreen(const korva::ScreenBuffer& s) {
  std::string json = "{\"text\": [";
  for (int r = 1; r <= korva::ScreenBuffer::kRows; ++r) {
    json += r > 1 ? ", \"" : "\"";
    for (int c = 1; c <= korva::ScreenBuffer::kCols; ++c) {
      std::string glyph;
      korva::AppendUtf8(glyph, korva::Cp437ToUnicode(s.At(r, c).ch));
      if (glyph == "\"" || glyph == "\\") json += '\\';
      json += glyph;
    }
    json += '"';
  }
  json += "], \"attrs\": [";
  for (int r = 1; r <= korva::ScreenBuffer::kRows; ++r) {
    json += r > 1 ? ", [" : "[";
    for (int c = 1; c <= korva::ScreenBuffer::kCols; ++c)
      json += (c > 1 ? ", " : "") + std::to_string(s.At(r, c).attr);
    json += ']';
  }
  json += "], \"cursor\": {\"row\": " + std::to_string(s.CursorRow()) +
          ", \"col\": " + std::to_string(s.CursorCol()) +
          ", \"visible\": " + (s.CursorVisible() ? "true" : "false") +
          ", \"block\": " + (s.CursorBlock() ? "true" : "false") + "}}\n";
  std::fputs(json.c_str(), stdout);
}

// Shows the screen and ends as soon as the program waits with no keys left, timed waits included.
class LookingPlatform : public korva::VirtualPlatform {
 public:
  using VirtualPlatform::VirtualPlatform;
  bool WaitForKeyPress(std::int64_t timeout_ms) override {
    if (ScriptDone()) {
      PrintScreen(Screen());
      std::exit(0);
    }
    return VirtualPlatform::WaitForKeyPress(timeout_ms);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: virtual_screens BOARD_DIR COLOUR(0|1) [--at-shell] KEY...\n");
    return 2;
  }
  LookingPlatform platform(argv[1]);
  platform.SetColorDisplay(std::string(argv[2]) == "1");
  // The clock starts at the real time, as the real program's does.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  platform.SetNow(korva::LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec});
  int first_key = 3;
  if (argc > 3 && std::string(argv[3]) == "--at-shell") {
    first_key = 4;
    platform.OnRun([&platform](const std::string&) {
      if (!platform.ScriptDone()) return;
      PrintScreen(platform.Screen());
      std::exit(0);
    });
  }
  for (int i = first_key; i < argc; ++i)
    platform.Keys({KeyNamed(argv[i])});
  korva::RunKorva(platform, {});  // the keys ended it
  PrintScreen(platform.Screen());
  return 0;
}
