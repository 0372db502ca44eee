// What a terminal sends that is no typing: a bracketed paste, and answers to questions asked of
// it.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/term_caps.h"

namespace korva {
namespace {

// Bytes that have all arrived; a wait for more finds none.
class Arrived : public ByteSource {
 public:
  explicit Arrived(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  int Get(int) override {
    if (bytes_.empty()) return -1;
    // Read as unsigned: where char is signed, the byte 0xff would otherwise come back as -1, the
    // sign that nothing is left.
    const int b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.pop_front();
    return b;
  }
  void Unget(std::uint8_t byte) override { bytes_.push_front(static_cast<char>(byte)); }
  bool Empty() const { return bytes_.empty(); }

 private:
  std::deque<char> bytes_;
};

// The keys, a paste written as "[paste:TEXT]".
std::vector<std::string> Decode(KeyDecoder& decoder, const std::string& bytes) {
  Arrived source(bytes);
  std::vector<std::string> keys;
  // The end of the bytes stops the loop, not kNoKey, since a sequence that gives no key may have
  // keys after it: an end mark followed by q must still give q.
  while (!source.Empty()) {
    const KeyCode key = decoder.Next(source);
    if (key == kKeyPaste) {
      keys.push_back("[paste:" + decoder.TakePaste() + "]");
    } else if (key != kNoKey) {
      // Larger codes are written as a decimal number in brackets, so a cursor key can't pass for a
      // letter.
      keys.push_back(key < 0x100 ? std::string(1, static_cast<char>(key))
                                 : "[" + std::to_string(key) + "]");
    }
  }
  return keys;
}

using Keys = std::vector<std::string>;

TEST(PastedKeysTest, ABracketedPasteIsOneKeyWithItsText) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
    Keys keys;
  };
  // The expected text is in code page 437: an e-acute arrives as c3 a9 in UTF-8 or e9 in Latin-1
  // and is 82 hex after both. The euro sign has no place there, so only the space before it and
  // the mark after it remain. CR LF and escape sequences stay byte for byte.
  const Case cases[] = {
      {"typing around a paste",
       "a\x1b[200~Hello, world\x1b[201~b",
       true,
       {"a", "[paste:Hello, world]", "b"}},
      {"keys inside a paste are text",
       "\x1b[200~\x1b[A+\r\nD\x1b[201~",
       true,
       {"[paste:\x1b[A+\r\nD]"}},
      {"UTF-8 in code page 437, what it lacks left out",
       "\x1b[200~caf\xc3\xa9 \xe2\x82\xac!\x1b[201~",
       true,
       {"[paste:caf\x82 !]"}},
      {"Latin-1 without UTF-8", "\x1b[200~\xe9t\xe9\x1b[201~", false, {"[paste:\x82t\x82]"}},
      {"an empty paste", "\x1b[200~\x1b[201~x", true, {"[paste:]", "x"}},
      {"a paste whose end never comes", "\x1b[200~abc", true, {"[paste:abc]"}},
      {"an end without a start is no key", "\x1b[201~q", true, {"q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new decoder for each case, so a paste left without its end can't swallow the next case's
    // bytes.
    KeyDecoder decoder({}, c.utf8, 10);
    EXPECT_EQ(Decode(decoder, c.bytes), c.keys);
  }
}

TEST(PastedKeysTest, AHugePasteIsCutAndTheKeysAfterItStayKeys) {
  KeyDecoder decoder({}, true, 10);
  // Nine tenths of this is over the limit. It must still be read up to the end mark, or the
  // leftover letters would come out as keys.
  const std::string huge(KeyDecoder::kMaxPaste * 10, 'z');
  const Keys keys = Decode(decoder, "\x1b[200~" + huge + "\x1b[201~\x1b[B");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], "[paste:" + std::string(KeyDecoder::kMaxPaste, 'z') + "]");
  EXPECT_EQ(keys[1], "[" + std::to_string(kKeyDown) + "]");
}

TEST(PastedKeysTest, AnAnswerExpectedFromTheTerminalIsNoKey) {
  struct Case {
    const char* name;
    bool expected;
    std::string bytes;
    Keys keys;
    std::string report;
  };
  const Case cases[] = {
      {"a cursor style, ended by ESC \\", true, "\x1bP1$r5 q\x1b\\x", {"x"}, "1$r5 q"},
      {"ended by BEL", true, "\x1bP1$r2 q\x07x", {"x"}, "1$r2 q"},
      {"a style the terminal does not know", true, "\x1bP0$r\x1b\\", {}, "0$r"},
      // Nothing asked: ESC P is Alt+P, as before.
      {"not asked", false, "\x1bPx", {"[" + std::to_string(Extended(25)) + "]", "x"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder({}, true, 10);
    // Has to come before the bytes: it makes ESC P open an answer. The report is then what lies
    // between ESC P and the ending, and the x after it is a key again.
    if (c.expected) decoder.ExpectReport();
    EXPECT_EQ(Decode(decoder, c.bytes), c.keys);
    EXPECT_EQ(decoder.Report(), c.report);
  }
  // Once answered, ESC P is Alt+P again.
  KeyDecoder decoder({}, true, 10);
  decoder.ExpectReport();
  // Both ESC P are in one input: the first opens the expected answer, the second comes after its
  // end, so one ExpectReport covers one answer only.
  EXPECT_EQ(Decode(decoder, "\x1bP1$r1 q\x1b\\\x1bP"),
            (Keys{"[" + std::to_string(Extended(25)) + "]"}));
}

TEST(PastedKeysTest, TheCursorShapeTheTerminalNamesIsGivenBack) {
  struct Case {
    std::string reply;
    std::string shape;
  };
  // Here 0, 2, 5 and a missing number give a shape; 9, 12, a control sequence in the number's
  // place and another ending give an empty string.
  const Case cases[] = {
      {"1$r5 q", "\x1b[5 q"},
      {"1$r2 q", "\x1b[2 q"},
      {"1$r0 q", "\x1b[0 q"},
      {"1$r q", "\x1b[0 q"},  // no number: the default
      {"0$r", ""},            // the terminal does not know the question
      {"1$r9 q", ""},
      {"1$r12 q", ""},
      {"1$r\x1b[2J q", ""},
      {"1$r\"p", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reply));
    EXPECT_EQ(CursorShapeFromReply(c.reply), c.shape);
  }
  TermCaps caps = AnsiTermCaps(8);
  const std::string before = caps.leave;
  UseCursorShape(caps, "\x1b[5 q");
  EXPECT_EQ(caps.normal_cursor, "\x1b[5 q");
  EXPECT_EQ(caps.leave.find("\x1b[0 q"), std::string::npos);
  std::string expected = before;
  // Five is the length of ESC [ 0 space q, so just the shape is swapped and the rest of the leave
  // string has to stay as it was.
  expected.replace(before.find("\x1b[0 q"), 5, "\x1b[5 q");
  EXPECT_EQ(caps.leave, expected);
  // Without DECSCUSR nothing changes.
  TermCaps other = AnsiTermCaps(8);
  other.decscusr = false;
  UseCursorShape(other, "\x1b[5 q");
  EXPECT_EQ(other.leave, before);
}

TEST(PastedKeysTest, BracketedPasteWhereTheTerminalHasIt) {
  struct Case {
    const char* term;
    std::string be, bd;
    bool xt;
    bool paste;
  };
  // The first four rows have neither strings nor XT, so the name alone turns paste on; foot brings
  // its own strings, and the last three have nothing that does.
  const Case cases[] = {
      {"xterm-256color", "", "", false, true},
      {"tmux-256color", "", "", false, true},
      {"screen.xterm-256color", "", "", false, true},
      {"rxvt-unicode-256color", "", "", false, true},
      {"alacritty", "", "", true, true},  // XT says it is xterm-like
      {"foot", "\x1b[?2004h", "\x1b[?2004l", false, true},
      {"vt220", "", "", false, false},
      {"linux", "", "", false, false},
      {"ansi", "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const auto [on, off] = BracketedPaste(c.term, c.be, c.bd, c.xt);
    EXPECT_EQ(on, c.paste ? "\x1b[?2004h" : "");
    EXPECT_EQ(off, c.paste ? "\x1b[?2004l" : "");
  }
}

}  // namespace
}  // namespace korva
