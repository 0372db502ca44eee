#include "screen/number_forms.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace korva {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digits kept of a mantissa; the rest only move the decimal exponent.
constexpr int kMantissaDigits = 19;
// Beyond this a decimal exponent gives 0 or the largest double whatever follows.
constexpr long long kExponentLimit = 100000;

}  // namespace

double NumberValue(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  // The digits as mantissa * 10^exponent, the mantissa's leading zeros skipped.
  std::uint64_t mantissa = 0;
  int kept = 0;
  long long exponent = 0;
  auto digit = [&](char c, bool after_point) {
    if (kept < kMantissaDigits && (kept > 0 || c != '0')) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++kept;
      if (after_point) --exponent;
    } else if (kept >= kMantissaDigits && !after_point) {
      ++exponent;
    } else if (kept == 0 && after_point) {
      --exponent;  // a leading zero after the point
    }
  };
  for (; i < text.size() && IsDigit(text[i]); ++i)
    digit(text[i], false);
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i)
      digit(text[i], true);
  }
  if (i + 1 < text.size() && std::string_view("eEdD").find(text[i]) != std::string_view::npos) {
    std::size_t j = i + 1;
    const bool exponent_negative = text[j] == '-';
    if (text[j] == '-' || text[j] == '+') ++j;
    if (j < text.size() && IsDigit(text[j])) {
      long long written = 0;
      for (; j < text.size() && IsDigit(text[j]); ++j) {
        written = written * 10 + (text[j] - '0');
        if (written > kExponentLimit) written = kExponentLimit;
      }
      exponent += exponent_negative ? -written : written;
    }
  }
  if (mantissa == 0) return 0;
  if (exponent > kExponentLimit) exponent = kExponentLimit;
  if (exponent < -kExponentLimit) exponent = -kExponentLimit;
  // Dividing by an exact power of ten rounds better than multiplying by an inexact one.
  const double m = static_cast<double>(mantissa);
  const double power = std::pow(10.0, static_cast<double>(exponent < 0 ? -exponent : exponent));
  double value = exponent < 0 ? m / power : m * power;
  if (!std::isfinite(value)) value = DBL_MAX;
  if (value == 0) return 0;  // underflow, never -0
  return negative ? -value : value;
}

}  // namespace korva
