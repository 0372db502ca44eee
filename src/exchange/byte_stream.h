// The bytes of a file to import, a block at a time, with the line they are on.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/files/host_input.h"

namespace korva {

class ByteStream {
 public:
  static constexpr int kEnd = -1;

  explicit ByteStream(HostInput& input) : input_(input) {}

  int Peek() {
    if (at_ == size_ && !Fill()) return kEnd;
    return static_cast<unsigned char>(block_[at_]);
  }
  int Get() {
    const int c = Peek();
    if (c == kEnd) return kEnd;
    ++at_;
    if (c == '\n') ++line_;
    return c;
  }
  long line() const { return line_; }

  /// The rest of the line from here, its line end included, when the block holds all of it;
  /// else empty. Nothing is taken.
  std::string_view PeekLine() {
    if (at_ == size_ && !Fill()) return {};
    const char* start = block_.data() + at_;
    const void* end = std::memchr(start, '\n', size_ - at_);
    if (end == nullptr) return {};
    return std::string_view(start, static_cast<const char*>(end) - start + 1);
  }
  /// Takes a line that PeekLine gave.
  void TakeLine(std::string_view line) {
    at_ += line.size();
    ++line_;
  }
  /// Takes bytes up to the start of line n (nothing when it is there or behind).
  void SkipToLine(long n) {
    while (line_ < n) {
      TakeRun([](unsigned char b) { return b == '\n'; });
      if (Get() == kEnd) return;
    }
  }

  /// The bytes from here up to the first for which stop is true, or to the end of the block
  /// (empty at the end of the input); they are taken.
  template <typename Stop>
  std::string_view TakeRun(Stop stop) {
    if (at_ == size_ && !Fill()) return {};
    std::size_t end = at_;
    while (end < size_ && !stop(static_cast<unsigned char>(block_[end])))
      ++end;
    const std::string_view run(block_.data() + at_, end - at_);
    line_ += std::count(run.begin(), run.end(), '\n');
    at_ = end;
    return run;
  }

 private:
  bool Fill() {
    size_ = input_.Read(block_);
    at_ = 0;
    return size_ > 0;
  }

  HostInput& input_;
  std::array<char, 65536> block_;
  std::size_t at_ = 0, size_ = 0;
  long line_ = 1;
};

}  // namespace korva
