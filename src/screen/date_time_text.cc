/*
 * Cuts fixed columns out of an already formatted date or time and rebuilds them in words; the two
 * functions share no state.
 */
#include "screen/date_time_text.h"

#include <array>
#include <cstdlib>

namespace korva {
namespace {

constexpr std::array<const char*, 12> kMonthNames = {
    "  Jan.", "  Feb.", "  Mar.", "  Apr.", "   May", "  June",
    "  July", "  Aug.", " Sept.", "  Oct.", "  Nov.", "  Dec.",
};

// The numeric value of the leading digits of text, as the system's VAL gives it.
int LeadingNumber(const std::string& text) {
  return std::atoi(text.c_str());
}

}  // namespace

std::string DateText(const std::string& date) {
  int month = LeadingNumber(date.substr(0, 2));
  // A month outside 1..12, such as the 0 that text without digits gives, takes the last name, so
  // the index stays inside the table.
  const char* name = kMonthNames[month >= 1 && month <= 12 ? month - 1 : 11];
  std::string day = date.size() >= 5 ? date.substr(3, 2) : "";
  if (!day.empty() && day[0] == '0') day = day.substr(1);
  std::string year = date.size() >= 4 ? date.substr(date.size() - 4) : date;
  return std::string(name) + " " + day + ", " + year;
}

std::string TimeText(const std::string& time) {
  int hour = LeadingNumber(time.substr(0, 2));
  const char* suffix = hour < 10 ? " am " : hour < 12 ? " am" : " pm";
  // Hour 0 shows as 12 and 13 as 1, while noon stays 12 and gets pm from the test above.
  int shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
  std::string minutes = time.size() >= 5 ? time.substr(2, 3) : "";
  return std::to_string(shown) + minutes + suffix;
}

}  // namespace korva
