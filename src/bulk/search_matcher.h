// What the search looks for in a record, tested on a whole block of records at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/user_record.h"

namespace korva {

// Whether a record matches the search text for a choice: "A" the names, password and place,
// "E" the comments (case-folded, anywhere in the whole stored bytes of one field; for "A" a text
// with a blank in it also in the first and last name joined by one blank); "B" the access level,
// "C" the security level, "D" the number of calls (the text is exactly the value's digits).
bool RecordMatches(const UserRecord& record, char choice, const std::string& text);

// The same test, with the text prepared once for a whole scan.
class RecordMatcher {
 public:
  RecordMatcher(char choice, const std::string& text);

  bool Matches(const UserRecord& record) { return Find(std::span(&record, 1), false) == 0; }
  /// The index in records of the first that matches (the last, when backward), or -1.
  std::ptrdiff_t Find(std::span<const UserRecord> records, bool backward);

 private:
  std::ptrdiff_t FindText(std::span<const UserRecord> records, bool backward);
  std::ptrdiff_t FindNumber(std::span<const UserRecord> records, bool backward) const;
  // Lays out one record's searched texts, folded, at out (slot_ bytes).
  void Fold(const UserRecord& record, char* out) const;

  char choice_;
  std::string text_;        // upper-cased for A and E
  bool full_name_ = false;  // A with a blank in the text: the joined name is searched too
  char separator_ = 0;      // a byte the text does not hold, between the fields laid out
  std::size_t slot_ = 0;    // bytes a record takes laid out
  RecordField number_{};    // B, C and D: the field, and whether any value matches
  bool any_number_ = false;
  std::int32_t number_value_ = 0;
  std::vector<char> folded_;  // the block's texts laid out, one slot a record
};

}  // namespace korva
