/*
 * Works out which user a row is for and finds the record that holds that user. KeyOf builds the
 * key from a record and RowKey from a row's cells, with the same fields in the same order, so that
 * the two can be compared byte by byte; HashOf serves where only a number is kept. UserFinder
 * tries the likely records first, then scans the log in blocks, and remembers how far a user had
 * moved for later calls.
 */
#include "exchange/import_user.h"

#include <algorithm>
#include <cstring>

#include "exchange/columns.h"
#include "exchange/exchange_text.h"
#include "exchange/import_values.h"

namespace korva {
namespace {

// KeyOf and RowKey both follow this order, and the names below must keep to it. The widths
// together may not exceed the 26 bytes of UserKey.
constexpr RecordField kKeyFields[] = {field::kUserFileStem, field::kDateFirstOn,
                                      field::kTimeFirstOn};
constexpr const char* kKeyColumns[] = {"UserFileStem", "DateFirstOn", "TimeFirstOn"};

bool Matches(const UserRecord& r, const UserKey* key, std::uint64_t hash) {
  const UserKey k = KeyOf(r);
  return key != nullptr ? k == *key : HashOf(k) == hash;
}

}  // namespace

UserKey KeyOf(const UserRecord& record) {
  UserKey key;
  std::size_t at = 0;
  for (RecordField f : kKeyFields) {
    std::copy_n(record.bytes().begin() + f.offset, f.width, key.bytes.begin() + at);
    at += static_cast<std::size_t>(f.width);
  }
  return key;
}

std::uint64_t HashOf(const UserKey& key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : key.bytes)
    hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

bool IsKeyColumn(int column) {
  const std::string_view name = Columns()[static_cast<std::size_t>(column)].name;
  return std::any_of(std::begin(kKeyColumns), std::end(kKeyColumns),
                     [&](const char* c) { return name == c; });
}

bool RowKey(const Row& row, UserKey& key) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kKeyFields); ++i) {
    const RowCell& cell = row.cells[static_cast<std::size_t>(ColumnIndex(kKeyColumns[i]))];
    if (!cell.given || cell.too_long) return false;
    std::string codes, bad;
    if (!ExchangeTextToCodes(CellValue(cell), codes, bad)) return false;
    const auto width = static_cast<std::size_t>(kKeyFields[i].width);
    if (codes.size() > width) return false;
    // The key covers the full width of the field, so a shorter value is filled up with blanks
    // before it is compared.
    codes.resize(width, ' ');
    std::memcpy(key.bytes.data() + at, codes.data(), width);
    at += width;
  }
  return true;
}

std::string StemText(const UserKey& key) {
  std::size_t end = static_cast<std::size_t>(field::kUserFileStem.width);
  while (end > 0 && key.bytes[end - 1] == ' ')
    --end;
  std::string text;
  AppendExchangeText(text, std::span(key.bytes.data(), end));
  return text;
}

bool UserFinder::Holds(RecordNumber n, RecordNumber count, const UserKey* key, std::uint64_t hash) {
  if (n < 1 || n > count) return false;
  UserRecord r;
  if (log_.file().ReadAt((n - 1) * UserRecord::kSize, r.bytes(), "read of a record") <
      UserRecord::kSize) {
    return false;
  }
  return Matches(r, key, hash);
}

Whereabouts UserFinder::Find(RecordNumber named, RecordNumber count, const UserKey* key,
                             std::uint64_t hash) {
  // The log may have become shorter since the caller counted.
  count = std::min(count, log_.CountRecords());
  // The named record is taken at once, without looking for a second holder.
  if (Holds(named, count, key, hash)) return {named, 0, 1};
  // (named can be any number a file gives: the sum is made only when it lands in the log.)
  if (shift_ != 0 && named <= count - shift_ && Holds(named + shift_, count, key, hash)) {
    return {named + shift_, 0, 1};
  }
  Whereabouts found;
  constexpr RecordNumber kBlock = 65536 / UserRecord::kSize;
  block_.resize(kBlock);
  for (RecordNumber first = 1; first <= count; first += kBlock) {
    const RecordNumber want = std::min(kBlock, count - first + 1);
    const std::size_t got =
        log_.file().ReadAt((first - 1) * UserRecord::kSize,
                           std::span(block_.data()->bytes().data(),
                                     static_cast<std::size_t>(want) * UserRecord::kSize),
                           "read of a block of records");
    const RecordNumber whole = static_cast<RecordNumber>(got / UserRecord::kSize);
    for (RecordNumber i = 0; i < whole; ++i) {
      if (!Matches(block_[static_cast<std::size_t>(i)], key, hash)) continue;
      if (found.holders == 0) {
        found.record = first + i;
      } else if (found.holders == 1) {
        found.other = first + i;
      }
      // Stays at 2 for three holders or more; record and other keep the first two.
      found.holders = std::min(found.holders + 1, 2);
    }
    // Fewer whole records than asked for means that the log ends here.
    if (whole < want) break;
  }
  // Only a single holder tells how far the users have moved; with several, the earlier shift_
  // stays.
  if (found.holders == 1 && named <= 2 * count) shift_ = found.record - named;
  return found;
}

}  // namespace korva
