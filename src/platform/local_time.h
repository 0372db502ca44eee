// A calendar date and time of day on the local clock.
#pragma once

#include <cstdint>
#include <string>

namespace korva {

struct LocalTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};

// "mm-dd-yyyy", as the system date text.
std::string DateString(const LocalTime& t);
// "hh:mm:ss", 24-hour, as the system time text.
std::string TimeString(const LocalTime& t);
// The time a number of seconds later (or earlier), calendar arithmetic included.
LocalTime AddSeconds(const LocalTime& t, std::int64_t seconds);

}  // namespace korva
