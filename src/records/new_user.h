// What a user added to the log gets besides the answers: the stamp of a user who has never
// called, the board's settings and a file-name stem.
#pragma once

#include <random>

#include "data/user_record.h"
#include "platform/local_time.h"

namespace korva {

// A user who has never called (TimesOn 0): an access level below 1 becomes 60, a security level
// below 1 becomes 0, and both dates and times become now.
void StampNeverCalledUser(UserRecord& record, const LocalTime& now);

// The settings 23, -1, 8 and 0, no downloads or uploads, and a stem of the four initials and a
// number from 1111 to 9999 drawn from random, upper-cased and made safe for a file name.
void FinishNewUser(UserRecord& record, std::mt19937& random);

// A generator seeded from the clock, for FinishNewUser.
std::mt19937 NewUserRandom(std::int64_t monotonic_ms, const LocalTime& now);

}  // namespace korva
