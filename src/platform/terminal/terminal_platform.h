// The platform on a real terminal: the screen through terminfo, keys from standard input.
#pragma once

#include <termios.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/change_throttle.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_watch.h"
#include "platform/platform.h"
#include "platform/present_throttle.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/term_caps.h"
#include "platform/terminal/terminal_encoder.h"

namespace korva {

class TerminalPlatform : public Platform, private ByteSource {
 public:
  TerminalPlatform();
  ~TerminalPlatform() override;

  ScreenBuffer& Screen() override { return screen_; }
  void Present() override;
  void PresentSoon() override;
  bool IsColorDisplay() override;
  bool HasScreen() override;
  std::string FromLocaleText(std::string_view text) override;
  void WriteConsole(std::string_view text) override;
  void WriteErrorLine(std::string_view line) override;

  void DiscardTypedAheadKey() override { discard_typed_ahead_ = true; }
  KeyCode ReadKeyNoWait() override;
  bool WaitForKeyPress(std::int64_t timeout_ms) override;
  std::string TakePastedText() override { return std::exchange(pasted_, {}); }
  bool WatchForChanges(std::string_view dos_name) override;
  bool WaitForKeyOrChange() override;

  LocalTime Now() override;
  std::int64_t MonotonicMs() override;
  MinuteTimer& Timer() override { return timer_; }

  void Tone(int frequency, double ticks) override;

  void RunShell(std::string_view banner) override;
  void RunBoardProgram(std::string_view dos_name) override;

  DosFiles& Files() override { return files_; }
  std::unique_ptr<DeviceChannel> OpenDevice(const std::string& device) override;
  ErrorSink& Errors() override { return errors_; }

  // Hands the terminal back as it was found (also done by the destructor).
  void Restore();

 private:
  // Takes the terminal on the first call: fails with ProgramEnd when input or output is no
  // terminal, or the terminal cannot show the screen.
  void Start();
  void ReadSize();
  // Asks the terminal for its cursor's shape and waits a moment for the answer.
  void AskCursorShape();
  // Gives the shape the terminal said back on the way out, once it has said it.
  void TakeCursorShape();
  void HandleSignalPipe();
  // Runs argv (with extra environment entries, and keep_fd as its descriptor 3) with the
  // terminal handed over, and waits. Returns the ending signal that came meanwhile (the caller
  // cleans up and ends by it), or 0.
  int RunWithTerminal(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, int keep_fd = -1);
  // Reads what input is waiting and decodes the complete keys.
  void TakeInput(int timeout_ms);
  // Throws away the keys typed and not yet taken.
  void DropInput();
  void WriteOut(const std::string& bytes);

  int Get(int timeout_ms) override;
  void Unget(std::uint8_t byte) override;

  ScreenBuffer screen_;
  ErrorSink errors_;
  DosFiles files_;
  MinuteTimer timer_;

  bool started_ = false;
  bool discard_typed_ahead_ = false;
  termios saved_{};
  std::unique_ptr<TermCaps> caps_;
  std::unique_ptr<TerminalEncoder> encoder_;
  std::unique_ptr<KeyDecoder> decoder_;
  std::string input_;  // bytes read and not yet decoded
  std::size_t input_pos_ = 0;
  std::deque<KeyCode> keys_;
  std::deque<std::string> pastes_;  // the texts of the kKeyPaste in keys_, in order
  std::string pasted_;              // the text of the paste taken last
  bool shape_asked_ = false;        // the cursor's shape was asked and not answered yet
  std::vector<std::string> notes_;  // lines for standard error once the terminal is given back
  PresentThrottle throttle_;
  std::int64_t last_poll_ms_ = -1000;
  FileWatch watch_;
  ChangeThrottle changes_;
  bool change_wait_ = false;  // WaitForKeyPress also ends when the watch turns readable
  std::string out_;
};

}  // namespace korva
