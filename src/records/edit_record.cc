#include "records/edit_record.h"

#include <algorithm>
#include <cmath>

#include "bulk/field_help.h"
#include "data/activity_log.h"
#include "data/text.h"
#include "records/new_user.h"
#include "records/show_record.h"
#include "records/write_refused.h"
#include "screen/colors.h"
#include "screen/input_field.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"

namespace korva {
namespace {

constexpr char kCr = '\r';

// The record being edited is gone from the log, holds another user now, or stayed locked: the
// edit ends with nothing more written.
struct Refused {
  WriteRefusal why;
};

// What a stored text field offers as the default: without its carriage return and outer blanks.
std::string TextDefault(std::string stored) {
  return Trimmed(CrToBlank(stored));
}

class Editor {
 public:
  Editor(Korva& k, bool adding, RecordNumber& current, RecordNumber& count)
      : k_(k), adding_(adding), current_(current), count_(count) {}

  void Run(int& calls);

 private:
  UserRecord& record() { return k_.UserRecord; }

  // Asks at row, column 44 with the default; the answer.
  std::string Ask(int row, bool digits, int width, const std::string& default_text) {
    ScreenBuffer& s = k_.screen;
    s.Locate(row, 44);
    s.SetCursorVisible(true);
    s.SetCursorBlock(true);
    std::string text = default_text;
    bool escaped = false;
    InputField(k_, digits, escaped, width, kFieldFill, text);
    return text;
  }
  std::string AskText(int row, RecordField f) {
    return Ask(row, false, 25, TextDefault(record().Text(f)));
  }
  std::string AskNumber(int row, RecordField f) {
    return Ask(row, true, 4, std::to_string(record().Int(f)));
  }
  // The record as last written or read, without reading the log again: the editor stays on its
  // user whatever another program does to the log meanwhile.
  void Redraw() {
    count_ = std::max(k_.log.CountRecords(), current_);
    DrawRecord(k_, current_, count_);
  }
  void SaveAndRedraw() {
    k_.screen.SetCursorVisible(false);
    if (!k_.log.SaveCurrentRecord(current_, record())) throw Refused{k_.log.refusal()};
    Redraw();
  }
  // Reads the record again; it must still hold the user of expected.
  void ReadSameUser(const UserRecord& expected) {
    k_.log.ReadRecord(current_, record());
    if (current_ > k_.log.CountRecords()) throw Refused{WriteRefusal::kGone};
    if (!SameUser(record(), expected)) throw Refused{WriteRefusal::kChanged};
  }
  void WriteNumbers() { ShowRecordNumbers(k_, current_, count_); }

  void Reminder();
  void EditFirstName();
  void AddFirstName();
  void CommonFields();
  void FinishNewUser();
  void TextField(int row, RecordField f, std::size_t keep, bool terminated);
  void NumberField(int row, RecordField f, std::int64_t low, std::int64_t high);

  Korva& k_;
  const bool adding_;
  RecordNumber& current_;
  RecordNumber& count_;
};

void Editor::Reminder() {
  ScreenBuffer& s = k_.screen;
  ShowMessageBox(k_, " Reminder ", 2);
  s.PrintAt(11, 23, " You may NOT change the first letter");
  s.PrintAt(12, 23, "     of this User's First Name!  ");
  s.PrintAt(13, 28, " Hit any key to Continue ");
  k_.platform.Tone(37, 1);
  SetNormalColors(k_);
  WaitForKey(k_);
  Redraw();
}

void Editor::EditFirstName() {
  std::string answer;
  char stored_first;
  for (;;) {
    ReadSameUser(UserRecord(record()));
    answer = AskText(6, field::kFirstName);
    stored_first = record().FirstName()[0];
    if (!answer.empty() || static_cast<unsigned char>(stored_first) >= 30) break;
  }
  if (!answer.empty()) {
    // The first letter stays; a record without a first name takes the typed one.
    char first = static_cast<unsigned char>(stored_first) >= 30 ? stored_first : answer[0];
    record().SetFirstName(first + answer.substr(1, 24) + kCr);
  }
  SaveAndRedraw();
}

void Editor::AddFirstName() {
  std::string answer;
  do {
    // A new user starts from 200 zero bytes, shown as the record after the last (of the log
    // that is at the name now: it may have been packed into a new file).
    record() = UserRecord();
    k_.log.FollowReplacement();
    current_ = k_.log.CountRecords() + 1;
    count_ = current_;
    DrawRecord(k_, current_, count_);
    WriteNumbers();
    k_.screen.Print(kThirtyBlanks);
    answer = Ask(6, false, 25, "");
  } while (answer.empty());
  record().SetFirstName(answer.substr(0, 25) + kCr);
  // The new user goes after the last record of the log as it is now (another program may have
  // added one since the screen was drawn), and takes the number it got.
  k_.screen.SetCursorVisible(false);
  current_ = k_.log.AppendRecord(record());
  if (current_ == 0) throw Refused{k_.log.refusal()};
  Redraw();
}

void Editor::TextField(int row, RecordField f, std::size_t keep, bool terminated) {
  if (adding_) record().SetText(f, "");
  std::string answer = AskText(row, f);
  if (!answer.empty()) {
    answer = answer.substr(0, keep);
    record().SetText(f, terminated ? answer + kCr : CrToBlank(answer));
  }
  SaveAndRedraw();
}

void Editor::NumberField(int row, RecordField f, std::int64_t low, std::int64_t high) {
  std::string answer = AskNumber(row, f);
  if (!answer.empty()) {
    double v = std::clamp(NumberValue(answer), static_cast<double>(low), static_cast<double>(high));
    record().SetInt(f, static_cast<std::int32_t>(std::nearbyint(v)));
  }
  SaveAndRedraw();
}

void Editor::CommonFields() {
  TextField(7, field::kLastName, 25, true);
  TextField(8, field::kPassword, 24, true);
  TextField(9, field::kCallingFrom, 24, false);
  ShowFieldHelp(k_);
  SetNormalColors(k_);
  NumberField(10, field::kAccessLevel, 0, 1440);
  ShowFieldHelp(k_);
  SetNormalColors(k_);
  NumberField(11, field::kSecurityLevel, 0, 999);
  constexpr std::int64_t kInt32Min = -2147483648LL, kInt32Max = 2147483647LL;
  NumberField(12, field::kDownloads, kInt32Min, kInt32Max);
  NumberField(13, field::kUploads, kInt32Min, kInt32Max);
  if (record().TimesOn() == 0) StampNeverCalledUser(record(), k_.platform.Now());
  TextField(18, field::kComments, 25, false);
}

void Editor::FinishNewUser() {
  // Seeded from the clock for each user.
  std::mt19937 random = NewUserRandom(k_.platform.MonotonicMs(), k_.platform.Now());
  korva::FinishNewUser(record(), random);
}

void Editor::Run(int& calls) {
  ++calls;
  try {
    if (adding_) {
      AddFirstName();
    } else {
      // The user on screen, as the log holds it now; no one else is edited in its place.
      ReadSameUser(k_.ShownUser);
      if (calls < 2) Reminder();
      EditFirstName();
    }
    CommonFields();
    if (adding_) FinishNewUser();
    if (!k_.log.WriteRecord(current_, record())) throw Refused{k_.log.refusal()};
  } catch (const Refused& refused) {
    // Nothing more is written and no edit is logged; the screen shows the log as it is.
    k_.log.Sync();
    ShowWriteRefused(k_, refused.why);
    count_ = std::max(k_.log.CountRecords(), current_);  // a record gone: the last one now
    ShowRecord(k_, current_, count_);
    return;
  }

  std::string first = record().FirstName();
  std::string last = record().LastName();
  WriteLogLine(k_, std::string(adding_ ? "Added New User #" : "Edited User #") +
                       NumericText(current_) + " - " + TextDefault(first) + " " +
                       TextDefault(last));
  k_.log.ReadRecord(current_, record());
  Redraw();
  WriteNumbers();
  SetColors(k_, k_.ColorScheme.HighlightForeground, k_.ColorScheme.Background);
  k_.screen.Print(adding_ ? "- Added " : "- Updated");
  SetNormalColors(k_);
  k_.platform.Tone(37, 1);
  k_.log.Sync();
}

}  // namespace

void EditRecord(Korva& k, int mode, RecordNumber& CurrentRecord, RecordNumber& RecordCount,
                int& EditorCallCount) {
  Editor(k, mode != kEditMode, CurrentRecord, RecordCount).Run(EditorCallCount);
}

}  // namespace korva
