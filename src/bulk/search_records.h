// Searching forward or backward from the record on screen for a text in a group of fields.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

// Whether a record matches the search text for a choice: "A" the names, password and place,
// "E" the comments (case-folded, anywhere in the whole stored bytes); "B" the access level,
// "C" the security level, "D" the number of calls (the text is exactly the value's digits).
bool RecordMatches(const UserRecord& record, char choice, const std::string& text);

// The same test, with the text prepared once for a whole scan.
class RecordMatcher {
 public:
  RecordMatcher(char choice, const std::string& text);
  bool operator()(const UserRecord& record) const;

 private:
  char choice_;
  std::string text_;  // upper-cased for A and E
  double value_ = 0;  // the text's number for B, C and D
};

// The search of the arrow keys: key is the Left arrow for backward, otherwise forward. The
// match, if any, becomes CurrentRecord; otherwise the starting record is shown again.
void SearchRecords(Korva& k, KeyCode key, RecordNumber& RecordCount, RecordNumber& CurrentRecord);

}  // namespace korva
