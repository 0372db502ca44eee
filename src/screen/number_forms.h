// Numbers as the program writes them between other text.
#pragma once

#include <cstdint>
#include <string>

namespace korva {

// A blank (or the minus sign) and the digits: " 12". The digits are those of the magnitude, which
// for the most negative number is no int64_t.
inline std::string NumericText(std::int64_t n) {
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string text(1, n < 0 ? '-' : ' ');
  text += std::to_string(magnitude);
  return text;
}

// A blank (or the minus sign), the digits and one blank: " 7 ", "-3 ".
inline std::string NumericPrint(std::int64_t n) {
  std::string text = NumericText(n);
  text += ' ';
  return text;
}

// The value of the number a text begins with, read as far as it forms one (blanks, a sign,
// digits, a decimal point, an exponent with E or D). Always a finite number: 0 when the text
// begins with none or its digits are all zeros, whatever the exponent; the largest double, with
// the number's sign, for one beyond the range of a double.
double NumberValue(const std::string& text);

}  // namespace korva
