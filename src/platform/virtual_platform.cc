/*
 * Plays a test's script of keys, pauses and changes on a simulated clock. WaitForKeyPress spends
 * the pauses, runs the changes and stops at a key without taking it; ReadKeyNoWait then takes it.
 * Advance moves the clock and runs the timer on the way. Device channels share their output and
 * failure settings with the platform, and a stalled one waits through the same script.
 */
#include "platform/virtual_platform.h"

#include <algorithm>

namespace korva {
namespace {

class RecordingChannel : public DeviceChannel {
 public:
  RecordingChannel(std::string name, std::string& output, const int& failure, const bool& stalled,
                   const FaultHook& faults, ErrorSink& errors,
                   std::function<void(std::int64_t)> wait)
      : name_(std::move(name)),
        output_(output),
        failure_(failure),
        stalled_(stalled),
        faults_(faults),
        errors_(errors),
        wait_(std::move(wait)) {}
  void Write(std::string_view bytes) override {
    if (given_up_) return;
    if (stalled_) {
      // Fifty waits of 100 ms make up the 5 s limit; a key at the front of the script ends a wait
      // at once, with no time passing.
      for (int waited = 0; waited < 5000; waited += 100) {
        wait_(100);
        if (errors_.StopWaiting()) {
          // Later writes then return at once, with no error and no output.
          given_up_ = true;
          return;
        }
      }
      errors_.Report(24, name_ + ": took nothing");
      return;
    }
    if (failure_ != 0) {
      errors_.Report(failure_, name_ + ": write failed");
      return;
    }
    // The hook gives an errno value, which is translated; failure_ is already a DOS number.
    if (int error = faults_ ? faults_("device", name_) : 0) {
      errors_.Report(DosErrorFromErrno(error, true), name_ + ": write failed");
      return;
    }
    output_ += bytes;
  }
  void Close() override {}

 private:
  std::string name_;
  std::string& output_;
  const int& failure_;
  const bool& stalled_;
  const FaultHook& faults_;
  ErrorSink& errors_;
  std::function<void(std::int64_t)> wait_;
  bool given_up_ = false;
};

}  // namespace

std::unique_ptr<DeviceChannel> VirtualPlatform::OpenDevice(const std::string& device) {
  ++device_opens_[device];
  // A std::map keeps its entries in place, so the channel can hold references: FailDevice or
  // StallDevice also acts on a channel already open.
  return std::make_unique<RecordingChannel>(device, devices_[device], device_failures_[device],
                                            device_stalls_[device], faults_, errors_,
                                            [this](std::int64_t ms) { WaitForKeyPress(ms); });
}

VirtualPlatform::VirtualPlatform(std::string root) : files_(std::move(root), errors_) {
  screen_.SetBell([this] { Tone(800, 2); });
}

void VirtualPlatform::RunShell(std::string_view) {
  runs_.push_back("shell");
  if (on_run_) on_run_("shell");
}

void VirtualPlatform::RunBoardProgram(std::string_view dos_name) {
  if (!files_.IsRunnable(dos_name)) return;
  runs_.emplace_back(dos_name);
  if (on_run_) on_run_(std::string(dos_name));
}

void VirtualPlatform::Keys(std::initializer_list<KeyCode> keys) {
  for (KeyCode key : keys)
    script_.push_back(Step{key, 0});
}

void VirtualPlatform::Text(std::string_view text) {
  for (char c : text)
    script_.push_back(Step{static_cast<std::uint8_t>(c), 0});
}

void VirtualPlatform::Paste(std::string_view text) {
  script_.push_back(Step{kKeyPaste, 0});
  pastes_.emplace_back(text);
}

void VirtualPlatform::DiscardTypedAheadKey() {
  if (!typed_ahead_.empty()) typed_ahead_.pop_front();
  // Whatever else was typed ahead stays for the program to read.
  while (!typed_ahead_.empty()) {
    // Working from the back keeps the order: with a, b, c typed ahead, a is dropped and the script
    // then starts with b, c.
    script_.push_front(Step{typed_ahead_.back(), 0});
    typed_ahead_.pop_back();
  }
}

void VirtualPlatform::Refill() {
  if (!script_.empty() || !key_source_) return;
  KeyCode key = key_source_();
  if (key == kNoKey) {
    key_source_ = nullptr;
    return;
  }
  script_.push_back(Step{key, 0});
}

bool VirtualPlatform::RunChanges() {
  bool watched = false;
  while (!script_.empty() && script_.front().change) {
    // The step leaves the queue before its change runs, so a change may add steps itself.
    const std::function<void()> change = std::move(script_.front().change);
    script_.pop_front();
    change();
    if (!watched_.empty()) {
      changes_.Noted();
      watched = true;
    }
  }
  return watched;
}

KeyCode VirtualPlatform::ReadKeyNoWait() {
  RunChanges();
  // A pause at the front hides the keys behind it, since looking takes no time and only a wait
  // uses a pause up.
  if (script_.empty() || script_.front().key == kNoKey) return kNoKey;
  KeyCode key = script_.front().key;
  script_.pop_front();
  if (key == kKeyPaste && !pastes_.empty()) {
    pasted_ = std::move(pastes_.front());
    pastes_.pop_front();
  }
  return key;
}

void VirtualPlatform::Advance(std::int64_t ms) {
  std::int64_t end = now_ms_ + ms;
  for (;;) {
    std::int64_t due = timer_.MsUntilDue(now_ms_);
    // Stops at each due moment on the way: advancing 100 ms with an event due in 30 runs it at 30,
    // then asks again before going on to 100.
    if (due < 0 || now_ms_ + due > end) break;
    now_ms_ += due;
    timer_.RunIfDue(now_ms_);
  }
  now_ms_ = end;
}

bool VirtualPlatform::WaitForKeyPress(std::int64_t timeout_ms) {
  Present();
  std::int64_t left = timeout_ms;
  for (;;) {
    Refill();
    const bool changed = RunChanges();
    if (!script_.empty() && script_.front().key != kNoKey) return true;
    if (changed && change_wait_) return false;
    if (script_.empty()) {
      if (left < 0) throw ScriptEnded{};
      Advance(left);
      return false;
    }
    Step& pause = script_.front();
    std::int64_t step = left < 0 ? pause.pause_ms : std::min(pause.pause_ms, left);
    Advance(step);
    // A shorter wait uses only part of a pause: 100 ms out of 250 leaves 150 for the next wait.
    pause.pause_ms -= step;
    if (pause.pause_ms == 0) script_.pop_front();
    if (left >= 0) {
      left -= step;
      if (left == 0) return !script_.empty() && script_.front().key != kNoKey;
    }
  }
}

bool VirtualPlatform::WatchForChanges(std::string_view dos_name) {
  watched_ = watchable_ ? std::string(dos_name) : std::string();
  return watchable_;
}

bool VirtualPlatform::WaitForKeyOrChange() {
  for (;;) {
    // A change seen before its turn waits for it, and so does the watch.
    const std::int64_t closed_ms = changes_.MsUntilOpen(now_ms_);
    bool key;
    {
      ChangeWait during(change_wait_, closed_ms == 0);
      // With 300 ms still closed, this waits at most that long for a key before the change is
      // tried; at 0 it has no time limit.
      key = WaitForKeyPress(closed_ms == 0 ? -1 : closed_ms);
    }
    if (key) return true;
    if (changes_.Take(now_ms_)) {
      ++changes_passed_on_;
      return false;
    }
  }
}

}  // namespace korva
