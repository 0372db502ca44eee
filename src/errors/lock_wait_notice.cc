#include "errors/lock_wait_notice.h"

#include <memory>
#include <optional>

#include "platform/devices/device_wait.h"
#include "screen/colors.h"
#include "screen/message_box.h"

namespace korva {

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
        if (waited_ms >= DeviceTimeLimitMs()) return false;
        if (k.Unattended) return true;
        if (waited_ms == 0) {
          *covered = k.screen;
          ShowMessageBox(k, " Please Wait ", 1);
          k.screen.PrintAt(11, 24, "  Another program is using " + name.substr(0, 8));
          k.screen.PrintAt(12, 24, "       Esc = Stop Waiting");
          SetNormalColors(k);
        }
        while (k.platform.WaitForKeyPress(0)) {
          if (k.platform.ReadKeyNoWait() == kKeyEsc) return false;
        }
        return true;
      });
}

}  // namespace korva
