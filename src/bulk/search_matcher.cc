#include "bulk/search_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/text.h"
#include "screen/number_forms.h"

namespace korva {
namespace {

// Letters a to z as capitals, n bytes from in to out.
void FoldInto(char* out, const std::uint8_t* in, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned c = in[i];
    out[i] = static_cast<char>(c - (c - 'a' < 26u ? 32u : 0u));
  }
}

// A name as the user sees it: its text up to the carriage return, blanks stripped at both ends.
std::span<const std::uint8_t> NameText(const UserRecord& record, RecordField f) {
  const std::uint8_t* begin = record.bytes().data() + f.offset;
  const std::uint8_t* end = begin + f.width;
  if (const void* cr = std::memchr(begin, '\r', static_cast<std::size_t>(f.width)))
    end = static_cast<const std::uint8_t*>(cr);
  while (begin < end && *begin == ' ')
    ++begin;
  while (end > begin && end[-1] == ' ')
    --end;
  return {begin, end};
}

constexpr RecordField kNamesAndPlace[] = {field::kFirstName, field::kLastName, field::kPassword,
                                          field::kCallingFrom};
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
    folded_.resize(slot_ * static_cast<std::size_t>(65536 / UserRecord::kSize + 1));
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
    FoldInto(out, bytes + field::kComments.offset, field::kComments.width);
    out[field::kComments.width] = separator_;
    return;
  }
  char* at = out;
  for (const RecordField& f : kNamesAndPlace) {
    FoldInto(at, bytes + f.offset, static_cast<std::size_t>(f.width));
    at += f.width;
    *at++ = separator_;
  }
  if (!full_name_) return;
  const auto first = NameText(record, field::kFirstName);
  const auto last = NameText(record, field::kLastName);
  char* const end = at + kFullNameWidth + 1;
  FoldInto(at, first.data(), first.size());
  at += first.size();
  *at++ = ' ';
  FoldInto(at, last.data(), last.size());
  at += last.size();
  std::fill(at, end, separator_);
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
