// The activity log: a line for every run and every change, in Node.Log or on the printer.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

inline constexpr char kActivityLogName[] = "Node.Log";
inline constexpr int kActivityLineSize = 80;

// Appends the text as one 80-byte record of Node.Log (blank-filled or cut, no line end; a
// partial last record is overwritten), or under LptLogMode prints it on LPT1 with a line end.
void WriteLogLine(Korva& k, const std::string& text);

// The activity lines of one long operation (an import of many users): each line appended as
// WriteLogLine appends it, with Node.Log kept open and synced once, when the operation ends.
// Under LptLogMode each line goes to the printer as WriteLogLine sends it.
class ActivityLines {
 public:
  explicit ActivityLines(Korva& k) : k_(k) {}
  void Write(const std::string& text);
  /// Makes the lines written durable.
  void Finish();

 private:
  Korva& k_;
  File log_;
};

}  // namespace korva
