#include "screen/number_forms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace korva {
namespace {

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

double NumberValue(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  double sign = 1;
  if (text[i] == '-' || text[i] == '+') sign = text[i++] == '-' ? -1 : 1;
  double value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  if (i + 1 < text.size() && std::string_view("eEdD").find(text[i]) != std::string_view::npos) {
    std::size_t j = i + 1;
    double exponent_sign = 1;
    if (text[j] == '-' || text[j] == '+') exponent_sign = text[j++] == '-' ? -1 : 1;
    if (j < text.size() && IsDigit(text[j])) {
      int exponent = 0;
      for (; j < text.size() && IsDigit(text[j]); ++j)
        exponent = std::min(exponent * 10 + (text[j] - '0'), 400);
      value *= std::pow(10.0, exponent_sign * exponent);
    }
  }
  return sign * value;
}

}  // namespace korva
