// Pairs of numbers sorted within a fixed amount of memory, whatever their number: runs of the
// pairs that fill the memory are sorted and set aside in a temporary file, then merged.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files/spill_file.h"

namespace korva {

struct Pair {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  friend auto operator<=>(const Pair&, const Pair&) = default;
};

class PairSort {
 public:
  static constexpr std::size_t kMemory = 4 << 20;

  /// memory: the bytes of pairs held at once (at least 16 pairs' worth); fan_in: the most runs
  /// merged at once (at least 2).
  explicit PairSort(ErrorSink& errors, std::size_t memory = kMemory, std::size_t fan_in = 128);
  ~PairSort();
  PairSort(const PairSort&) = delete;
  PairSort& operator=(const PairSort&) = delete;

  /// Before Sort() only.
  void Add(const Pair& p) {
    if (held_.size() == capacity_) SetAside();
    held_.push_back(p);
  }
  /// Ends the adding; Next() then gives the pairs in ascending order.
  void Sort();
  /// The next pair into p; false when all were given.
  bool Next(Pair& p);

 private:
  struct Run {
    std::int64_t offset;  // in the file
    std::int64_t count;   // pairs
  };
  class Merge;

  // Sorts the pairs held and writes them to the file as a run.
  void SetAside();

  SpillFile file_;
  const std::size_t capacity_;  // pairs
  const std::size_t fan_in_;
  std::vector<Pair> held_;
  std::size_t next_ = 0;  // in held_, when nothing was set aside
  std::vector<Run> runs_;
  std::unique_ptr<Merge> merge_;
};

}  // namespace korva
