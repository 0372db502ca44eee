// The platform for tests: the same cells, keys from a script, a clock that moves only when the
// program waits, tones recorded, files in a directory of the test's.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/change_throttle.h"
#include "platform/platform.h"
#include "platform/text/locale_text.h"

namespace korva {

// Thrown when the program waits for a key and the script has none left: the run stops there
// so that the test can look at the screen and the files.
struct ScriptEnded {};

struct RecordedTone {
  int frequency;
  double ticks;
  bool operator==(const RecordedTone&) const = default;
};

class VirtualPlatform : public Platform {
 public:
  // root: the directory that stands for the board's directory.
  explicit VirtualPlatform(std::string root);

  // The script: keys are taken in order; a pause lets that much time pass before the next key.
  void TypeAhead(KeyCode key) { typed_ahead_.push_back(key); }
  void Keys(std::initializer_list<KeyCode> keys);
  void Text(std::string_view text);
  // A paste of text (code page 437): one kKeyPaste in the script.
  void Paste(std::string_view text);
  void Pause(std::int64_t ms) { script_.push_back(Step{kNoKey, ms}); }
  // A change another program makes to the files, run when the script comes to it in a wait or
  // a read of the keys; it is a change of the watched file, if one is watched.
  void Change(std::function<void()> change) {
    script_.push_back(Step{kNoKey, 0, std::move(change)});
  }
  // False: the machine offers no watch (WatchForChanges fails).
  void SetWatchable(bool watchable) { watchable_ = watchable; }
  // The file WatchForChanges watches ("" for none), and how often a change was passed on.
  const std::string& Watched() const { return watched_; }
  int ChangesPassedOn() const { return changes_passed_on_; }
  bool ScriptDone() const { return script_.empty(); }
  // Where keys come from once the script is empty, one for each wait for a key (a run that only
  // looks for keys between records sees none); kNoKey ends them.
  void SetKeySource(std::function<KeyCode()> source) { key_source_ = std::move(source); }

  // What was sent to each device, and how often it was opened.
  const std::string& DeviceOutput(const std::string& device) { return devices_[device]; }
  int DeviceOpens(const std::string& device) { return device_opens_[device]; }
  // Makes file operations and device writes (operation "device") fail as the hook says.
  void SetFaultHook(FaultHook hook) {
    faults_ = hook;
    files_.SetFaultHook(std::move(hook));
  }
  // Makes every write to the device fail with a DOS error number (0: works again).
  void FailDevice(const std::string& device, int number) { device_failures_[device] = number; }
  // Makes the device take nothing: a write waits, looking at the wait check every 100 ms, for
  // the time limit of 5 s, then fails with error 24. A wait the check ends gives the device up.
  void StallDevice(const std::string& device) { device_stalls_[device] = true; }

  // What went to standard output and standard error.
  const std::string& ConsoleOutput() const { return console_; }
  const std::string& ErrorOutput() const { return error_output_; }

  // What the program ran: "shell" or the program's name; the hook stands for what the operator or
  // the program does meanwhile.
  const std::vector<std::string>& Runs() const { return runs_; }
  void OnRun(std::function<void(const std::string&)> hook) { on_run_ = std::move(hook); }

  void SetColorDisplay(bool color) { color_ = color; }
  void SetHasScreen(bool has_screen) { has_screen_ = has_screen; }
  void SetNow(const LocalTime& t) { start_ = t; }
  const std::vector<RecordedTone>& Tones() const { return tones_; }
  int PresentCount() const { return presents_; }
  // Called with the screen each time it is presented (before every key wait).
  void OnPresent(std::function<void(const ScreenBuffer&)> look) { on_present_ = std::move(look); }

  ScreenBuffer& Screen() override { return screen_; }
  void Present() override {
    ++presents_;
    if (on_present_) on_present_(screen_);
  }
  void PresentSoon() override { ++soon_presents_; }
  int PresentSoonCount() const { return soon_presents_; }
  bool IsColorDisplay() override { return color_; }
  bool HasScreen() override { return has_screen_; }
  // The tests' locale is UTF-8.
  std::string FromLocaleText(std::string_view text) override {
    return LocaleTextToCp437(text, true);
  }
  void WriteConsole(std::string_view text) override { console_ += text; }
  void WriteErrorLine(std::string_view line) override {
    error_output_ += line;
    error_output_ += '\n';
  }

  void DiscardTypedAheadKey() override;
  KeyCode ReadKeyNoWait() override;
  bool WaitForKeyPress(std::int64_t timeout_ms) override;
  std::string TakePastedText() override { return std::exchange(pasted_, {}); }
  bool WatchForChanges(std::string_view dos_name) override;
  bool WaitForKeyOrChange() override;

  LocalTime Now() override { return AddSeconds(start_, now_ms_ / 1000); }
  std::int64_t MonotonicMs() override { return now_ms_; }
  MinuteTimer& Timer() override { return timer_; }

  void Tone(int frequency, double ticks) override { tones_.push_back({frequency, ticks}); }

  void RunShell(std::string_view banner) override;
  void RunBoardProgram(std::string_view dos_name) override;

  DosFiles& Files() override { return files_; }
  std::unique_ptr<DeviceChannel> OpenDevice(const std::string& device) override;
  ErrorSink& Errors() override { return errors_; }

 private:
  struct Step {
    Step(KeyCode k, std::int64_t pause, std::function<void()> c = nullptr)
        : key(k), pause_ms(pause), change(std::move(c)) {}
    KeyCode key;                   // kNoKey for a pause or a change
    std::int64_t pause_ms;         // what is left of a pause
    std::function<void()> change;  // set for a change
  };
  // Runs the changes at the front of the script; true when one of them was a watched change.
  bool RunChanges();
  // Takes the next key of the key source into the script, if the script is empty.
  void Refill();
  // Moves the clock forward, running the timer event at each moment it falls due.
  void Advance(std::int64_t ms);

  ScreenBuffer screen_;
  ErrorSink errors_;
  DosFiles files_;
  MinuteTimer timer_;
  std::deque<KeyCode> typed_ahead_;
  std::deque<Step> script_;
  std::deque<std::string> pastes_;  // the texts of the script's pastes, in order
  std::string pasted_;              // the text of the paste taken last
  std::function<KeyCode()> key_source_;
  std::vector<RecordedTone> tones_;
  std::map<std::string, std::string> devices_;
  std::map<std::string, int> device_opens_;
  std::map<std::string, int> device_failures_;
  std::map<std::string, bool> device_stalls_;
  FaultHook faults_;
  std::string console_;
  std::vector<std::string> runs_;
  std::function<void(const std::string&)> on_run_;
  std::string error_output_;
  LocalTime start_{2026, 12, 22, 9, 30, 0};
  std::int64_t now_ms_ = 0;
  bool color_ = true;
  bool has_screen_ = true;
  int presents_ = 0;
  int soon_presents_ = 0;
  std::function<void(const ScreenBuffer&)> on_present_;
  bool watchable_ = true;
  std::string watched_;
  ChangeThrottle changes_;
  bool change_wait_ = false;  // WaitForKeyPress also ends on a watched change
  int changes_passed_on_ = 0;
};

}  // namespace korva
