#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/terminal/term_caps.h"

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
  EXPECT_EQ(DecodeAll("\x1b[5~\x1b[6~x\x1b\x1bx\x1b"),
            (std::vector<KeyCode>{kKeyPgUp, kKeyPgDn, 'x', kKeyEsc, Extended(45), kKeyEsc}));
  EXPECT_EQ(DecodeAll("\x1bOq\x1bOk\x1bOM"), (std::vector<KeyCode>{'1', '+', kKeyEnter}));
  EXPECT_EQ(DecodeAll("\x1bq1"), (std::vector<KeyCode>{Extended(16), '1'}));
}

TEST(KeyDecoderTest, TheKeypadInApplicationModeTypesWhatItsKeysSay) {
  struct Case {
    const char* bytes;
    KeyCode key;
  };
  const Case cases[] = {
      {"\x1bOp", '0'},       {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'}, {"\x1bOt", '4'},
      {"\x1bOu", '5'},       {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'}, {"\x1bOy", '9'},
      {"\x1bOn", '.'},       {"\x1bOk", '+'}, {"\x1bOm", '-'}, {"\x1bOj", '*'}, {"\x1bOo", '/'},
      {"\x1bOM", kKeyEnter}, {"\x1bOl", '+'},  // the DEC keypad's comma, in the place of +
  };
  // vt100's terminfo names keypad keys as function keys (kf0, kf5 to kf10); the keys still type
  // what they are labelled.
  for (const char* term : {"xterm-256color", "vt100", "screen"}) {
    const std::vector<std::pair<std::string, KeyCode>> terminfo =
        LoadTermCaps(term, false, true).keys;
    for (const Case& c : cases) {
      EXPECT_EQ(DecodeAll(c.bytes, true, terminfo), std::vector<KeyCode>{c.key})
          << term << ", bytes " << ::testing::PrintToString(std::string(c.bytes));
    }
  }
}

TEST(KeyDecoderTest, TheRxvtKeypadInApplicationModeGivesTheKeysTheXtermKeypadDoes) {
  // urxvt's application codes with NumLock off, beside what xterm sends for the same key.
  struct Case {
    const char* rxvt;
    const char* xterm;
    KeyCode key;
  };
  const Case cases[] = {
      {"\x1bOw", "\x1bOH", kKeyHome},  {"\x1bOx", "\x1bOA", kKeyUp},
      {"\x1bOy", "\x1b[5~", kKeyPgUp}, {"\x1bOt", "\x1bOD", kKeyLeft},
      {"\x1bOv", "\x1bOC", kKeyRight}, {"\x1bOq", "\x1bOF", kKeyEnd},
      {"\x1bOr", "\x1bOB", kKeyDown},  {"\x1bOs", "\x1b[6~", kKeyPgDn},
      {"\x1bOp", "\x1b[2~", kKeyIns},  {"\x1bOn", "\x1b[3~", kKeyDel},
      {"\x1bOM", "\x1bOM", kKeyEnter}, {"\x1bOk", "\x1bOk", '+'},
      {"\x1bOm", "\x1bOm", '-'},       {"\x1bOj", "\x1bOj", '*'},
      {"\x1bOo", "\x1bOo", '/'},       {"\x1bOu", "\x1bOE", kNoKey},  // the keypad's 5
  };
  const TermCaps rxvt = LoadTermCaps("rxvt-unicode-256color", false, true);
  ASSERT_TRUE(rxvt.rxvt_keypad);
  EXPECT_FALSE(LoadTermCaps("xterm-256color", false, true).rxvt_keypad);
  EXPECT_FALSE(LoadTermCaps("vt220", false, true).rxvt_keypad);
  const TermCaps xterm = LoadTermCaps("xterm-256color", false, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.rxvt)));
    KeyDecoder decoder(rxvt.keys, true, 10, rxvt.rxvt_keypad);
    FixedBytes source(c.rxvt);
    const KeyCode key = decoder.Next(source);
    EXPECT_EQ(key, c.key);
    const std::vector<KeyCode> from_xterm = DecodeAll(c.xterm, true, xterm.keys);
    EXPECT_EQ(from_xterm, c.key == kNoKey ? std::vector<KeyCode>{} : std::vector<KeyCode>{c.key});
  }
}

// Bytes that arrive at given times; a wait for the next byte lets the clock run.
class TimedBytes : public ByteSource {
 public:
  void At(int ms, const std::string& bytes) {
    for (char c : bytes)
      bytes_.push_back({ms, static_cast<std::uint8_t>(c)});
  }
  int Get(int timeout_ms) override {
    if (bytes_.empty() || bytes_.front().ms > now_ + timeout_ms) {
      now_ += timeout_ms;
      return -1;
    }
    now_ = std::max(now_, bytes_.front().ms);
    int b = bytes_.front().byte;
    bytes_.pop_front();
    return b;
  }
  void Unget(std::uint8_t byte) override { bytes_.push_front({now_, byte}); }
  // All keys, each read as the terminal's key wait reads it: when its first byte has come.
  std::vector<KeyCode> Keys(KeyDecoder& decoder) {
    std::vector<KeyCode> keys;
    while (!bytes_.empty()) {
      now_ = std::max(now_, bytes_.front().ms);
      KeyCode key = decoder.Next(*this);
      if (key != kNoKey) keys.push_back(key);
    }
    return keys;
  }

 private:
  struct Byte {
    int ms;
    std::uint8_t byte;
  };
  std::deque<Byte> bytes_;
  int now_ = 0;
};

TEST(KeyDecoderTest, EscAndAByteWithinTheDelayAreAltAndThatKey) {
  struct Case {
    const char* second;  // sent right after the ESC
    KeyCode key;         // DOS's extended key for Alt and that key
  };
  const Case cases[] = {
      {"x", Extended(45)},  {"X", Extended(45)},  {"b", Extended(48)},  {"q", Extended(16)},
      {"p", Extended(25)},  {"a", Extended(30)},  {"l", Extended(38)},  {"z", Extended(44)},
      {"m", Extended(50)},  {"1", Extended(120)}, {"9", Extended(128)}, {"0", Extended(129)},
      {"!", Extended(120)}, {"-", Extended(130)}, {"=", Extended(131)}, {"/", Extended(53)},
      {"\r", Extended(28)},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder({}, true, 50);
    TimedBytes source;
    source.At(0, "\x1b");
    source.At(5, c.second);
    EXPECT_EQ(source.Keys(decoder), std::vector<KeyCode>{c.key})
        << "Alt+" << ::testing::PrintToString(std::string(c.second));
  }
  // Keys DOS has no Alt form of are no key at all; none are two keys.
  for (const char* second : {" ", "\t", "\x7f", "\x03", "\xc3\xa9"}) {
    KeyDecoder decoder({}, true, 50);
    TimedBytes source;
    source.At(0, "\x1b");
    source.At(5, second);
    EXPECT_TRUE(source.Keys(decoder).empty()) << ::testing::PrintToString(std::string(second));
  }
}

TEST(KeyDecoderTest, AltKeysAreNoneThatTheProgramActsOn) {
  // The extended keys that a key table or an input field knows.
  const std::vector<KeyCode> known = {kKeyShiftTab, Extended(42), Extended(56), Extended(57),
                                      kKeyF1,       kKeyF11,      kKeyF12};
  for (int byte = 1; byte < 128; ++byte) {
    if (byte == 0x1b || byte == '[' || byte == 'O') continue;  // these start sequences
    std::vector<KeyCode> keys = DecodeAll(std::string{'\x1b', static_cast<char>(byte)});
    ASSERT_LE(keys.size(), 1u) << "byte " << byte;
    if (keys.empty()) continue;
    const KeyCode key = keys[0];
    EXPECT_TRUE(IsExtended(key)) << "byte " << byte;
    EXPECT_FALSE(key >= kKeyHome && key <= kKeyDel) << "byte " << byte;
    EXPECT_FALSE(key >= kKeyF1 && key <= Extended(68)) << "byte " << byte;
    EXPECT_EQ(std::count(known.begin(), known.end(), key), 0) << "byte " << byte;
  }
}

TEST(KeyDecoderTest, CtrlWithAKeyHasItsDosCode) {
  struct Case {
    const char* bytes;
    KeyCode key;
  };
  const Case cases[] = {
      // xterm, tmux and GNU screen: the modifier in the sequence (5 Ctrl, 6 Ctrl+Shift).
      {"\x1b[1;5D", Extended(115)},
      {"\x1b[1;5C", Extended(116)},
      {"\x1b[1;5F", Extended(117)},
      {"\x1b[6;5~", Extended(118)},
      {"\x1b[1;5H", Extended(119)},
      {"\x1b[5;5~", Extended(132)},
      {"\x1b[1;5A", Extended(141)},
      {"\x1b[1;5B", Extended(145)},
      {"\x1b[2;5~", Extended(146)},
      {"\x1b[3;5~", Extended(147)},
      {"\x1b[1;6D", Extended(115)},
      {"\x1b[1;5P", Extended(94)},
      {"\x1b[21;5~", Extended(103)},
      {"\x1b[24;5~", Extended(138)},
      {"\x1bO5D", Extended(115)},
      // rxvt: '^' after the number, and "ESC O a" to "ESC O d" for the arrows.
      {"\x1bOd", Extended(115)},
      {"\x1bOc", Extended(116)},
      {"\x1bOa", Extended(141)},
      {"\x1b[7^", Extended(119)},
      {"\x1b[8^", Extended(117)},
      {"\x1b[5^", Extended(132)},
      {"\x1b[6^", Extended(118)},
  };
  // No row of a key table, nor an input field, knows them.
  const std::vector<KeyCode> known = {kKeyShiftTab, Extended(42), Extended(56), Extended(57)};
  for (const Case& c : cases) {
    const std::vector<KeyCode> keys = DecodeAll(c.bytes);
    EXPECT_EQ(keys, std::vector<KeyCode>{c.key}) << ::testing::PrintToString(std::string(c.bytes));
    if (keys.size() != 1) continue;
    EXPECT_FALSE(keys[0] >= kKeyHome && keys[0] <= kKeyDel);
    EXPECT_EQ(std::count(known.begin(), known.end(), keys[0]), 0);
  }
  // A Ctrl key that DOS has no code for is no key; the rest of its sequence goes with it.
  EXPECT_EQ(DecodeAll("\x1b[1;5Zx"), std::vector<KeyCode>{'x'});
}

TEST(KeyDecoderTest, ShiftWithACursorKeyIsThePlainKeyAndWithAFunctionKeyItsOwn) {
  struct Case {
    const char* bytes;
    KeyCode key;
  };
  const Case cases[] = {
      {"\x1b[1;2D", kKeyLeft},       {"\x1b[1;2C", kKeyRight},     {"\x1b[1;2H", kKeyHome},
      {"\x1b[1;2F", kKeyEnd},        {"\x1b[5;2~", kKeyPgUp},      {"\x1b[6;2~", kKeyPgDn},
      {"\x1b[3;2~", kKeyDel},        {"\x1b[a", kKeyUp},           {"\x1b[d", kKeyLeft},
      {"\x1b[5$", kKeyPgUp},         {"\x1b[1;2P", Extended(84)},  {"\x1b[15;2~", Extended(88)},
      {"\x1b[24;2~", Extended(136)}, {"\x1b[1;7D", Extended(155)},  // Alt goes first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), std::vector<KeyCode>{c.key})
        << ::testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(DecodeAll("\x1b[5$x"), (std::vector<KeyCode>{kKeyPgUp, 'x'}));
}

TEST(KeyDecoderTest, EscBeforeASequenceIsAltAndThatKey) {
  // What terminals that send Esc for Alt make of Alt with a key that is a sequence itself.
  struct Case {
    const char* bytes;
    KeyCode key;
  };
  const Case cases[] = {
      {"\x1b\x1b[A", Extended(152)},
      {"\x1b\x1b[B", Extended(160)},
      {"\x1b\x1bOD", Extended(155)},
      {"\x1b\x1b[6~", Extended(161)},
      {"\x1b\x1b[3~", Extended(163)},
      {"\x1b\x1bOP", Extended(104)},
      {"\x1b\x1b[11~", Extended(104)},
      {"\x1b\x1b[24~", Extended(140)},
      {"\x1b\x1b[Z", Extended(165)},
      {"\x1b\x1bOq", Extended(120)},
      // xterm's way: Alt in the sequence's modifier (3, and 4, 7, 8 with Shift or Ctrl too).
      {"\x1b[1;3A", Extended(152)},
      {"\x1b[6;3~", Extended(161)},
      {"\x1b[1;4D", Extended(155)},
      {"\x1b[1;8H", Extended(151)},
  };
  const std::vector<KeyCode> known = {kKeyShiftTab, Extended(42), Extended(56), Extended(57),
                                      kKeyF1,       kKeyF11,      kKeyF12};
  for (const Case& c : cases) {
    const std::vector<KeyCode> keys = DecodeAll(c.bytes);
    EXPECT_EQ(keys, std::vector<KeyCode>{c.key}) << ::testing::PrintToString(std::string(c.bytes));
    if (keys.size() != 1) continue;
    EXPECT_FALSE(keys[0] >= kKeyHome && keys[0] <= kKeyDel);
    EXPECT_FALSE(keys[0] >= kKeyF1 && keys[0] <= Extended(68));
    EXPECT_EQ(std::count(known.begin(), known.end(), keys[0]), 0);
  }
  // An unknown sequence after the Esc is no key; neither is Esc, nor the sequence's tail.
  EXPECT_TRUE(DecodeAll("\x1b\x1b[99~").empty());
}

TEST(KeyDecoderTest, TerminfoKeysThatStartWithEscAndAnotherByte) {
  // The Linux console's Shift+Tab is Esc Tab.
  const std::vector<std::pair<std::string, KeyCode>> linux =
      LoadTermCaps("linux", false, true).keys;
  EXPECT_EQ(DecodeAll("\x1b\t", true, linux), std::vector<KeyCode>{kKeyShiftTab});
  EXPECT_EQ(DecodeAll("\x1b\tq", true, linux), (std::vector<KeyCode>{kKeyShiftTab, 'q'}));
  EXPECT_EQ(DecodeAll("\x1bq", true, linux), std::vector<KeyCode>{Extended(16)});
  // Longer ones are read while one still fits.
  const std::vector<std::pair<std::string, KeyCode>> own = {{"\x1b#7", kKeyF12}};
  EXPECT_EQ(DecodeAll("\x1b#7", true, own), std::vector<KeyCode>{kKeyF12});
  EXPECT_TRUE(DecodeAll("\x1b#8", true, own).empty());
  // Where terminfo has no such key, Esc Tab is Alt+Tab, which is none.
  EXPECT_TRUE(DecodeAll("\x1b\t").empty());
}

TEST(KeyDecoderTest, EscAloneAndEscThenAKeyAfterTheDelay) {
  struct Case {
    int second_at_ms;  // when the letter comes after the ESC; the delay is 50 ms
    std::vector<KeyCode> keys;
  };
  const Case cases[] = {
      {0, {Extended(45)}},
      {49, {Extended(45)}},
      {51, {kKeyEsc, 'x'}},
      {400, {kKeyEsc, 'x'}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder({}, true, 50);
    TimedBytes source;
    source.At(0, "\x1b");
    source.At(c.second_at_ms, "x");
    EXPECT_EQ(source.Keys(decoder), c.keys) << "x at " << c.second_at_ms << " ms";
  }
  KeyDecoder decoder({}, true, 50);
  TimedBytes alone;
  alone.At(0, "\x1b");
  EXPECT_EQ(alone.Keys(decoder), std::vector<KeyCode>{kKeyEsc});
  TimedBytes twice;
  twice.At(0, "\x1b\x1b");
  EXPECT_EQ(twice.Keys(decoder), (std::vector<KeyCode>{kKeyEsc, kKeyEsc}));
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
