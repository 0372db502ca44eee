/*
 * Packs planned rows into a stream of variable-length numbers, mostly differences from the row
 * before, and reads them back in the same order. Add moves buffer_ to the file at kMemoryLimit, so
 * the file holds the earlier rows and buffer_ the latest. Adding must be over before StartReading,
 * since both directions use last_, and Next must read the numbers in the order Add writes them.
 */
#include "exchange/import_plan.h"

#include <algorithm>

namespace korva {
namespace {

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02.
void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(n));
}

// Keeps small numbers of either sign short: -1 becomes 1, 1 becomes 2, -3 becomes 5.
std::uint64_t ZigZag(std::int64_t n) {
  return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}

std::int64_t UnZigZag(std::uint64_t n) {
  return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

constexpr std::uint64_t kHasUser = 1;

}  // namespace

void ImportPlan::Add(const PlannedRow& row) {
  PutNumber(buffer_, static_cast<std::uint64_t>(row.offset - last_.offset));
  PutNumber(buffer_, static_cast<std::uint64_t>(row.line - last_.line));
  PutNumber(buffer_, static_cast<std::uint64_t>(row.row - last_.row));
  // The lowest bit tells Next whether a hash follows: columns 101 with a user are written as 1011.
  PutNumber(buffer_, (static_cast<std::uint64_t>(row.columns) << 1) | (row.user ? kHasUser : 0));
  PutNumber(buffer_, ZigZag(row.moved));
  if (row.user) PutNumber(buffer_, *row.user);
  last_ = row;
  ++count_;
  if (buffer_.size() < kMemoryLimit) return;
  spill_.Append(buffer_);
  spilled_ += buffer_.size();
  buffer_.clear();
}

void ImportPlan::StartReading() {
  read_ = 0;
  last_ = PlannedRow();
  block_at_ = 0;
  block_.clear();
  file_at_ = 0;
  in_memory_ = spilled_ == 0;
}

int ImportPlan::NextByte() {
  if (in_memory_) return block_at_ < buffer_.size() ? buffer_[block_at_++] : -1;
  if (block_at_ == block_.size()) {
    if (file_at_ == spilled_) {
      // The file is used up; the rest is in buffer_, from its start.
      in_memory_ = true;
      block_at_ = 0;
      return NextByte();
    }
    block_.resize(std::min<std::size_t>(65536, spilled_ - file_at_));
    spill_.ReadAt(static_cast<std::int64_t>(file_at_), block_);
    file_at_ += block_.size();
    block_at_ = 0;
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
