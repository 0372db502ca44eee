/*
 * Builds a blocking key read and the emptying of the key queue on Platform's own calls.
 */
#include "platform/platform.h"

namespace korva {

KeyCode ReadKey(Platform& platform) {
  while (!platform.WaitForKeyPress(-1)) {
  }
  return platform.ReadKeyNoWait();
}

void DiscardWaitingKeys(Platform& platform) {
  while (platform.ReadKeyNoWait() != kNoKey) {
  }
}

}  // namespace korva
