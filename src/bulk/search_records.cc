#include "bulk/search_records.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "bulk/field_help.h"
#include "bulk/search_matcher.h"
#include "data/record_blocks.h"
#include "data/text.h"
#include "records/scan_progress.h"
#include "records/show_record.h"
#include "screen/colors.h"
#include "screen/input_field.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"

namespace korva {
namespace {

struct Direction {
  bool backward;
  std::string Arrow() const { return std::string(1, backward ? '\x1b' : '\x1a'); }
};

// Reads the keys typed since the last look, up to an Esc: true when there was one. The others
// are discarded.
bool EscTyped(Platform& platform) {
  for (;;) {
    const KeyCode key = platform.ReadKeyNoWait();
    if (key == kKeyEsc) return true;
    if (key == kNoKey) return false;
  }
}

}  // namespace

void SearchRecords(Korva& k, KeyCode key, RecordNumber& RecordCount, RecordNumber& CurrentRecord) {
  ScreenBuffer& s = k.screen;
  const Direction dir{key == kKeyLeft};
  const RecordNumber start = CurrentRecord;
  bool escaped = false;

  ShowMessageBox(
      k, (dir.backward ? " Search Backward (" : " Search Forward (") + dir.Arrow() + ") ", 6);
  const char* const menu[] = {"Choice > ",         "A) Name, From & Password", "B) Access Level",
                              "C) Security Level", "D) Total No. Of Times On", "E) Comments",
                              "Q) to Quit"};
  for (int i = 0; i < 7; ++i) {
    s.PrintAt(11 + i, 30, menu[i]);
  }

  // The choice: the last one offered first; after a wrong one, asked again with no default.
  std::string& choice = k.LastSearchChoice;
  bool offer_last = !choice.empty();
  for (;;) {
    s.PrintAt(11, 30, "Choice > ");
    std::string answer;
    if (offer_last) {
      s.Print(choice);
      s.Locate(11, 39);
      answer = choice;
    }
    const std::string previous = choice;
    InputField(k, false, escaped, 2, kFieldFill, answer, true);
    choice = UpperCased(answer);
    if (offer_last && choice.empty()) choice = previous;
    offer_last = false;
    if (choice == "Q") {
      ShowRecord(k, CurrentRecord, RecordCount);
      return;
    }
    if (choice.size() == 1 && choice[0] >= 'A' && choice[0] <= 'E') break;
    k.platform.Tone(37, 4);
  }
  const bool digits = choice[0] >= 'B' && choice[0] <= 'D';
  const int width = digits ? 4 : 25;

  ShowFieldHelp(k);
  ShowMessageBox(k, "", 0);
  s.PrintAt(11, 25, "String: " + k.LastSearchText);
  s.Locate(11, 33);
  std::string text = k.LastSearchText;
  InputField(k, digits, escaped, width, kFieldFill, text);
  text = text.substr(0, width);
  k.LastSearchText = text;
  if (!text.empty()) {
    SetNormalColors(k);
    ShowRecord(k, CurrentRecord, RecordCount);
    ShowMessageBox(
        k,
        (dir.backward ? " Searching Backward (" : " Searching Forward (") + dir.Arrow() + ") For ",
        0);
    s.PrintAt(11, 25, text.substr(std::min(text.find_first_not_of(' '), text.size())));
  }
  SetNormalColors(k);

  k.log.FollowReplacement();
  const RecordNumber count = k.log.CountRecords();
  RecordMatcher matches(choice[0], text);
  // A record the log no longer holds reads as zero bytes, as past its end.
  const bool gone_matches = matches.Matches(UserRecord());
  RecordBlocks blocks(k.log, count, dir.backward);
  bool aborted = false;
  ScanProgress progress(k.platform);
  const RecordNumber step = dir.backward ? -1 : 1;
  // A block at a time: the keyboard and the progress once, then its records still to be
  // examined, lo to hi. CurrentRecord follows r, the next record to examine; nothing looks at it
  // before the scan ends.
  RecordNumber r = CurrentRecord + step;
  while (dir.backward ? r >= 1 : r <= count) {
    if (EscTyped(k.platform)) {
      aborted = true;
      break;
    }
    progress.Show(r, true, [&] {
      ShowRecordNumbers(k, r, count);
      s.PrintGlyphs(kThirtyBlanks);
    });
    blocks.Record(r);  // reads the block that holds r
    const RecordNumber lo = dir.backward ? blocks.First() : r;
    const RecordNumber hi = dir.backward ? r : blocks.Last();
    const std::span<const UserRecord> whole = blocks.Whole();
    const RecordNumber gone = blocks.First() + static_cast<RecordNumber>(whole.size());
    const bool any_gone = gone_matches && gone <= hi;
    const auto in_whole = [&]() -> RecordNumber {
      if (lo >= gone) return 0;
      const std::ptrdiff_t i =
          matches.Find(whole.subspan(static_cast<std::size_t>(lo - blocks.First()),
                                     static_cast<std::size_t>(std::min(hi, gone - 1) - lo + 1)),
                       dir.backward);
      return i < 0 ? 0 : lo + i;
    };
    RecordNumber found = 0;
    if (dir.backward) {
      found = any_gone ? hi : in_whole();
    } else {
      found = in_whole();
      if (found == 0 && any_gone) found = std::max(lo, gone);
    }
    if (found != 0) {
      CurrentRecord = found;
      ShowRecord(k, CurrentRecord, RecordCount);
      k.platform.Tone(1575, 1);
      return;
    }
    r = dir.backward ? lo - 1 : hi + 1;
  }
  CurrentRecord = r;  // after Esc the record about to be examined, else one past the end

  ShowRecord(k, CurrentRecord, RecordCount);
  ShowMessageBox(k, "", 2);
  s.PrintAt(
      11, 23,
      aborted ? "       Search Aborted By User      " : "         String NOT Found.         ");
  s.PrintAt(13, 28, " Hit Any Key To Continue. ");
  SetNormalColors(k);
  k.platform.Timer().SetEnabled(false);
  TimedPause(k, 60);
  k.platform.Timer().SetEnabled(true);
  CurrentRecord = start;
  ShowRecord(k, CurrentRecord, RecordCount);
  WaitForKey(k);
}

}  // namespace korva
