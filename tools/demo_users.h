// Plausible generated users for demo boards, benchmarks and tests.
#pragma once

#include <cstdint>
#include <string>

#include "data/user_record.h"

namespace korva {

// User n (1-based) of a generated board: the same n and seed give the same record. Record 1 is
// the sysop and carries the log version 2. No two users share a name or a file stem (up to
// 4,569,760,000 users), whatever the seed.
UserRecord DemoUser(std::int64_t n, std::uint32_t seed);

// Writes a USER.LOG of count generated users to path; false when it cannot be written.
bool WriteDemoUserLog(const std::string& path, std::int64_t count, std::uint32_t seed);

}  // namespace korva
