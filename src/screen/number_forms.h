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

// The value of the number a text begins with, read as far as it forms one (blanks, a sign,
// digits, a decimal point, an exponent with E or D). Always a finite number: 0 when the text
// begins with none or its digits are all zeros, whatever the exponent; the largest double, with
// the number's sign, for one beyond the range of a double.
double NumberValue(const std::string& text);

}  // namespace korva
