// Who a row of a file to import is for: the user its UserFileStem, DateFirstOn and TimeFirstOn
// name (no answer of the editor changes them), wherever the log holds that user now.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/user_log.h"
#include "exchange/import_row.h"

namespace korva {

// The three fields' bytes as a record holds them.
struct UserKey {
  std::array<std::uint8_t, 26> bytes{};
  bool operator==(const UserKey&) const = default;
};

UserKey KeyOf(const UserRecord& record);
std::uint64_t HashOf(const UserKey& key);
// The key a row gives; false when it does not give all three fields or one has no code page
// 437 form of the field's width.
bool RowKey(const Row& row, UserKey& key);
// A user for a message: the stem, as exported.
std::string StemText(const UserKey& key);
// True for the columns of the key.
bool IsKeyColumn(int column);

// Where a user is: the record, and how many records hold the user (0, 1, or 2 for several).
struct Whereabouts {
  RecordNumber record = 0;
  RecordNumber other = 0;  // a second record holding the user, when several do
  int holders = 0;
};

// Finds users in the log: at the record a row names, else at the place the last moved user
// was found (a pack moves the users after it by the same count), else by a scan of the log.
class UserFinder {
 public:
  explicit UserFinder(UserLog& log) : log_(log) {}

  /// The user of key (or, without key, of the key's hash) among records 1 to count, for a row
  /// that names record named.
  Whereabouts Find(RecordNumber named, RecordNumber count, const UserKey* key, std::uint64_t hash);

 private:
  bool Holds(RecordNumber n, RecordNumber count, const UserKey* key, std::uint64_t hash);

  UserLog& log_;
  RecordNumber shift_ = 0;
  std::vector<UserRecord> block_;
};

}  // namespace korva
