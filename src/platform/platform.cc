#include "platform/platform.h"

namespace korva {

KeyCode ReadKey(Platform& platform) {
  while (!platform.WaitForKeyPress(-1)) {
  }
  return platform.ReadKeyNoWait();
}

}  // namespace korva
