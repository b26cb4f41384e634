/*
 * Builds the prefilter automaton lazily. The constructor splits the 259 codes into classes that
 * every consuming position treats alike and maps raw bytes onto them, and Reset interns the first
 * states. Step and Next read a row of table_ by state and class; a -1 entry sends them to Fill,
 * which computes the next position list through Closure or OrderedClosure and Accepts. Intern then
 * gives that list an id, its flags and a fresh row of -1s. sets_, ids_, table_ and accepting_ grow
 * together per state and are cleared together when Reset runs past kMaxStates.
 */
#include "search/regex_dfa.h"

#include <algorithm>

namespace vq::re {
namespace {
constexpr size_t kMaxStates = 4096;
constexpr int kCodes = 259;
}  // namespace

bool Consumes(const Automaton& a, const Position& p) {
  // Unlike Dfa::Consuming, this takes no anchorsPass, so a backward line end always consumes here.
  return p.kind < 0x8000 || p.kind == kClass || (p.kind == kLineEnd && !a.Forward());
}

bool Accepts(const Position& p, int code, bool forward) {
  if (p.kind < 0x8000)
    return code == p.kind || (p.kind == '\n' && (code == kCodeLF || code == kCodeCRLF));
  if (p.kind == kClass) return code != kCodeEnd && p.set->Has(code);
  // A line end read backwards accepts kCodeEnd or any larger code.
  if (p.kind == kLineEnd && !forward) return code >= kCodeEnd;
  return false;
}

Dfa::Dfa(const Automaton& a, Mode mode, bool anchorsPass)
    : a_(a), mode_(mode), anchorsPass_(anchorsPass) {
  // Classes of codes: start with one class and split it by every consuming position.
  classOf_.assign(kCodes, 0);
  int count = 1;
  for (const Position& p : a.positions) {
    if (!Consuming(p)) continue;
    // Each consuming position splits every class into the codes it accepts and those it rejects.
    // For the positions 'a' then [a-z], the first pass gives 'a' class 1 and all else class 0; the
    // second gives 0 for the rest, 1 for 'a' and 2 for 'b' to 'z'.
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
  // Walking down leaves the smallest code of each class as its representative.
  for (int c = kCodes - 1; c >= 0; --c)
    representative_[static_cast<size_t>(classOf_[static_cast<size_t>(c)])] = c;
  const bool fold = a.flags & kIgnoreCase;
  for (int b = 0; b < 256; ++b) {
    int code = b;
    // CR keeps its byte code, so it lands in a lone CR's class; the caller must detect CR-LF
    // itself.
    if (b == '\n') code = kCodeLF;
    if (fold && b >= 'A' && b <= 'Z') code = b + 32;
    byteClass_[b] = static_cast<uint8_t>(classOf_[static_cast<size_t>(code)]);
  }
  Reset();
}

void Dfa::Reset() {
  sets_.clear();
  ids_.clear();
  table_.clear();
  accepting_.clear();
  if (mode_ == Mode::kLeftmost) {
    // Being interned first, the finished state gets id kDead, and Intern points its whole row back
    // to itself.
    Intern({-1});  // finished: matched, nothing left
    start_ = Intern({});
  } else {
    Intern({});  // the dead state, 0
    start_ = Intern({0});
  }
}

std::vector<int32_t> Dfa::OrderedClosure(const std::vector<int32_t>& list, bool inject,
                                         bool* ends) const {
  // Depth first in follow-list order, so that the consuming positions keep the order in which
  // the walk would try them; the first way to the end cuts off everything after it.
  std::vector<int32_t> out;
  std::vector<bool> seen(a_.positions.size(), false);
  *ends = false;
  std::vector<std::pair<int32_t, size_t>> stack;
  auto expand = [&](int32_t from) {
    stack.push_back({from, 0});
    while (!stack.empty() && !*ends) {
      auto& [p, next] = stack.back();
      const std::vector<int32_t>& follow = a_.positions[static_cast<size_t>(p)].follow;
      if (next >= follow.size()) {
        stack.pop_back();
        continue;
      }
      const int32_t q = follow[next++];
      if (seen[static_cast<size_t>(q)]) continue;
      seen[static_cast<size_t>(q)] = true;
      const Position& pos = a_.positions[static_cast<size_t>(q)];
      if (pos.kind == kEndOfPattern) {
        *ends = true;
      } else if (Consuming(pos)) {
        out.push_back(q);
      } else {
        stack.push_back({q, 0});
      }
    }
    stack.clear();
  };
  for (int32_t p : list) {
    // -1 marks that a match has been held; it is not a position.
    if (p < 0) continue;
    expand(p);
    // Reaching the end drops every later beginning in the list.
    if (*ends) return out;
  }
  // A new beginning at position 0 is tried last, and only while no match is held.
  if (inject) expand(0);
  return out;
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
    } else if (Consuming(pos)) {
      out.push_back(q);
    } else {
      for (int32_t r : pos.follow) work.push_back(r);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

int Dfa::Intern(std::vector<int32_t> set) {
  if (mode_ != Mode::kLeftmost) {
    // Leftmost lists keep their order, which ranks beginnings; other modes sort and dedupe so
    // equal sets share one id.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
  }
  auto it = ids_.find(set);
  if (it != ids_.end()) return it->second;
  const int id = static_cast<int>(sets_.size());
  uint8_t flags = 0;
  if (mode_ == Mode::kLeftmost) {
    // Fill appends -1 last, so the back holds the matched marker.
    const bool matched = !set.empty() && set.back() < 0;
    bool ends = false;
    OrderedClosure(set, !matched, &ends);
    flags = static_cast<uint8_t>((ends ? 1 : 0) | (matched && set.size() == 1 ? 2 : 0));
  } else if (!set.empty()) {
    bool accepting = false;
    Closure(set, &accepting);
    flags = accepting ? 1 : 0;
  }
  ids_.emplace(set, id);
  sets_.push_back(std::move(set));
  accepting_.push_back(flags);
  table_.resize(table_.size() + static_cast<size_t>(classCount_), -1);
  // Only the first state interned gets this; its row is all kDead, so the state never leaves
  // itself.
  if (id == kDead) std::fill(table_.begin(), table_.end(), kDead);
  return id;
}

int Dfa::Fill(int s, int k) {
  const int code = representative_[static_cast<size_t>(k)];
  std::vector<int32_t> next;
  if (mode_ == Mode::kLeftmost) {
    const std::vector<int32_t>& list = sets_[static_cast<size_t>(s)];
    const bool matched = !list.empty() && list.back() < 0;
    bool ends = false;
    for (int32_t q : OrderedClosure(list, !matched, &ends))
      if (Accepts(a_.positions[static_cast<size_t>(q)], code, a_.Forward())) next.push_back(q);
    if (matched || ends) next.push_back(-1);
  } else {
    if (s != kDead) {
      bool accepting = false;
      for (int32_t q : Closure(sets_[static_cast<size_t>(s)], &accepting))
        if (Accepts(a_.positions[static_cast<size_t>(q)], code, a_.Forward())) next.push_back(q);
    }
    // Re-adding position 0 after every code lets a match begin anywhere.
    if (mode_ == Mode::kUnanchored) next.push_back(0);
  }
  // The table is not written here, since row `s` no longer exists after Reset.
  if (sets_.size() >= kMaxStates) {
    // Start the table afresh; only the state being entered is needed from here on.
    Reset();
    return Intern(std::move(next));
  }
  const int t = Intern(std::move(next));
  // The mark is set when either flag bit is set.
  table_[static_cast<size_t>(s) * static_cast<size_t>(classCount_) + static_cast<size_t>(k)] =
      t | (accepting_[static_cast<size_t>(t)] ? kMarked : 0);
  return t;
}

}  // namespace vq::re
