// The listing as a text printer's driver takes it: code page 437 bytes as UTF-8 text, in plain
// lines. A line the DOS printer printed over (a lone CR) and a line ending in CR LF each become
// one line ending in LF.
#pragma once

#include <string>
#include <string_view>

namespace korva {

class PrinterText {
 public:
  /// The UTF-8 text of the next bytes of the listing. A CR at their end is held until the next
  /// bytes say whether an LF follows it.
  std::string Convert(std::string_view cp437);
  /// The text still held at the end of the listing.
  std::string Finish();

 private:
  bool held_cr_ = false;
};

}  // namespace korva
