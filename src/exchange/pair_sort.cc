#include "exchange/pair_sort.h"

#include <algorithm>
#include <span>

namespace korva {
namespace {

std::span<const std::uint8_t> BytesOf(const Pair* pairs, std::size_t count) {
  return {reinterpret_cast<const std::uint8_t*>(pairs), count * sizeof(Pair)};
}

}  // namespace

// Runs of the file read through a buffer each, merged into one ascending order.
class PairSort::Merge {
 public:
  Merge(SpillFile& file, std::span<const Run> runs, std::size_t buffered)
      : file_(file), per_run_(std::max<std::size_t>(1, buffered / runs.size())) {
    for (const Run& run : runs) {
      inputs_.push_back({run.offset, run.count, std::vector<Pair>(), 0});
      inputs_.back().buffer.reserve(per_run_);
      if (Refill(inputs_.back())) heap_.push_back(inputs_.size() - 1);
    }
    std::make_heap(heap_.begin(), heap_.end(), Later{this});
  }

  bool Next(Pair& p) {
    if (heap_.empty()) return false;
    std::pop_heap(heap_.begin(), heap_.end(), Later{this});
    Input& in = inputs_[heap_.back()];
    p = in.buffer[in.at++];
    if (in.at < in.buffer.size() || Refill(in)) {
      std::push_heap(heap_.begin(), heap_.end(), Later{this});
    } else {
      heap_.pop_back();
    }
    return true;
  }

 private:
  struct Input {
    std::int64_t offset;
    std::int64_t left;  // pairs not yet read
    std::vector<Pair> buffer;
    std::size_t at;
  };
  // Orders the heap so that the input with the smallest pair is on top.
  struct Later {
    const Merge* merge;
    bool operator()(std::size_t a, std::size_t b) const {
      const Input& x = merge->inputs_[a];
      const Input& y = merge->inputs_[b];
      return y.buffer[y.at] < x.buffer[x.at];
    }
  };

  // False when the run is used up.
  bool Refill(Input& in) {
    if (in.left == 0) return false;
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(in.left, static_cast<std::int64_t>(per_run_)));
    in.buffer.resize(count);
    file_.ReadAt(in.offset,
                 {reinterpret_cast<std::uint8_t*>(in.buffer.data()), count * sizeof(Pair)});
    in.offset += static_cast<std::int64_t>(count * sizeof(Pair));
    in.left -= static_cast<std::int64_t>(count);
    in.at = 0;
    return true;
  }

  SpillFile& file_;
  const std::size_t per_run_;
  std::vector<Input> inputs_;
  std::vector<std::size_t> heap_;  // the inputs that have pairs left
};

PairSort::PairSort(ErrorSink& errors, std::size_t memory, std::size_t fan_in)
    : file_(errors),
      capacity_(std::max<std::size_t>(16, memory / sizeof(Pair))),
      fan_in_(std::max<std::size_t>(2, fan_in)) {}

PairSort::~PairSort() = default;

void PairSort::SetAside() {
  std::sort(held_.begin(), held_.end());
  const std::int64_t at = file_.Append(BytesOf(held_.data(), held_.size()));
  runs_.push_back({at, static_cast<std::int64_t>(held_.size())});
  held_.clear();
}

void PairSort::Sort() {
  if (runs_.empty()) {
    std::sort(held_.begin(), held_.end());
    return;
  }
  if (!held_.empty()) SetAside();
  std::vector<Pair>().swap(held_);
  // Runs merged fan_in at a time into longer ones until one merge takes them all; a third of
  // the memory is the buffer of the run being written.
  std::size_t first = 0;
  while (runs_.size() - first > fan_in_) {
    const std::span<const Run> some(runs_.data() + first, fan_in_);
    Merge merge(file_, some, capacity_ / 3 * 2);
    std::vector<Pair> out;
    out.reserve(capacity_ / 3);
    Run merged{-1, 0};
    for (Pair p; merge.Next(p);) {
      out.push_back(p);
      if (out.size() == capacity_ / 3) {
        const std::int64_t at = file_.Append(BytesOf(out.data(), out.size()));
        if (merged.offset < 0) merged.offset = at;
        merged.count += static_cast<std::int64_t>(out.size());
        out.clear();
      }
    }
    const std::int64_t at = file_.Append(BytesOf(out.data(), out.size()));
    if (merged.offset < 0) merged.offset = at;
    merged.count += static_cast<std::int64_t>(out.size());
    first += fan_in_;
    runs_.push_back(merged);
  }
  merge_ = std::make_unique<Merge>(
      file_, std::span<const Run>(runs_.data() + first, runs_.size() - first), capacity_);
}

bool PairSort::Next(Pair& p) {
  if (merge_) return merge_->Next(p);
  if (next_ == held_.size()) return false;
  p = held_[next_++];
  return true;
}

}  // namespace korva
