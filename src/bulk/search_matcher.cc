#include "bulk/search_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "data/text.h"
#include "screen/number_forms.h"

namespace korva {
namespace {

// Field f of a record's bytes with letters a to z as capitals, at out.
template <RecordField f>
void FoldField(char* out, const std::uint8_t* bytes) {
  // In bytes throughout, so that the loop runs 16 letters at a time.
  for (int i = 0; i < f.width; ++i) {
    const std::uint8_t c = bytes[f.offset + i];
    const std::uint8_t lower = static_cast<std::uint8_t>(c - 'a') < 26 ? 32 : 0;
    out[i] = static_cast<char>(static_cast<std::uint8_t>(c - lower));
  }
}

// Where a name lies in its 26 bytes as the user sees it: up to its carriage return, without the
// blanks at either end.
std::pair<int, int> NameText(const std::uint8_t* name) {
  const void* cr = std::memchr(name, '\r', 26);
  int end = cr == nullptr ? 26 : static_cast<int>(static_cast<const std::uint8_t*>(cr) - name);
  int begin = 0;
  while (begin < end && name[begin] == ' ')
    ++begin;
  while (end > begin && name[end - 1] == ' ')
    --end;
  return {begin, end};
}

// The first and last name joined by one blank, at most.
constexpr std::size_t kFullNameWidth = field::kFirstName.width + 1 + field::kLastName.width;

bool NumberMatches(std::int32_t value, const std::string& text, double text_value,
                   bool with_blank) {
  if (text_value != value) return false;
  std::string digits = NumericText(value);
  if (!with_blank && digits[0] == ' ') digits.erase(0, 1);
  return digits.find(text) != std::string::npos;
}

}  // namespace

RecordMatcher::RecordMatcher(char choice, const std::string& text)
    : choice_(choice), text_(choice == 'A' || choice == 'E' ? UpperCased(text) : text) {
  if (choice == 'A' || choice == 'E') {
    // Each field is followed by a byte the text does not hold, so no find runs across two.
    while (text_.find(separator_) != std::string::npos)
      ++separator_;
    if (choice == 'A') {
      full_name_ = text_.find(' ') != std::string::npos;
      slot_ = 4 + 26 * 3 + 25 + (full_name_ ? kFullNameWidth + 1 : 0);
    } else {
      slot_ = field::kComments.width + 1;
    }
    return;
  }
  if (choice < 'B' || choice > 'D') return;
  number_ = choice == 'B'   ? field::kAccessLevel
            : choice == 'C' ? field::kSecurityLevel
                            : field::kTimesOn;
  // At most one value matches: the text's number, when its digits are the text.
  const double value = NumberValue(text);
  if (std::abs(value) < 2147483648.0 && value == std::trunc(value)) {
    number_value_ = static_cast<std::int32_t>(value);
    any_number_ = NumberMatches(number_value_, text, value, choice != 'B');
  }
}

void RecordMatcher::Fold(const UserRecord& record, char* out) const {
  const std::uint8_t* bytes = record.bytes().data();
  if (choice_ == 'E') {
    FoldField<field::kComments>(out, bytes);
    out[field::kComments.width] = separator_;
    return;
  }
  // Each field followed by the separator: the first name at 0, the last name at 27, the
  // password at 54 and the place at 81.
  FoldField<field::kFirstName>(out, bytes);
  out[26] = separator_;
  FoldField<field::kLastName>(out + 27, bytes);
  out[53] = separator_;
  FoldField<field::kPassword>(out + 54, bytes);
  out[80] = separator_;
  FoldField<field::kCallingFrom>(out + 81, bytes);
  out[106] = separator_;
  if (!full_name_) return;
  // The names joined, copied from their folded fields: the first name from its first letter on,
  // a blank at its end, then the last name and the separator. What the fixed-width copies leave
  // past that separator is part of the fields laid out before, so a find there finds a field of
  // the same record.
  char* const joined = out + 107;
  std::memset(joined, separator_, kFullNameWidth + 1);
  const auto [first_begin, first_end] = NameText(bytes + field::kFirstName.offset);
  const auto [last_begin, last_end] = NameText(bytes + field::kLastName.offset);
  std::memcpy(joined, out + first_begin, 26);
  const int blank = first_end - first_begin;
  joined[blank] = ' ';
  std::memcpy(joined + blank + 1, out + 27 + last_begin, 26);
  joined[blank + 1 + last_end - last_begin] = separator_;
}

std::ptrdiff_t RecordMatcher::Find(std::span<const UserRecord> records, bool backward) {
  if (records.empty()) return -1;
  if (choice_ == 'A' || choice_ == 'E') return FindText(records, backward);
  return FindNumber(records, backward);
}

std::ptrdiff_t RecordMatcher::FindText(std::span<const UserRecord> records, bool backward) {
  const std::size_t n = records.size();
  if (folded_.size() < n * slot_) folded_.resize(n * slot_);
  // Laid out in the order of the scan, so the first find is the record wanted.
  for (std::size_t i = 0; i < n; ++i)
    Fold(records[backward ? n - 1 - i : i], folded_.data() + i * slot_);
  const void* hit = ::memmem(folded_.data(), n * slot_, text_.data(), text_.size());
  if (hit == nullptr) return -1;
  const auto i = static_cast<std::size_t>(static_cast<const char*>(hit) - folded_.data()) / slot_;
  return static_cast<std::ptrdiff_t>(backward ? n - 1 - i : i);
}

std::ptrdiff_t RecordMatcher::FindNumber(std::span<const UserRecord> records, bool backward) const {
  if (!any_number_) return -1;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(records.size());
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    const std::ptrdiff_t i = backward ? n - 1 - k : k;
    if (records[static_cast<std::size_t>(i)].Int(number_) == number_value_) return i;
  }
  return -1;
}

bool RecordMatches(const UserRecord& record, char choice, const std::string& text) {
  return RecordMatcher(choice, text).Matches(record);
}

}  // namespace korva
