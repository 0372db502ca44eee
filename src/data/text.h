// Small text forms used throughout: blanks stripped, letters upper-cased.
#pragma once

#include <string>

namespace korva {

// The text without blanks at either end.
inline std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text with the letters a to z upper-cased (other codes stay).
inline std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace korva
