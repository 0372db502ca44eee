// Random keys against the whole program on the virtual platform, with the invariants of its
// files checked as it goes.
#pragma once

#include <cstdint>
#include <string>

namespace korva::testing {

struct SoakReport {
  std::int64_t keys = 0;
  std::int64_t runs = 0;    // times the program was started (Esc and fatal boxes end a run)
  std::int64_t checks = 0;  // full checks of every record's protected bytes
  std::string failure;      // empty when every invariant held
};

// True when the bytes of a record that no operation may change (log version, file stem, board
// settings, calls, and the dates and times of a user who has called) are the same in both.
bool ProtectedBytesEqual(const std::uint8_t* was, const std::uint8_t* is);

// Runs `keys` random keys from `seed` over a board of 2,000 generated users in dir.
SoakReport RunKeySoak(const std::string& dir, std::int64_t keys, std::uint32_t seed);

}  // namespace korva::testing
