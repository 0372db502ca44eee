#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace korva {
namespace {

// Bytes that have all arrived; a wait for more finds none.
class FixedBytes : public ByteSource {
 public:
  explicit FixedBytes(std::string bytes) : bytes_(bytes.begin(), bytes.end()) {}
  int Get(int) override {
    if (bytes_.empty()) return -1;
    int b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.pop_front();
    return b;
  }
  void Unget(std::uint8_t byte) override { bytes_.push_front(static_cast<char>(byte)); }

 private:
  std::deque<char> bytes_;
};

// All keys of a byte string.
std::vector<KeyCode> DecodeAll(const std::string& bytes, bool utf8 = true,
                               const std::vector<std::pair<std::string, KeyCode>>& terminfo = {}) {
  KeyDecoder decoder(terminfo, utf8, 10);
  FixedBytes source(bytes);
  std::vector<KeyCode> keys;
  for (;;) {
    int b = source.Get(0);
    if (b < 0) break;
    source.Unget(static_cast<std::uint8_t>(b));
    KeyCode key = decoder.Next(source);
    if (key != kNoKey) keys.push_back(key);
  }
  return keys;
}

TEST(KeyDecoderTest, TerminalSequencesBecomeDosKeys) {
  struct Case {
    const char* bytes;
    KeyCode key;
  };
  const Case cases[] = {
      {"\x1b[A", kKeyUp},
      {"\x1bOA", kKeyUp},
      {"\x1b[B", kKeyDown},
      {"\x1b[C", kKeyRight},
      {"\x1b[D", kKeyLeft},
      {"\x1bOD", kKeyLeft},
      {"\x1b[5~", kKeyPgUp},
      {"\x1b[6~", kKeyPgDn},
      {"\x1b[H", kKeyHome},
      {"\x1bOH", kKeyHome},
      {"\x1b[1~", kKeyHome},
      {"\x1b[7~", kKeyHome},
      {"\x1b[F", kKeyEnd},
      {"\x1bOF", kKeyEnd},
      {"\x1b[4~", kKeyEnd},
      {"\x1b[8~", kKeyEnd},
      {"\x1b[2~", kKeyIns},
      {"\x1b[3~", kKeyDel},
      {"\x1b[Z", kKeyShiftTab},
      {"\x1bOP", Extended(59)},
      {"\x1b[[A", Extended(59)},
      {"\x1b[15~", Extended(63)},
      {"\x1b[21~", Extended(68)},
      {"\x1b[23~", kKeyF11},
      {"\x1b[24~", kKeyF12},
      {"\x1b[1;5A", kKeyUp},
      {"\x1b[5;2~", kKeyPgUp},
      {"\x7f", kKeyBackSpace},
      {"\x08", kKeyBackSpace},
      {"\r", kKeyEnter},
      {"\n", kKeyEnter},
      {"\t", kKeyTab},
      {"\x1b", kKeyEsc},
      {"a", 'a'},
      {"+", '+'},
      {"\\", '\\'},
      {"\xc3\xa9", 130},
      {"\xe2\x96\x91", 176},
      {"\x03", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), std::vector<KeyCode>{c.key})
        << "bytes " << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoderTest, BytesThatAreNoKeyAreDropped) {
  const char* cases[] = {
      "\x1b[99~",                   // unknown sequence
      "\x1b[1;2;3;4;5;6;7;8;9;10",  // runs too long, never ends
      "\xe2\x82\xac",               // the euro sign has no code page 437 code
      "\x80",                       // a stray continuation byte
      "\xc3",                       // a cut-off character
      "\x1b[",                      // a cut-off sequence
  };
  for (const char* bytes : cases) {
    EXPECT_TRUE(DecodeAll(bytes).empty()) << ::testing::PrintToString(std::string(bytes));
  }
  EXPECT_TRUE(DecodeAll(std::string(1, '\0')).empty());
}

TEST(KeyDecoderTest, KeysInARowAreTakenApart) {
  EXPECT_EQ(DecodeAll("\x1b[5~\x1b[6~x\x1b\x1b[A"),
            (std::vector<KeyCode>{kKeyPgUp, kKeyPgDn, 'x', kKeyEsc, kKeyUp}));
  EXPECT_EQ(DecodeAll("\x1bq"), (std::vector<KeyCode>{kKeyEsc, 'q'}));
}

TEST(KeyDecoderTest, TerminfoSequencesAreAdded) {
  EXPECT_EQ(DecodeAll("\x1b[192~", true, {{"\x1b[192~", kKeyPgUp}}),
            std::vector<KeyCode>{kKeyPgUp});
}

TEST(KeyDecoderTest, WithoutUtf8HighBytesAreLatin1) {
  EXPECT_EQ(DecodeAll("\xe9", false), std::vector<KeyCode>{130});
  EXPECT_TRUE(DecodeAll("\xe9", true).empty());
}

}  // namespace
}  // namespace korva
