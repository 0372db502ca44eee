/*
 * Shows a box while another program holds a file, and lets Esc end the wait. File locks report
 * their waiting time to an installed callback, whose false result stops the wait; a background
 * copy is polled here instead. Both save the screen before drawing and restore it afterwards.
 */
#include "errors/lock_wait_notice.h"

#include <poll.h>

#include <memory>
#include <optional>

#include "platform/devices/device_wait.h"
#include "screen/colors.h"
#include "screen/message_box.h"

namespace korva {
namespace {

void ShowPleaseWait(Korva& k, const std::string& name) {
  ShowMessageBox(k, " Please Wait ", 1);
  k.screen.PrintAt(11, 24, "  Another program is using " + name.substr(0, 8));
  k.screen.PrintAt(12, 24, "       Esc = Stop Waiting");
  SetNormalColors(k);
}

// False when Esc was typed; other keys are dropped.
bool NoEsc(Korva& k) {
  while (k.platform.WaitForKeyPress(0)) {
    if (k.platform.ReadKeyNoWait() == kKeyEsc) return false;
  }
  return true;
}

}  // namespace

void InstallLockWaitNotice(Korva& k) {
  // What the box covers, put back when the wait is over.
  auto covered = std::make_shared<std::optional<ScreenBuffer>>();
  k.platform.Files().SetLockWaitCheck(
      [&k, covered](const std::string& name, std::int64_t waited_ms) {
        if (waited_ms < 0) {
          if (*covered) k.screen = **covered;
          covered->reset();
          return true;
        }
        // Tested before Unattended, so the time limit also ends a wait that no key can stop.
        if (waited_ms >= DeviceTimeLimitMs()) return false;
        if (k.Unattended) return true;
        if (waited_ms == 0) {
          *covered = k.screen;
          ShowPleaseWait(k, name);
        }
        return NoEsc(k);
      });
}

void AwaitCopyShowingNotice(Korva& k, BackgroundCopy& copy) {
  // A wait this short shows nothing and takes no key.
  constexpr std::int64_t kQuietMs = 200;
  const std::int64_t start = DeviceClockMs();
  std::optional<ScreenBuffer> covered;
  while (!copy.Done()) {
    const bool locked_out = copy.LockWaitedMs() >= 0;
    if (!covered && locked_out && DeviceClockMs() - start >= kQuietMs) {
      covered = k.screen;
      std::string name = copy.source();
      // Keeps what follows the last separator; with none, npos + 1 wraps to 0 and nothing is
      // erased.
      name.erase(0, name.find_last_of("\\/:") + 1);
      ShowPleaseWait(k, name);
    }
    // The loop still runs until Done() after giving up, so the screen is restored only then.
    if (covered && !NoEsc(k)) copy.GiveUp();
    ::poll(nullptr, 0, 10);
  }
  if (covered) k.screen = *covered;
}

}  // namespace korva
