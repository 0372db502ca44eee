/*
 * Asks the operator for a group of fields and a text, then tests the log's records one by one
 * until a match, the end or Esc. SearchRecords builds one RecordMatcher from the two answers and
 * feeds it records that RecordBlocks reads a block at a time. The matcher hands texts to
 * AnyFieldContains and numbers to NumberMatches. Choice and text stay in the Korva state as the
 * next search's defaults.
 */
#include "bulk/search_records.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "bulk/field_help.h"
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

// text (already upper-cased) anywhere in one of the fields, each upper-cased and taken whole.
template <std::size_t N>
bool AnyFieldContains(const UserRecord& record, const RecordField (&fields)[N],
                      std::string_view text) {
  // The fields searched lie side by side: fold them in one pass.
  const int begin = fields[0].offset;
  // The fields must be listed in ascending order of offset: only the bytes from the first one's
  // start to the last one's end are folded, and the rest of the array stays unset.
  const int end = fields[N - 1].offset + fields[N - 1].width;
  const std::uint8_t* bytes = record.bytes().data();
  std::array<char, UserRecord::kSize> folded;
  for (int i = begin; i < end; ++i) {
    const unsigned c = bytes[i];
    // The subtraction is unsigned, so a byte below 'a' wraps to a huge number and is left alone
    // like one above 'z'. 'q' (113) gives 16, below 26, and becomes 81, 'Q'.
    folded[i] = static_cast<char>(c - (c - 'a' < 26u ? 32u : 0u));
  }
  // Each field is searched by itself, so a text cannot match across the border of two fields. An
  // empty text is found in the first one.
  for (const RecordField& f : fields) {
    if (std::string_view(folded.data() + f.offset, static_cast<std::size_t>(f.width)).find(text) !=
        std::string_view::npos) {
      return true;
    }
  }
  return false;
}

constexpr RecordField kNamesAndPlace[] = {field::kFirstName, field::kLastName, field::kPassword,
                                          field::kCallingFrom};
constexpr RecordField kCommentsOnly[] = {field::kComments};

// The values must be equal and the text must also occur in the value's printed form. With 5
// printed as " 5", the text "5" matches but "05" does not, though its value is equal; " 5" matches
// only when with_blank keeps the blank.
bool NumberMatches(std::int32_t value, const std::string& text, double text_value,
                   bool with_blank) {
  if (text_value != value) return false;
  std::string digits = NumericText(value);
  if (!with_blank && digits[0] == ' ') digits.erase(0, 1);
  return digits.find(text) != std::string::npos;
}

struct Direction {
  bool backward;
  std::string Arrow() const { return std::string(1, backward ? '\x1b' : '\x1a'); }
};

}  // namespace

// Texts are folded here once because the record's bytes are folded too; a number keeps its typed
// form, which NumberMatches compares.
RecordMatcher::RecordMatcher(char choice, const std::string& text)
    : choice_(choice), text_(choice == 'A' || choice == 'E' ? UpperCased(text) : text) {
  if (choice >= 'B' && choice <= 'D') value_ = NumberValue(text);
}

bool RecordMatcher::operator()(const UserRecord& record) const {
  switch (choice_) {
    case 'A':
      return AnyFieldContains(record, kNamesAndPlace, text_);
    case 'E':
      return AnyFieldContains(record, kCommentsOnly, text_);
    case 'B':
      return NumberMatches(record.AccessLevel(), text_, value_, false);
    case 'C':
      return NumberMatches(record.SecurityLevel(), text_, value_, true);
    case 'D':
      return NumberMatches(record.TimesOn(), text_, value_, true);
    default:
      return false;
  }
}

bool RecordMatches(const UserRecord& record, char choice, const std::string& text) {
  return RecordMatcher(choice, text)(record);
}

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
    // choice refers to LastSearchChoice itself, so the old value is saved before the answer
    // overwrites it. Emptying the offered field brings it back, in the first round only.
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
  // The remembered text may come from a search 25 wide; a number search keeps its first 4
  // characters, and the cut text is what is remembered.
  text = text.substr(0, width);
  k.LastSearchText = text;
  if (!text.empty()) {
    SetNormalColors(k);
    ShowRecord(k, CurrentRecord, RecordCount);
    ShowMessageBox(
        k,
        (dir.backward ? " Searching Backward (" : " Searching Forward (") + dir.Arrow() + ") For ",
        0);
    // For a text of blanks alone the find gives npos; the limit to size() makes substr return an
    // empty string instead of throwing.
    s.PrintAt(11, 25, text.substr(std::min(text.find_first_not_of(' '), text.size())));
  }
  SetNormalColors(k);

  k.log.FollowReplacement();
  const RecordNumber count = k.log.CountRecords();
  const RecordMatcher matches(choice[0], text);
  // The direction decides which block is read: with blocks of 100, record 250 brings in 151 to 250
  // backward, but 250 to 349 forward.
  RecordBlocks blocks(k.log, count, dir.backward);
  bool aborted = false;
  ScanProgress progress(k.platform);
  const RecordNumber step = dir.backward ? -1 : 1;
  // CurrentRecord follows r; nothing looks at it before the scan ends.
  RecordNumber r = CurrentRecord + step;
  for (; dir.backward ? r >= 1 : r <= count; r += step) {
    if (k.platform.ReadKeyNoWait() == kKeyEsc) {
      aborted = true;
      break;
    }
    progress.Show(r, r == start + step || blocks.Reads(r), [&] {
      ShowRecordNumbers(k, r, count);
      s.PrintGlyphs(kThirtyBlanks);
    });
    // A record the log no longer holds reads as zero bytes, as past its end.
    const UserRecord* record = blocks.Record(r);
    if (matches(record ? *record : UserRecord())) {
      CurrentRecord = r;
      ShowRecord(k, CurrentRecord, RecordCount);
      k.platform.Tone(1575, 1);
      return;
    }
  }
  CurrentRecord = r;  // after Esc the record about to be examined, else one past the end

  ShowRecord(k, CurrentRecord, RecordCount);
  ShowMessageBox(k, "", 2);
  s.PrintAt(
      11, 23,
      aborted ? "       Search Aborted By User      " : "         String NOT Found.         ");
  s.PrintAt(13, 28, " Hit Any Key To Continue. ");
  SetNormalColors(k);
  // The timer is off just for this pause; a return added before it is enabled again would leave it
  // off.
  k.platform.Timer().SetEnabled(false);
  TimedPause(k, 60);
  k.platform.Timer().SetEnabled(true);
  CurrentRecord = start;
  ShowRecord(k, CurrentRecord, RecordCount);
  WaitForKey(k);
}

}  // namespace korva
