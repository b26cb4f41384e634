#include "search/regex_dfa.h"

#include <algorithm>

namespace vq::re {
namespace {
constexpr size_t kMaxStates = 4096;
constexpr int kCodes = 259;
}  // namespace

bool Consumes(const Automaton& a, const Position& p) {
  return p.kind < 0x8000 || p.kind == kClass || (p.kind == kLineEnd && !a.Forward());
}

bool Accepts(const Position& p, int code, bool forward) {
  if (p.kind < 0x8000)
    return code == p.kind || (p.kind == '\n' && (code == kCodeLF || code == kCodeCRLF));
  if (p.kind == kClass) return code != kCodeEnd && p.set->Has(code);
  if (p.kind == kLineEnd && !forward) return code >= kCodeEnd;
  return false;
}

Dfa::Dfa(const Automaton& a, bool unanchored) : a_(a), unanchored_(unanchored) {
  // Classes of codes: start with one class and split it by every consuming position.
  classOf_.assign(kCodes, 0);
  int count = 1;
  for (const Position& p : a.positions) {
    if (!Consumes(a, p)) continue;
    std::map<std::pair<int, bool>, int> split;
    int next = 0;
    std::vector<int> relabel(kCodes);
    for (int c = 0; c < kCodes; ++c) {
      const auto key = std::make_pair(classOf_[static_cast<size_t>(c)], Accepts(p, c, a.Forward()));
      auto it = split.find(key);
      if (it == split.end()) it = split.emplace(key, next++).first;
      relabel[static_cast<size_t>(c)] = it->second;
    }
    classOf_ = relabel;
    count = next;
  }
  classCount_ = count;
  representative_.assign(static_cast<size_t>(count), -1);
  for (int c = kCodes - 1; c >= 0; --c)
    representative_[static_cast<size_t>(classOf_[static_cast<size_t>(c)])] = c;
  const bool fold = a.flags & kIgnoreCase;
  for (int b = 0; b < 256; ++b) {
    int code = b;
    if (b == '\n') code = kCodeLF;
    if (fold && b >= 'A' && b <= 'Z') code = b + 32;
    byteClass_[b] = static_cast<uint8_t>(classOf_[static_cast<size_t>(code)]);
  }
  Intern({});  // the dead state, 0
  start_ = Intern({0});
}

std::vector<int32_t> Dfa::Closure(const std::vector<int32_t>& set, bool* accepting) const {
  // The consuming positions reachable from the set through zero-width positions.
  std::vector<int32_t> out;
  std::vector<bool> seen(a_.positions.size(), false);
  *accepting = false;
  // Follow lists of the members themselves lead on; the members were already consumed.
  std::vector<int32_t> work;
  for (int32_t p : set)
    for (int32_t q : a_.positions[static_cast<size_t>(p)].follow) work.push_back(q);
  while (!work.empty()) {
    const int32_t q = work.back();
    work.pop_back();
    if (seen[static_cast<size_t>(q)]) continue;
    seen[static_cast<size_t>(q)] = true;
    const Position& pos = a_.positions[static_cast<size_t>(q)];
    if (pos.kind == kEndOfPattern) {
      *accepting = true;
    } else if (Consumes(a_, pos)) {
      out.push_back(q);
    } else {
      for (int32_t r : pos.follow) work.push_back(r);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

int Dfa::Intern(std::vector<int32_t> set) {
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  auto it = ids_.find(set);
  if (it != ids_.end()) return it->second;
  const int id = static_cast<int>(sets_.size());
  bool accepting = false;
  if (!set.empty()) Closure(set, &accepting);
  ids_.emplace(set, id);
  sets_.push_back(std::move(set));
  accepting_.push_back(accepting);
  table_.resize(table_.size() + static_cast<size_t>(classCount_), -1);
  if (id == kDead) std::fill(table_.begin(), table_.end(), kDead);
  return id;
}

int Dfa::Fill(int s, int k) {
  const int code = representative_[static_cast<size_t>(k)];
  std::vector<int32_t> next;
  if (s != kDead) {
    bool accepting = false;
    for (int32_t q : Closure(sets_[static_cast<size_t>(s)], &accepting))
      if (Accepts(a_.positions[static_cast<size_t>(q)], code, a_.Forward())) next.push_back(q);
  }
  if (unanchored_) next.push_back(0);
  if (sets_.size() >= kMaxStates) {
    // Start the table afresh; only the state being entered is needed from here on.
    sets_.clear();
    ids_.clear();
    table_.clear();
    accepting_.clear();
    Intern({});
    start_ = Intern({0});
    return Intern(std::move(next));
  }
  const int t = Intern(std::move(next));
  table_[static_cast<size_t>(s) * static_cast<size_t>(classCount_) + static_cast<size_t>(k)] = t;
  return t;
}

}  // namespace vq::re
