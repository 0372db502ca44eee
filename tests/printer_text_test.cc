#include "platform/text/printer_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva {
namespace {

// Every way of cutting the bytes into pieces gives the same text.
std::string InPieces(std::string_view bytes, std::size_t piece) {
  PrinterText printer;
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    text += printer.Convert(bytes.substr(at, piece));
  return text + printer.Finish();
}

TEST(PrinterTextTest, PlainLinesInUtf8) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"User # 1 \r\n", "User # 1 \n"},
      // The heading: a line printed over another, and blank lines made of lone CRs.
      {"\rJan 1  KORVA\r   User Log Listing\r\r\r\r\n",
       "\nJan 1  KORVA\n   User Log Listing\n\n\n\n"},
      {"a\r\n\r\r\nb", "a\n\n\nb"},
      {"end\r", "end\n"},
      {"\n\n", "\n\n"},
      // Accented letters and line characters as letters and lines.
      {"Jos\x82 M\x81ller \xb0\xb3\xc4\xcd", "Jos\u00e9 M\u00fcller \u2591\u2502\u2500\u2550"},
      {"\x9b\xe1\xff", "\u00a2\u00df\u00a0"},
      // A new page stays one; no other control code goes out.
      {"p1\fp2", "p1\fp2"},
      {std::string("a\0b\x1b[2Jc\x7f", 9), "a b [2Jc "},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      EXPECT_EQ(InPieces(c.bytes, piece), c.text) << c.bytes << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace korva
