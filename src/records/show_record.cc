/*
 * Draws one user's record on the screen and works out the text for the user's level. ShowRecord
 * settles the number, reads the record into k.UserRecord and hands over to DrawRecord, which draws
 * what is in memory without touching the log. That split lets a caller redraw a record it is still
 * changing. DrawRecord also leaves a copy in k.ShownUser, against which other code checks whether
 * the log has changed.
 */
#include "records/show_record.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "screen/colors.h"

namespace korva {
namespace {

// Each label is 43 characters wide, so its value starts at column 44; the order must match the
// values array in DrawRecord.
constexpr std::array<const char*, 13> kLabels = {
    "                             First Name :  ", "                              Last Name :  ",
    "                          User Password :  ", "                           Calling From :  ",
    "                           Access Level :  ", "                         Security Level :  ",
    "               Number of File Downloads :  ", "                 Number of File Uploads :  ",
    "                          Date First On :  ", "                           Date Last On :  ",
    "               Total Number of Times On :  ", "                             User Level :  ",
    "                               Comments :  ",
};
constexpr int kFirstLabelRow = 6;
// Row 6 plus index 11, the user level; a label added above it moves this row.
constexpr int kLevelRow = 17;
constexpr int kValueColumn = 44;

std::string WithoutTrailingBlanks(std::string text) {
  // For a text of blanks only, npos + 1 is 0 and everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A name field as shown: up to its carriage return, trailing blanks dropped.
std::string NameText(std::string text) {
  std::size_t cr = text.find('\r');
  if (cr != std::string::npos) text.resize(cr);
  return WithoutTrailingBlanks(std::move(text));
}

bool IsHighlighted(const std::string& level) {
  return level == "SysOp" || level == "Co-SysOp" || level == "Visiting SysOp" ||
         level == "Locked Out" || level == "Deleted";
}

}  // namespace

void ShowRecordNumbers(Korva& k, RecordNumber record, RecordNumber count) {
  char text[64];
  char* at = text;
  // Writes a minus or a blank, the digits and a blank; both numbers with the word between them
  // need at most 48 of the 64 bytes.
  auto print = [&at](RecordNumber n) {
    *at++ = n < 0 ? '-' : ' ';
    at = std::to_chars(at, at + 21, n < 0 ? -n : n).ptr;
    *at++ = ' ';
  };
  print(record);
  *at++ = 'o';
  *at++ = 'f';
  print(count);
  k.screen.Locate(4, 16);
  k.screen.PrintGlyphs(std::string_view(text, static_cast<std::size_t>(at - text)));
}

// The order of the tests decides: a deleted user with access level 0 reads Deleted, and a
// locked-out one is not judged by security level.
std::string_view UserLevelText(const UserRecord& record) {
  if (record.DeletionFlag() == -1) return "Deleted";
  if (record.AccessLevel() == 0) return "Locked Out";
  const int security = record.SecurityLevel();
  if (security >= 0 && security <= 899) return "Normal Access";
  if (security >= 900 && security <= 994) return "Ratio-Free User";
  constexpr std::string_view kTop[] = {"Visiting SysOp", "Preferred User", "Super User", "Co-SysOp",
                                       "SysOp"};
  // Level 995 picks the first name and 999 the last.
  if (security >= 995 && security <= 999) return kTop[security - 995];
  return "Deleted";
}

void ShowRecord(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount) {
  // The wrap uses the caller's count: 11 of 10 becomes 1, and 0 of 10 becomes 10.
  if (CurrentRecord > RecordCount) {
    CurrentRecord = 1;
  } else if (CurrentRecord < 1) {
    CurrentRecord = RecordCount;
  }
  // The log may have shrunk since the count was taken, or been packed into a new file: no
  // number past its end is shown.
  k.log.FollowReplacement();
  CurrentRecord = std::min(CurrentRecord, k.log.CountRecords());
  // An empty log has no last record to wrap to: it shows record 1 of 0.
  if (CurrentRecord < 1) CurrentRecord = 1;
  k.log.ReadRecord(CurrentRecord, k.UserRecord);
  RecordCount = k.log.CountRecords();
  DrawRecord(k, CurrentRecord, RecordCount);
}

void DrawRecord(Korva& k, RecordNumber number, RecordNumber count) {
  ScreenBuffer& s = k.screen;
  SetNormalColors(k);
  const UserRecord& r = k.UserRecord;
  k.ShownUser = r;
  std::string level(UserLevelText(r));

  s.SetCursorVisible(false);
  // The blanks wipe the end of longer earlier numbers and of a note written after them.
  s.PrintAt(4, 3,
            "User Record # " + std::to_string(number) + " of " + std::to_string(count) +
                std::string(15, ' '));
  s.PrintAt(5, 1, std::string(80, ' '));
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    s.PrintAt(kFirstLabelRow + static_cast<int>(i), 1,
              std::string(kLabels[i]) + std::string(37, ' '));
  }
  for (int row = 19; row <= 21; ++row) {
    s.PrintAt(row, 1, std::string(80, ' '));
  }

  const std::array<std::string, 13> values = {
      NameText(r.FirstName()),
      NameText(r.LastName()),
      NameText(r.Password()),
      WithoutTrailingBlanks(r.CallingFrom()),
      std::to_string(r.AccessLevel()),
      std::to_string(r.SecurityLevel()),
      std::to_string(r.Downloads()),
      std::to_string(r.Uploads()),
      r.DateFirstOn(),
      r.DateLastOn(),
      std::to_string(r.TimesOn()),
      level,
      r.Comments(),
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    int row = kFirstLabelRow + static_cast<int>(i);
    if (row == kLevelRow && IsHighlighted(level)) {
      SetColors(k, k.ColorScheme.HighlightForeground, k.ColorScheme.Background);
    }
    s.Locate(row, kValueColumn);
    s.PrintGlyphs(values[i]);
    // Set back after each value, so a highlighted level does not colour the comments below it.
    SetNormalColors(k);
  }
}

}  // namespace korva
