#include "data/user_record.h"

#include <algorithm>

namespace korva {

std::int32_t UserRecord::Int(RecordField f) const {
  std::uint32_t value = 0;
  for (int i = f.width - 1; i >= 0; --i)
    value = (value << 8) | bytes_[f.offset + i];
  if (f.width == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

void UserRecord::SetInt(RecordField f, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < f.width; ++i) {
    bytes_[f.offset + i] = static_cast<std::uint8_t>(bits & 0xff);
    bits >>= 8;
  }
}

std::string UserRecord::Text(RecordField f) const {
  return std::string(reinterpret_cast<const char*>(bytes_.data() + f.offset), f.width);
}

void UserRecord::SetText(RecordField f, std::string_view value) {
  std::size_t n = std::min<std::size_t>(value.size(), f.width);
  std::copy_n(value.begin(), n, bytes_.begin() + f.offset);
  std::fill(bytes_.begin() + f.offset + n, bytes_.begin() + f.offset + f.width, ' ');
}

std::string& CrToBlank(std::string& text) {
  std::size_t cr = text.find('\r');
  if (cr != std::string::npos) text[cr] = ' ';
  return text;
}

}  // namespace korva
