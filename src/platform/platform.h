// The machine under KORVA: the screen, the keyboard, the clock, the tone and the files. The
// program reaches the outside world only through this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/devices/devices.h"
#include "platform/error_sink.h"
#include "platform/files/dos_files.h"
#include "platform/key_codes.h"
#include "platform/local_time.h"
#include "platform/minute_timer.h"
#include "platform/screen_buffer.h"

namespace korva {

class Platform {
 public:
  virtual ~Platform() = default;

  /// The 80x25 cells, cursor and current colours that everything draws into.
  virtual ScreenBuffer& Screen() = 0;
  /// Shows what changed on the screen. Every key wait does this first.
  virtual void Present() = 0;
  /// Shows what changed if the screen was not shown in the last few hundredths of a second:
  /// for long runs that draw progress without waiting for keys.
  virtual void PresentSoon() = 0;
  /// Plain text on the program's standard output, for the unattended listing (no screen).
  virtual void WriteConsole(std::string_view text) = 0;
  /// A line on standard error.
  virtual void WriteErrorLine(std::string_view line) = 0;
  /// False when the display shows no colours (the monochrome text mode).
  virtual bool IsColorDisplay() = 0;
  /// False when there is nothing to show the screen on (no terminal): only the unattended
  /// listing can run.
  virtual bool HasScreen() = 0;
  /// Text in the locale's encoding (the command line's) in code page 437, as keys are; '?' for
  /// a character that has no code there.
  virtual std::string FromLocaleText(std::string_view text) = 0;

  /// Throws away at most one key typed before the program started.
  virtual void DiscardTypedAheadKey() = 0;
  /// Takes the waiting key; kNoKey when none is waiting.
  virtual KeyCode ReadKeyNoWait() = 0;
  /// Waits until a key is waiting or timeout_ms has passed (negative: no limit), without
  /// taking the key; true when a key is waiting. The timer event runs from here when due.
  virtual bool WaitForKeyPress(std::int64_t timeout_ms) = 0;
  /// The text of the paste that the last kKeyPaste taken stands for, in code page 437 (once;
  /// empty afterwards).
  virtual std::string TakePastedText() = 0;
  /// Watches a file of the board's directory for the changes other programs make to it
  /// (written, cut, replaced, created or removed); false where the machine or the file system
  /// offers no watch, and WaitForKeyOrChange then waits for a key alone.
  virtual bool WatchForChanges(std::string_view dos_name) = 0;
  /// Waits without a limit until a key is waiting (true) or the watched file changed (false),
  /// without taking the key; a waiting key comes first. Changes are passed on at most a few
  /// times a second however fast they come, the last of a burst included.
  virtual bool WaitForKeyOrChange() = 0;

  /// The local date and time of day.
  virtual LocalTime Now() = 0;
  /// Milliseconds on a clock that only goes forward.
  virtual std::int64_t MonotonicMs() = 0;
  /// The periodic event run from the key waits.
  virtual MinuteTimer& Timer() = 0;

  /// A tone of a frequency in Hz for a number of clock ticks (18.2 a second).
  virtual void Tone(int frequency, double ticks) = 0;

  /// Hands the terminal to the interactive command interpreter ($SHELL, else /bin/sh) in the
  /// board's directory, with the banner above its prompt, and takes it back when the operator
  /// leaves it (EXIT in any case, or exit). Nothing is reported if it cannot start.
  virtual void RunShell(std::string_view banner) = 0;
  /// Runs a program file of the board's directory through /bin/sh with the terminal handed
  /// over, and waits for it; only a file DosFiles::IsRunnable accepts is run. Nothing is
  /// reported if it fails.
  virtual void RunBoardProgram(std::string_view dos_name) = 0;

  /// Files relative to the board's directory.
  virtual DosFiles& Files() = 0;
  /// Opens a device for output (a name DeviceName gives); nullptr after a reported failure.
  virtual std::unique_ptr<DeviceChannel> OpenDevice(const std::string& device) = 0;

  /// Where failed file and device operations report.
  virtual ErrorSink& Errors() = 0;
};

// Waits for a key and takes it.
KeyCode ReadKey(Platform& platform);

// Takes every key that is waiting.
void DiscardWaitingKeys(Platform& platform);

}  // namespace korva
