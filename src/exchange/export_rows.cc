/*
 * Formats one user record as a CSV row or a JSON object, straight into a caller's buffer. The Put
 * functions write at out and return the new end, so each step continues where the last stopped;
 * none checks the room, which the caller provides as kMaxRowBytes. The Append forms wrap them with
 * a local buffer of that size.
 */
#include "exchange/export_rows.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "exchange/columns.h"
#include "exchange/csv.h"
#include "exchange/json_lines.h"
#include "records/show_record.h"

namespace korva {
namespace {

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}
char* PutNumber(char* out, std::int64_t n) {
  // Twenty characters hold the longest 64-bit value, -9223372036854775808, so the conversion
  // cannot run out of room.
  return std::to_chars(out, out + 20, n).ptr;
}

// Meant for derived columns alone: any kind other than kDeleted gets the user level text.
std::string_view DerivedText(const UserRecord& r, const Column& c) {
  if (c.kind == ColumnKind::kDeleted) return r.DeletionFlag() == -1 ? "yes" : "no";
  return UserLevelText(r);
}

// What goes before each column's value in a JSON row: a comma, the name quoted and a colon;
// copied whole, the row's room past it written over next.
struct JsonKey {
  char text[24];
  std::size_t length;
};
const std::array<JsonKey, kColumnCount>& JsonKeys() {
  static const auto keys = [] {
    std::array<JsonKey, kColumnCount> k{};
    for (std::size_t i = 0; i < k.size(); ++i) {
      const std::string key = ",\"" + std::string(Columns()[i].name) + "\":";
      // The key is the name plus four characters, so a column name may have at most 20 to fit the
      // 24 bytes of text.
      std::memcpy(k[i].text, key.data(), key.size());
      k[i].length = key.size();
    }
    return k;
  }();
  return keys;
}

}  // namespace

void AppendCsvHeader(std::string& out) {
  for (const Column& c : Columns()) {
    // Record gets no comma because it opens the line; PutCsvRow likewise writes the number before
    // its loop.
    if (c.kind != ColumnKind::kRecord) out += ',';
    out += c.name;
  }
  out += "\r\n";
}

char* PutCsvRow(char* out, RecordNumber n, const UserRecord& r) {
  out = PutNumber(out, n);
  for (const Column& c : Columns()) {
    if (c.kind == ColumnKind::kRecord) continue;
    *out++ = ',';
    if (IsText(c)) {
      out = PutCsvText(out, TextValue(r, c));
    } else if (IsDerived(c)) {
      out = Put(out, DerivedText(r, c));
    } else {
      out = PutNumber(out, r.Int(c.field));
    }
  }
  return Put(out, "\r\n");
}

char* PutJsonRow(char* out, RecordNumber n, const UserRecord& r) {
  const auto& keys = JsonKeys();
  out = Put(out, "{\"Record\":");
  out = PutNumber(out, n);
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    const Column& c = Columns()[i];
    if (c.kind == ColumnKind::kRecord) continue;
    // A fixed-size copy; out then moves by the real length, and the next value overwrites the
    // surplus.
    std::memcpy(out, keys[i].text, sizeof keys[i].text);
    out += keys[i].length;
    if (IsText(c)) {
      out = PutJsonText(out, TextValue(r, c));
    } else if (IsDerived(c)) {
      *out++ = '"';
      out = Put(out, DerivedText(r, c));
      *out++ = '"';
    } else {
      out = PutNumber(out, r.Int(c.field));
    }
  }
  return Put(out, "}\n");
}

void AppendCsvRow(std::string& out, RecordNumber n, const UserRecord& r) {
  char row[kMaxRowBytes];
  out.append(row, PutCsvRow(row, n, r));
}

void AppendJsonRow(std::string& out, RecordNumber n, const UserRecord& r) {
  char row[kMaxRowBytes];
  out.append(row, PutJsonRow(row, n, r));
}

}  // namespace korva
