// Arbitrary records on the record screen and in the listing, arbitrary bytes to the key decoder:
// no crash, and only printable text and the encoder's own sequences reach the terminal.
#include <cstdlib>
#include <random>

#include "platform/key_decoder.h"
#include "platform/terminal_encoder.h"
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
      ASSERT_TRUE(key == kNoKey || (key >= 1 && key <= 255) ||
                  (IsExtended(key) && (key & 0xff) >= 15 && (key & 0xff) <= 134))
          << "key " << key << " in round " << round;
    }
    ASSERT_TRUE(source.Done()) << "the decoder stopped taking bytes in round " << round;
  }
}

}  // namespace
}  // namespace korva
