// A box with a light-shade shadow and an input field on the real terminal, for the tmux test.
// Writes what was typed to the file named by its argument once the terminal is given back.
#include <cstdio>
#include <string>

#include "data/korva.h"
#include "platform/program_end.h"
#include "platform/terminal/terminal_platform.h"
#include "screen/colors.h"
#include "screen/draw_box.h"
#include "screen/input_field.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string text = "DEFAULT";
  {
    korva::TerminalPlatform platform;
    korva::Korva k(platform);
    try {
      korva::SetColors(k, 7, 1);
      k.screen.Clear();
      korva::DrawBox(k, 5, 10, 7, 40, 1, 0, 7, -1, 0x07, -1, "Probe", 0, -1);
      korva::SetColors(k, 0, 7);
      k.screen.Locate(6, 12);
      k.screen.SetCursorVisible(true);
      bool escaped = false;
      korva::InputField(k, false, escaped, 10, korva::kFieldFill, text);
    } catch (const korva::ProgramEnd& end) {
      std::fprintf(stderr, "%s\n", end.message().c_str());
      return end.status();
    }
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "typed: %s\n", text.c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
