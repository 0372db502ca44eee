// Arbitrary records on the record screen and in the listing, arbitrary bytes to the key decoder:
// no crash, and only printable text and the encoder's own sequences reach the terminal.
#include <cstdlib>
#include <random>
#include <utility>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_encoder.h"
#include "print/user_log_listing.h"
#include "records/show_record.h"
#include "support/screen_fixture.h"

namespace korva {
namespace {

// Iterations: KORVA_FUZZ_ITERATIONS, else the given default.
int Iterations(int fallback) {
  const char* value = std::getenv("KORVA_FUZZ_ITERATIONS");
  return value ? std::max(1, std::atoi(value)) : fallback;
}

// Checks that out holds nothing but the encoder's CSI sequences and printable UTF-8.
::testing::AssertionResult OnlyPrintableAndSequences(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') {
        return ::testing::AssertionFailure() << "a lone ESC at " << i;
      }
      i += 2;
      while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == ';' || out[i] == '?'))
        ++i;
      if (i >= out.size() || !(out[i] >= 0x40 && out[i] <= 0x7e)) {
        return ::testing::AssertionFailure() << "a broken sequence at " << i;
      }
    } else if (b < 0x20 || b == 0x7f) {
      return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

class HostileRecordsTest : public testing::ScreenTest {};

TEST_F(HostileRecordsTest, ArbitraryRecordsReachTheTerminalOnlyAsGlyphs) {
  std::mt19937 rng(20261222);
  TermCaps caps = AnsiTermCaps(256);
  TerminalEncoder encoder(caps);
  const int rounds = Iterations(3000);
  for (int round = 0; round < rounds; ++round) {
    UserRecord r;
    for (auto& b : r.bytes())
      b = static_cast<std::uint8_t>(rng());
    if (round % 3 == 0) {  // sometimes the worst of them: controls and escape sequences
      for (auto& b : r.bytes())
        b = static_cast<std::uint8_t>("\x1b[0123456789;?m\x07\x08\r\n\x9b"[rng() % 18]);
    }
    k_.log.WriteRecord(2, r);
    k_.CurrentRecord = 2;
    ShowRecord(k_, k_.CurrentRecord, k_.RecordCount);
    std::string out;
    encoder.Encode(k_.screen, out);
    ASSERT_TRUE(OnlyPrintableAndSequences(out)) << "round " << round;
    // In the listing: no control code but the carriage returns and line feeds of its lines.
    const std::string block = ListingBlock(2, r);
    ASSERT_LE(block.size(), kListingBlockMax);
    std::string frame;
    for (char c : block) {
      const auto code = static_cast<unsigned char>(c);
      if (code < 32 || code == 127) frame += c;
    }
    ASSERT_EQ(frame, "\r\n\r\n\r\n\r\n\r\n\r\n\r\r\n") << "round " << round;
  }
  EXPECT_TRUE(platform_.Tones().empty()) << "a stored code rang the bell";
}

// Random bytes, all arrived at once.
class RandomBytes : public ByteSource {
 public:
  explicit RandomBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  int Get(int) override {
    if (at_ >= bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[at_++]);
  }
  void Unget(std::uint8_t byte) override {
    if (at_ > 0) bytes_[--at_] = static_cast<char>(byte);
  }
  bool Done() const { return at_ >= bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// A key a DOS keyboard can give: a character, or a zero and one of the scan codes of the
// enhanced keyboard's extended keys (Alt with letters, digits and punctuation; F1 to F12 alone and
// with Shift, Ctrl and Alt; the cursor keys alone and with Ctrl and Alt).
bool IsDosKey(KeyCode key) {
  if (key >= 1 && key <= 255) return true;
  if (!IsExtended(key) || key > Extended(255)) return false;
  const int scan = key & 0xff;
  static constexpr std::pair<int, int> kScanRanges[] = {
      {1, 1}, {14, 28}, {30, 41}, {43, 53}, {55, 55}, {59, 153}, {155, 155}, {157, 157}, {159, 166},
  };
  for (const auto& [first, last] : kScanRanges) {
    if (scan >= first && scan <= last) return true;
  }
  return false;
}

TEST(HostileKeysTest, TheOracleKnowsTheDosKeys) {
  struct Case {
    KeyCode key;
    bool dos;
  };
  const Case cases[] = {
      {'a', true},
      {255, true},
      {kKeyShiftTab, true},
      {Extended(1), true},
      {Extended(155), true},  // Alt+Left
      {Extended(166), true},
      {kKeyF12, true},
      {0, false},
      {Extended(0), false},
      {Extended(29), false},
      {Extended(154), false},
      {Extended(167), false},
      {Extended(256), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDosKey(c.key), c.dos) << c.key;
  // Esc before a whole sequence: Alt and its key.
  RandomBytes alt_left("\x1b\x1bOD");
  EXPECT_EQ(KeyDecoder({}, true, 10).Next(alt_left), Extended(155));
}

TEST(HostileKeysTest, ArbitraryBytesDecodeToKnownKeysOrNothing) {
  std::mt19937 rng(7);
  KeyDecoder decoder({{"\x1b[192~", kKeyPgUp}}, true, 10);
  const int rounds = Iterations(3000);
  for (int round = 0; round < rounds; ++round) {
    std::string bytes(1 + rng() % 64, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(rng() % 4 == 0 ? "\x1b[O;~0123456789"[rng() % 15] : rng());
    }
    RandomBytes source(bytes);
    for (int guard = 0; !source.Done() && guard < 1000; ++guard) {
      KeyCode key = decoder.Next(source);
      ASSERT_TRUE(key == kNoKey || IsDosKey(key)) << "key " << key << " in round " << round;
    }
    ASSERT_TRUE(source.Done()) << "the decoder stopped taking bytes in round " << round;
  }
}

}  // namespace
}  // namespace korva
