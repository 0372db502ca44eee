// The bytes of a file to import, a block at a time, with the line they are on.
#pragma once

#include <array>

#include "platform/host_input.h"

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
