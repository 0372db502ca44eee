/*
 * Overwrites each unsuitable character of a file-name stem where it stands, so the others keep
 * their positions.
 */
#include "records/clean_file_name.h"

#include <string_view>

namespace korva {

void CleanFileName(std::string& text) {
  constexpr std::string_view kInvalid = " *+,./:;<=>?[\\]|\"";
  for (char& c : text) {
    auto code = static_cast<unsigned char>(c);
    if (code < 33 || code > 126 || kInvalid.find(c) != std::string_view::npos) c = 'X';
  }
}

}  // namespace korva
