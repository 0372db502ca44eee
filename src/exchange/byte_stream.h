// The bytes of a file to import, a block at a time, with the line they are on and their offset
// in the file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/files/host_input.h"

namespace korva {

class ByteStream {
 public:
  static constexpr int kEnd = -1;

  explicit ByteStream(HostInput& input) : input_(input) { input_.Seek(0); }

  /// A lone CR ends a line too (as it ends a CSV record), else only LF does.
  void set_lone_cr_ends_lines(bool on) { lone_cr_ = on; }

  int Peek() {
    if (at_ == size_ && !Fill()) return kEnd;
    return static_cast<unsigned char>(block_[at_]);
  }
  int Get() {
    const int c = Peek();
    if (c == kEnd) return kEnd;
    ++at_;
    Count(static_cast<char>(c));
    return c;
  }
  /// The line the next byte is on.
  long line() {
    if (pending_cr_ && Peek() != '\n') {
      pending_cr_ = false;
      ++line_;
    }
    return line_;
  }
  /// The offset in the file of the next byte.
  std::int64_t offset() const { return base_ + static_cast<std::int64_t>(at_); }

  /// Takes a UTF-8 byte-order mark at the start of the file.
  void SkipByteOrderMark() {
    if (offset() != 0 || Peek() == kEnd) return;
    if (size_ >= 3 && std::memcmp(block_.data(), "\xEF\xBB\xBF", 3) == 0) at_ = 3;
  }
  /// The first byte from here that is not a blank or a line end, looked for in the block that
  /// is read; nothing is taken.
  int FirstNonBlank() {
    if (Peek() == kEnd) return kEnd;
    for (std::size_t i = at_; i < size_; ++i) {
      const char c = block_[i];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return static_cast<unsigned char>(c);
    }
    return kEnd;
  }

  /// The rest of the line from here, its line end (LF, CR LF, or a lone CR where that ends
  /// lines) included, when the block holds all of it; else empty. Nothing is taken.
  std::string_view PeekLine() {
    if (at_ == size_ && !Fill()) return {};
    const char* start = block_.data() + at_;
    const std::size_t left = size_ - at_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', left));
    const char* end = lf;
    if (lone_cr_) {
      const std::size_t before = lf != nullptr ? static_cast<std::size_t>(lf - start) : left;
      const auto* cr = static_cast<const char*>(std::memchr(start, '\r', before));
      if (cr != nullptr && cr + 1 != lf) {
        if (cr + 1 == block_.data() + size_) return {};  // the next block says which it is
        end = cr;
      }
    }
    if (end == nullptr) return {};
    return std::string_view(start, static_cast<std::size_t>(end - start) + 1);
  }

  /// Takes a line that PeekLine gave.
  void TakeLine(std::string_view line) {
    this->line();
    at_ += line.size();
    ++line_;
    pending_cr_ = false;
  }
  /// Goes to a byte at or after the one next, which is on the given line.
  void SkipTo(std::int64_t offset, long line) {
    const std::int64_t end = base_ + static_cast<std::int64_t>(size_);
    if (offset >= base_ && offset <= end) {
      at_ = static_cast<std::size_t>(offset - base_);
    } else {
      input_.Seek(offset);
      base_ = offset;
      at_ = size_ = 0;
    }
    line_ = line;
    pending_cr_ = false;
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
    if (!run.empty()) {
      if (!pending_cr_ && (!lone_cr_ || std::memchr(run.data(), '\r', run.size()) == nullptr)) {
        line_ += std::count(run.begin(), run.end(), '\n');
      } else {
        for (char c : run)
          Count(c);
      }
    }
    at_ = end;
    return run;
  }

 private:
  void Count(char c) {
    if (c == '\n') {
      ++line_;
      pending_cr_ = false;
      return;
    }
    if (pending_cr_) ++line_;
    pending_cr_ = lone_cr_ && c == '\r';
  }
  bool Fill() {
    base_ += static_cast<std::int64_t>(size_);
    size_ = input_.Read(block_);
    at_ = 0;
    return size_ > 0;
  }

  HostInput& input_;
  std::array<char, 65536> block_;
  std::int64_t base_ = 0;  // the offset of the block's first byte
  std::size_t at_ = 0, size_ = 0;
  long line_ = 1;
  bool lone_cr_ = false;
  bool pending_cr_ = false;  // a CR was taken, and the byte after it decides
};

}  // namespace korva
