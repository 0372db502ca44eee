#include "exchange/import_plan.h"

#include <cstdlib>
#include <string>

namespace korva {
namespace {

void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(n));
}

std::uint64_t ZigZag(std::int64_t n) {
  return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}

std::int64_t UnZigZag(std::uint64_t n) {
  return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

constexpr std::uint64_t kHasUser = 1;

}  // namespace

ImportPlan::~ImportPlan() {
  if (spill_ != nullptr) std::fclose(spill_);
}

bool ImportPlan::Add(const PlannedRow& row) {
  PutNumber(buffer_, static_cast<std::uint64_t>(row.offset - last_.offset));
  PutNumber(buffer_, static_cast<std::uint64_t>(row.line - last_.line));
  PutNumber(buffer_, static_cast<std::uint64_t>(row.row - last_.row));
  PutNumber(buffer_, (static_cast<std::uint64_t>(row.columns) << 1) | (row.user ? kHasUser : 0));
  PutNumber(buffer_, ZigZag(row.moved));
  if (row.user) PutNumber(buffer_, *row.user);
  last_ = row;
  ++count_;
  return buffer_.size() < kMemoryLimit || Spill();
}

bool ImportPlan::Spill() {
  if (spill_ == nullptr) {
    // Unnamed and private, as the file it is made from may hold passwords.
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/korva-plan-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    std::remove(name.c_str());
    spill_ = ::fdopen(fd, "w+b");
    if (spill_ == nullptr) return false;
  }
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), spill_) != buffer_.size()) return false;
  spilled_ += buffer_.size();
  buffer_.clear();
  return true;
}

void ImportPlan::StartReading() {
  read_ = 0;
  last_ = PlannedRow();
  block_at_ = 0;
  block_.clear();
  in_memory_ = spill_ == nullptr;
  if (spill_ != nullptr) {
    std::fflush(spill_);
    std::rewind(spill_);
  }
}

int ImportPlan::NextByte() {
  if (in_memory_) return block_at_ < buffer_.size() ? buffer_[block_at_++] : -1;
  if (block_at_ == block_.size()) {
    block_.resize(65536);
    const std::size_t got = std::fread(block_.data(), 1, block_.size(), spill_);
    block_.resize(got);
    block_at_ = 0;
    if (got == 0) {
      in_memory_ = true;
      block_at_ = 0;
      return NextByte();
    }
  }
  return block_[block_at_++];
}

std::uint64_t ImportPlan::NextNumber() {
  std::uint64_t n = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const int b = NextByte();
    if (b < 0) break;
    n |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) break;
  }
  return n;
}

bool ImportPlan::Next(PlannedRow& row) {
  if (read_ == count_) return false;
  ++read_;
  row.offset = last_.offset + static_cast<std::int64_t>(NextNumber());
  row.line = last_.line + static_cast<long>(NextNumber());
  row.row = last_.row + static_cast<long>(NextNumber());
  const std::uint64_t columns = NextNumber();
  row.columns = static_cast<std::uint32_t>(columns >> 1);
  row.moved = UnZigZag(NextNumber());
  row.user.reset();
  if (columns & kHasUser) row.user = NextNumber();
  last_ = row;
  return true;
}

}  // namespace korva
