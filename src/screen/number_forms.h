// Numbers as the program writes them between other text.
#pragma once

#include <cstdint>
#include <string>

namespace korva {

// A blank (or the minus sign), the digits and one blank: " 7 ", "-3 ".
inline std::string NumericPrint(std::int64_t n) {
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

// A blank (or the minus sign) and the digits: " 12".
inline std::string NumericText(std::int64_t n) {
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n);
}

// The value of the leading number of a text (sign and digits after any blanks); 0 for none.
std::int64_t NumberValue(const std::string& text);

}  // namespace korva
