#include "records/go_to_record.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "records/show_record.h"
#include "screen/input_field.h"
#include "screen/message_box.h"

namespace korva {
namespace {

constexpr int kQuestionColumn = 25;
constexpr char kQuestion[] = " Go To User Number: ";
// The field ends at the box's last inside column.
constexpr int kWidestField = 58 - (kQuestionColumn + static_cast<int>(sizeof kQuestion) - 1) + 1;

int Digits(RecordNumber n) {
  int digits = 1;
  for (; n >= 10; n /= 10)
    ++digits;
  return digits;
}

}  // namespace

void GoToRecord(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount) {
  k.log.FollowReplacement();
  const RecordNumber count = std::max<RecordNumber>(k.log.CountRecords(), 1);
  ShowMessageBox(k, "", 0);
  k.screen.PrintAt(11, kQuestionColumn, kQuestion);
  // One place more than the largest number has: a field that ends when it is full would take
  // the number without Enter, and the Enter typed after it would go to the next record.
  const int width = std::min(Digits(count) + 1, kWidestField);
  bool escaped = false;
  std::string answer;
  InputField(k, true, escaped, width, kFieldFill, answer);
  if (!escaped && !answer.empty()) {
    RecordNumber wanted = count;
    const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), wanted);
    if (error != std::errc() || end != answer.data() + answer.size()) wanted = count;
    CurrentRecord = std::clamp<RecordNumber>(wanted, 1, count);
    RecordCount = count;  // a number the log has is never wrapped round
  }
  ShowRecord(k, CurrentRecord, RecordCount);
}

}  // namespace korva
