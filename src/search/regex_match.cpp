// The set of walk states of one attempt.
#include "search/regex_match.h"

namespace vq::re {
namespace {
constexpr size_t kInitialSlots = 64;
constexpr size_t kMaxSlots = size_t{1} << 20;  // 16 MiB at most, however long the text
}  // namespace

bool StateSet::Insert(uint64_t key) {
  if (slots_.empty()) slots_.resize(kInitialSlots);
  if ((count_ + 1) * 2 > slots_.size()) {
    if (slots_.size() < kMaxSlots) {
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(old.size() * 2, Slot{});
      count_ = 0;
      for (const Slot& s : old)
        if (s.generation == generation_) Insert(s.key);
    } else {
      Reset();  // forget everything: walks stay correct, only repeated work returns
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
  for (;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.generation != generation_) {
      s = {key, generation_};
      ++count_;
      return true;
    }
    if (s.key == key) return false;
  }
}

}  // namespace vq::re
