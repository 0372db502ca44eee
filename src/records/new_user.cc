/*
 * Fills in the parts of a new user's record that no one types. FinishNewUser builds the stem from
 * the names, password and place, so those must be set before it runs.
 */
#include "records/new_user.h"

#include <cmath>
#include <string>

#include "records/clean_file_name.h"

namespace korva {

void StampNeverCalledUser(UserRecord& record, const LocalTime& now) {
  // Left at 0, the level would make UserLevelText show the user as locked out.
  if (record.AccessLevel() < 1) record.SetAccessLevel(60);
  if (record.SecurityLevel() < 1) record.SetSecurityLevel(0);
  record.SetDateFirstOn(DateString(now));
  record.SetDateLastOn(DateString(now));
  record.SetTimeFirstOn(TimeString(now));
  record.SetTimeLastOn(TimeString(now));
}

void FinishNewUser(UserRecord& r, std::mt19937& random) {
  r.SetUserSetting1(23);
  r.SetUserSetting2(-1);
  r.SetUserSetting3(8);
  r.SetUserSetting4(0);
  r.SetDownloads(0);
  r.SetUploads(0);
  // A draw of 0.5 adds 4444 and gives 5555; the number has four digits throughout.
  const int n = 1111 + static_cast<int>(std::lround(
                           std::uniform_real_distribution<double>(0.0, 1.0)(random) * 8888));
  std::string stem =
      std::string{r.FirstName()[0], r.LastName()[0], r.Password()[0], r.CallingFrom()[0]} +
      std::to_string(n);
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // A field that starts with a zero byte or a carriage return puts an X in the stem.
  CleanFileName(stem);
  r.SetUserFileStem(stem);
}

std::mt19937 NewUserRandom(std::int64_t monotonic_ms, const LocalTime& now) {
  return std::mt19937(static_cast<std::uint32_t>(monotonic_ms) ^
                      static_cast<std::uint32_t>((now.hour * 60 + now.minute) * 60 + now.second));
}

}  // namespace korva
