/*
 * Decides what an imported cell does to a user record. JudgeCell sends a text column to JudgeText
 * and any other to JudgeNumber; both compare the cell with the record as it is before applying the
 * rules for new values, so a value already stored passes even where a rule would refuse it. A
 * changed value is written to the second record after the last check, while a refusal leaves that
 * record alone and puts its reason in why. DerivedMatches compares and stores nothing.
 */
#include "exchange/import_values.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "exchange/exchange_text.h"
#include "records/clean_file_name.h"

namespace korva {
namespace {

// from_chars stops at the first character that is no part of the number, so the end check is what
// refuses 12.5 or 7x. A number too big for 64 bits comes back as an error. Leading zeros are
// accepted, so 007 equals a stored 7.
bool ParseWhole(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.size() > 19 || text[0] == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Two digits from at, within low to high.
bool TwoDigits(std::string_view t, std::size_t at, int low, int high, int& value) {
  // The caller must have checked that t reaches at + 1, as nothing here does.
  if (t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9') return false;
  value = (t[at] - '0') * 10 + (t[at + 1] - '0');
  return value >= low && value <= high;
}

}  // namespace

bool IsDateForm(std::string_view t) {
  int month, day, century, year;
  // The length is tested first, since the fixed positions read after it need all ten characters.
  if (t.size() != 10 || t[2] != '-' || t[5] != '-') return false;
  if (!TwoDigits(t, 0, 1, 12, month) || !TwoDigits(t, 3, 1, 31, day) ||
      !TwoDigits(t, 6, 0, 99, century) || !TwoDigits(t, 8, 0, 99, year)) {
    return false;
  }
  const int full = century * 100 + year;
  const bool leap = (full % 4 == 0 && full % 100 != 0) || full % 400 == 0;
  // February has 29 days here so that leap decides on the last one: 02-29-2000 passes because 2000
  // divides by 400, 02-29-1900 fails because 1900 divides by 100 but not by 400.
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= kDays[month - 1] && (month != 2 || day <= 28 || leap);
}

bool IsTimeForm(std::string_view t) {
  int h, m, s;
  return t.size() == 8 && t[2] == ':' && t[5] == ':' && TwoDigits(t, 0, 0, 23, h) &&
         TwoDigits(t, 3, 0, 59, m) && TwoDigits(t, 6, 0, 59, s);
}

namespace {

Judgement Refuse(std::string& why, std::string text) {
  why = std::move(text);
  return Judgement::kRefused;
}

Judgement JudgeNumber(const Column& c, std::string_view text, const UserRecord& now, bool adding,
                      UserRecord& into, std::string& why) {
  std::int64_t value;
  if (!ParseWhole(text, value)) return Refuse(why, Quoted(text) + " is not a whole number");
  const std::int64_t stored = now.Int(c.field);
  // Comes before the range check, so that a row exported from a record with an out-of-range number
  // can be imported again unchanged.
  if (value == stored) return Judgement::kSame;
  if (adding && !c.asked_when_adding) {
    return Refuse(why,
                  "a new user gets " + std::to_string(stored) + " here, as the editor adds one");
  }
  if (c.kind == ColumnKind::kMark && value != 0 && value != -1) {
    return Refuse(why, std::to_string(value) + " is no mark: -1 deletes the user, 0 is live");
  }
  if (value < c.low || value > c.high) {
    return Refuse(why, std::to_string(value) + " is outside " + std::to_string(c.low) + " to " +
                           std::to_string(c.high));
  }
  // The narrowing to 32 bits loses nothing as long as the column's low and high lie within that
  // range.
  into.SetInt(c.field, static_cast<std::int32_t>(value));
  return Judgement::kChanged;
}

// True when text is the UTF-8 form of the codes.
bool IsExportedText(std::string_view text, std::span<const std::uint8_t> codes) {
  for (std::uint8_t code : codes) {
    const std::string_view form = ExchangeCharacter(code);
    // substr gives less than asked near the end of text, so a text that is too short compares
    // unequal and remove_prefix is not reached.
    if (text.substr(0, form.size()) != form) return false;
    text.remove_prefix(form.size());
  }
  return text.empty();
}

Judgement JudgeText(const Column& c, const RowCell& cell, const UserRecord& now, bool adding,
                    UserRecord& into, std::string& why) {
  const std::string_view value = CellValue(cell);
  // The JSON reader drops text from a cell it marks too long, so the refusal must come before a
  // comparison that could match on what is left.
  if (cell.too_long) return Refuse(why, "far longer than the field");
  if (IsExportedText(value, TextValue(now, c))) return Judgement::kSame;
  if (adding && !c.asked_when_adding) {
    return Refuse(why, "KORVA makes this for a new user, as the editor does; leave it empty");
  }
  std::string codes, bad;
  if (!ExchangeTextToCodes(value, codes, bad)) {
    return Refuse(why, bad + " has no code page 437 form");
  }
  for (char ch : codes) {
    // Where char is signed, code 130 would read as -126 without this cast and be taken for a
    // control code.
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || code == 127) {
      return Refuse(why, "holds " + std::string(ExchangeCharacter(code)) + ", control code " +
                             std::to_string(code) + ", which no text of the editor holds");
    }
  }
  // Counts codes, one a character, so an accented letter of two bytes in the file is 1 here.
  if (static_cast<int>(codes.size()) > c.max_length) {
    return Refuse(why, std::to_string(codes.size()) + " characters, and the field takes " +
                           std::to_string(c.max_length));
  }
  switch (c.kind) {
    case ColumnKind::kName:
      if (c.field.offset == field::kFirstName.offset) {
        if (codes.empty()) return Refuse(why, "a user needs a first name");
        // Exact codes are compared, so a change from a to A is refused as well. A stored first
        // code below 30 leaves the letter free to change.
        const auto first = static_cast<unsigned char>(now.bytes()[c.field.offset]);
        // The editor keeps the first letter of a first name.
        if (!adding && first >= 30 && static_cast<unsigned char>(codes[0]) != first) {
          return Refuse(why, "the first letter of a first name stays \"" +
                                 std::string(ExchangeCharacter(first)) + "\"");
        }
      }
      // Added after the checks above, since the control-code check would refuse the carriage
      // return and the length check would count it.
      codes += '\r';
      break;
    case ColumnKind::kStem: {
      std::string clean = codes;
      // Cleaning a copy is the test: a stem that cleaning would alter is refused, not quietly
      // corrected.
      CleanFileName(clean);
      if (codes.empty() || clean != codes) {
        return Refuse(
            why, Quoted(value) +
                     " is not a file-name stem: at most 8 characters a DOS file name may hold");
      }
      break;
    }
    case ColumnKind::kDate:
      // An empty date fails here, as an empty time does below, so a stored one cannot be cleared
      // by an import.
      if (!IsDateForm(codes)) return Refuse(why, Quoted(value) + " is not a date mm-dd-yyyy");
      break;
    case ColumnKind::kTime:
      if (!IsTimeForm(codes)) return Refuse(why, Quoted(value) + " is not a time hh:mm:ss");
      break;
    default:
      break;
  }
  into.SetText(c.field, codes);
  return Judgement::kChanged;
}

}  // namespace

// The view points into cell.text and holds until that changes.
std::string_view CellValue(const RowCell& cell) {
  std::string_view text = cell.text;
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

Judgement JudgeCell(const Column& c, const RowCell& cell, const UserRecord& now, bool adding,
                    UserRecord& into, std::string& why) {
  if (IsText(c)) return JudgeText(c, cell, now, adding, into, why);
  return JudgeNumber(c, CellValue(cell), now, adding, into, why);
}

bool DerivedMatches(const Column& c, const RowCell& cell, const UserRecord& record,
                    std::string& why) {
  const std::string_view given = CellValue(cell);
  const std::string value = DerivedValue(record, c);
  auto folded = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; };
  // The lengths must agree first, because this form of std::equal reads as many characters of
  // value as given has.
  const bool same = given.size() == value.size() &&
                    std::equal(given.begin(), given.end(), value.begin(),
                               [&](char a, char b) { return folded(a) == folded(b); });
  if (same) return true;
  why = Quoted(given) + ", but the row makes it " + Quoted(value) + " (it follows from " +
        (c.kind == ColumnKind::kDeleted ? "DeletionFlag"
                                        : "SecurityLevel, AccessLevel and DeletionFlag") +
        "): write that, leave it empty or leave the column out";
  return false;
}

}  // namespace korva
