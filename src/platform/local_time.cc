/*
 * Formats dates and times as zero-padded text and shifts them by seconds through the C library's
 * calendar.
 */
#include "platform/local_time.h"

#include <cstdio>
#include <ctime>

namespace korva {

std::string DateString(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year);
  return text;
}

std::string TimeString(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

LocalTime AddSeconds(const LocalTime& t, std::int64_t seconds) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // The fields are read and written back as UTC, so no daylight-saving change can shift them:
  // 12-31-1999 23:59:30 plus 60 gives 01-01-2000 00:00:30.
  std::time_t base = ::timegm(&tm) + static_cast<std::time_t>(seconds);
  std::tm out{};
  ::gmtime_r(&base, &out);
  return LocalTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
                   out.tm_hour,        out.tm_min,     out.tm_sec};
}

}  // namespace korva
