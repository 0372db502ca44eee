// The date and the time of day in words, for the status line, the activity log and listings.
#pragma once

#include <string>

namespace korva {

// "mm-dd-yyyy" as the month's six-character name, the day without a leading zero and the
// year: "  Jan. 5, 1993".
std::string DateText(const std::string& date);

// "hh:mm:ss" in 12-hour form without seconds: "9:30 am " (a blank after am before 10:00),
// "10:15 am", "1:45 pm".
std::string TimeText(const std::string& time);

}  // namespace korva
