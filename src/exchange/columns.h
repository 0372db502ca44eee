// The columns of USER.LOG in the files other tools read: Record, every field of the record in
// its order and with its name, then Deleted and UserLevel, worked out from the record.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "data/user_log.h"
#include "data/user_record.h"

namespace korva {

enum class ColumnKind {
  kRecord,     // the record number
  kNumber,     // an integer field
  kMark,       // DeletionFlag
  kStem,       // UserFileStem
  kName,       // a text ended by a carriage return
  kText,       // a text filled with blanks
  kDate,       // "mm-dd-yyyy"
  kTime,       // "hh:mm:ss"
  kDeleted,    // "yes" when the mark is -1, else "no"
  kUserLevel,  // the level the record screen shows
};

struct Column {
  std::string_view name;
  ColumnKind kind;
  RecordField field;
  std::int64_t low = 0, high = 0;  // a number an import may store
  int max_length = 0;              // the longest text an import may store
  bool asked_when_adding = false;  // the editor asks it of a new user
};

inline constexpr int kColumnCount = 24;
inline constexpr int kRecordColumn = 0;

const std::array<Column, kColumnCount>& Columns();

// The index of the column of that name, or -1.
int ColumnIndex(std::string_view name);

// True for Deleted and UserLevel.
inline bool IsDerived(const Column& c) {
  return c.kind == ColumnKind::kDeleted || c.kind == ColumnKind::kUserLevel;
}
inline bool IsText(const Column& c) {
  return c.kind == ColumnKind::kStem || c.kind == ColumnKind::kName ||
         c.kind == ColumnKind::kText || c.kind == ColumnKind::kDate || c.kind == ColumnKind::kTime;
}

// A text field's value as code page 437 bytes: up to the name terminator for a name, trailing
// blanks stripped.
// Inline: an export takes eight of every record.
inline std::span<const std::uint8_t> TextValue(const UserRecord& record, const Column& c) {
  const std::uint8_t* begin = record.bytes().data() + c.field.offset;
  const std::uint8_t* end = begin + c.field.width;
  if (c.kind == ColumnKind::kName) {
    if (const void* cr = std::memchr(begin, '\r', static_cast<std::size_t>(c.field.width)))
      end = static_cast<const std::uint8_t*>(cr);
  }
  while (end > begin && end[-1] == ' ')
    --end;
  return {begin, end};
}

// The value of a derived column.
std::string DerivedValue(const UserRecord& record, const Column& c);

// A text field's value in UTF-8, as exported.
std::string ExportedText(const UserRecord& record, const Column& c);

// Appends the decimal digits of n.
void AppendNumber(std::string& out, std::int64_t n);

}  // namespace korva
