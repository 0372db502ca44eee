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
    inputs_.reserve(runs.size());
    for (const Run& run : runs) {
      inputs_.push_back({run.offset, run.count, std::vector<Pair>(), 0});
      Input& in = inputs_.back();
      in.buffer.reserve(per_run_);
      if (Refill(in)) heap_.push_back({in.buffer[in.at++], inputs_.size() - 1});
    }
    for (std::size_t i = heap_.size() / 2; i-- > 0;)
      SiftDown(i);
  }

  bool Next(Pair& p) {
    if (heap_.empty()) return false;
    p = heap_[0].pair;
    Input& in = inputs_[heap_[0].input];
    if (in.at < in.buffer.size() || Refill(in)) {
      heap_[0].pair = in.buffer[in.at++];
    } else {
      heap_[0] = heap_.back();
      heap_.pop_back();
    }
    SiftDown(0);
    return true;
  }

 private:
  struct Input {
    std::int64_t offset;
    std::int64_t left;  // pairs not yet read
    std::vector<Pair> buffer;
    std::size_t at;
  };
  // The smallest pair not yet given of an input.
  struct Head {
    Pair pair;
    std::size_t input;
  };

  // Moves the head at i down until no smaller one is below it.
  void SiftDown(std::size_t i) {
    const std::size_t size = heap_.size();
    if (size == 0) return;
    const Head moving = heap_[i];
    for (;;) {
      std::size_t child = 2 * i + 1;
      if (child >= size) break;
      if (child + 1 < size && heap_[child + 1].pair < heap_[child].pair) ++child;
      if (!(heap_[child].pair < moving.pair)) break;
      heap_[i] = heap_[child];
      i = child;
    }
    heap_[i] = moving;
  }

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
  std::vector<Head> heap_;  // of the inputs that have pairs left, the smallest on top
};

PairSort::PairSort(ErrorSink& errors, std::size_t memory, std::size_t fan_in)
    : file_(errors),
      capacity_(std::max<std::size_t>(16, memory / sizeof(Pair))),
      fan_in_(std::max<std::size_t>(2, fan_in)) {
  held_.reserve(capacity_);  // address space only, until pairs fill it
}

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
