#include "platform/terminal/terminal_padding.h"

#include <algorithm>
#include <cctype>

namespace korva {
namespace {

// Bits a character takes on the line (start, eight data bits), as terminfo counts them.
constexpr long kBitsPerChar = 9;

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string ExpandPadding(std::string_view cap, const PaddingRule& rule) {
  std::string out;
  out.reserve(cap.size());
  long padded = 0;
  std::size_t i = 0;
  while (i < cap.size()) {
    if (cap[i] != '$' || i + 1 >= cap.size() || cap[i + 1] != '<') {
      out += cap[i++];
      continue;
    }
    // "$<" tenths of milliseconds as "ms[.t]", then '*' and '/' in any order, then '>'.
    std::size_t j = i + 2;
    long tenths = 0;
    bool digits = false;
    while (j < cap.size() && IsDigit(cap[j])) {
      tenths = tenths * 10 + (cap[j++] - '0');
      if (tenths > 1000000) tenths = 1000000;
      digits = true;
    }
    tenths *= 10;
    if (j < cap.size() && cap[j] == '.') {
      ++j;
      if (j < cap.size() && IsDigit(cap[j])) {
        tenths += cap[j++] - '0';
        digits = true;
      }
      while (j < cap.size() && IsDigit(cap[j]))
        ++j;
    }
    bool mandatory = false;
    while (j < cap.size() && (cap[j] == '*' || cap[j] == '/')) {
      mandatory |= cap[j] == '/';
      ++j;
    }
    if (!digits || j >= cap.size() || cap[j] != '>') {
      out += cap[i++];  // not a delay: plain text
      continue;
    }
    i = j + 1;
    if (rule.fill < 0 || rule.baud <= 0 || !(mandatory || rule.always)) continue;
    long count = std::min(tenths * rule.baud / (kBitsPerChar * 10000), kMaxPadding - padded);
    out.append(static_cast<std::size_t>(count), static_cast<char>(rule.fill));
    padded += count;
  }
  return out;
}

}  // namespace korva
