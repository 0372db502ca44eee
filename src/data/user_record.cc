/*
 * Moves texts between strings and the fixed-width fields of a record, and tells whether two
 * records hold the same user by comparing raw field bytes, blanks included.
 */
#include "data/user_record.h"

#include <algorithm>

namespace korva {

std::string UserRecord::Text(RecordField f) const {
  return std::string(reinterpret_cast<const char*>(bytes_.data() + f.offset), f.width);
}

void UserRecord::SetText(RecordField f, std::string_view value) {
  std::size_t n = std::min<std::size_t>(value.size(), f.width);
  std::copy_n(value.begin(), n, bytes_.begin() + f.offset);
  // A 5-letter stem gets 3 blanks in its 8 bytes, so nothing of a longer old value stays; a
  // 30-letter first name is cut to 26.
  std::fill(bytes_.begin() + f.offset + n, bytes_.begin() + f.offset + f.width, ' ');
}

bool SameUser(const UserRecord& a, const UserRecord& b) {
  for (RecordField f :
       {field::kUserFileStem, field::kFirstName, field::kLastName, field::kDateFirstOn}) {
    if (!std::equal(a.bytes().begin() + f.offset, a.bytes().begin() + f.offset + f.width,
                    b.bytes().begin() + f.offset)) {
      return false;
    }
  }
  return true;
}

std::string& CrToBlank(std::string& text) {
  std::size_t cr = text.find('\r');
  if (cr != std::string::npos) text[cr] = ' ';
  return text;
}

}  // namespace korva
