#include "records/write_refused.h"

#include "screen/colors.h"
#include "screen/message_box.h"

namespace korva {

void ShowWriteRefused(Korva& k, WriteRefusal why, bool cut_short, bool over_log) {
  // A log replaced under an edit or a delete is told as a pack made before the key was pressed
  // is: the record may hold someone else now. A run over the log says what was replaced.
  const char* reason = why == WriteRefusal::kGone      ? " This User is no longer in USER.LOG"
                       : why == WriteRefusal::kLocked  ? "  USER.LOG stayed locked too long  "
                       : why == WriteRefusal::kGivenUp ? " Waiting for USER.LOG was given up "
                       : why == WriteRefusal::kReplaced && over_log
                           ? " Another program replaced USER.LOG "
                           : " Another program changed this User ";
  ShowMessageBox(k, " Not Saved ", 2);
  k.screen.PrintAt(11, 24, reason);
  k.screen.PrintAt(
      12, 24,
      cut_short ? "   Later users were not marked.    " : "        Nothing was written.       ");
  k.screen.PrintAt(13, 24, "     Hit Any Key To Continue.      ");
  k.platform.Tone(37, 1);
  SetNormalColors(k);
  // Keys still arriving from the answer that was being typed are dropped too: until the
  // keyboard has been quiet for a moment (the operator has stopped typing), or for a few
  // seconds at most.
  constexpr std::int64_t kQuietMs = 300, kMostMs = 3000;
  const std::int64_t until = k.platform.MonotonicMs() + kMostMs;
  do {
    DiscardWaitingKeys(k.platform);
  } while (k.platform.WaitForKeyPress(kQuietMs) && k.platform.MonotonicMs() < until);
  DiscardWaitingKeys(k.platform);
  WaitForKey(k);
}

}  // namespace korva
