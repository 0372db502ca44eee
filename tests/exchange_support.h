// Runs of korva --export, --import and --check on a scratch board, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/user_record.h"
#include "exchange/run_exchange.h"
#include "support/scratch_board.h"

namespace korva::testing {

struct ExchangeRun {
  int status = 0;
  std::string out;      // standard output
  std::string err;      // standard error
  std::string message;  // the end's line for standard error
};

inline ExchangeRun RunExchangeOn(const ScratchBoard& board, const std::vector<std::string>& args) {
  VirtualPlatform platform(board.path());
  StringOutput out;
  const RunResult result = RunExchange(platform, args, out);
  return {result.status, out.text(), platform.ErrorOutput(), result.message};
}

inline std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> AsBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The lines of a text, each without its line end (CR LF or LF).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A scratch board with its export and its import of a file written there.
class ExchangeTest : public ::testing::Test {
 public:
  std::string Export(const char* format) {
    const ExchangeRun run = RunExchangeOn(board, {"--export", format});
    EXPECT_EQ(run.status, 0) << run.message;
    return run.out;
  }
  ExchangeRun Import(const std::string& name, const std::string& text, bool dry_run = false) {
    board.WriteFile(name, AsBytes(text));
    std::vector<std::string> args = {"--import", board.path() + "/" + name};
    if (dry_run) args.push_back("--dry-run");
    return RunExchangeOn(board, args);
  }

  ScratchBoard board;
};

}  // namespace korva::testing
