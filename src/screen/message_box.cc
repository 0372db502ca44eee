/*
 * Gives notices one common box and key waits, and builds the fatal error on both before leaving by
 * an exception.
 */
#include "screen/message_box.h"

#include "data/text.h"
#include "platform/program_end.h"
#include "screen/colors.h"
#include "screen/draw_box.h"

namespace korva {
namespace {}  // namespace

void ShowMessageBox(Korva& k, const std::string& title, int extra_lines) {
  int bottom = extra_lines >= 0 && extra_lines <= 7 ? 11 + extra_lines : 19;
  // The comparison includes the blanks around the title, so a title without them stays black.
  int title_color = title == " Warning !! " || title == " Reminder " ? 4 : 0;
  DrawBox(k, 11, 23, bottom, 58, 4, 0, 7, -1, -2, title_color, title, 0, -1);
  SetColors(k, 0, 7);
}

void WaitForKey(Korva& k) {
  ReadKey(k.platform);
}

void TimedPause(Korva& k, int seconds) {
  k.platform.WaitForKeyPress(static_cast<std::int64_t>(seconds) * 1000);
}

void ShowFatalError(Korva& k, const std::string& first, const std::string& second) {
  ScreenBuffer& s = k.screen;
  ShowMessageBox(k, "", 4);
  // Centres the text with its six-character prefix: 10 characters start at column 32 and end at
  // 47.
  s.Locate(12, 37 - static_cast<int>(first.size()) / 2);
  s.Print("ERROR:" + first);
  s.PrintAt(13, 27, second + "\r\n");
  s.PrintAt(14, 28, " Hit Any Key To Continue \r\n");
  k.platform.Tone(37, 4);
  TimedPause(k, 60);
  // The screen is cleared before the throw, which carries status 1 and the trimmed texts.
  SetColors(k, 7, 0);
  s.Clear();
  throw ProgramEnd(1, "korva: ERROR: " + Trimmed(first) + " " + Trimmed(second));
}

}  // namespace korva
