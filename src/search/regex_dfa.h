// A deterministic automaton built lazily from a position automaton, used only to reject text
// that cannot begin a match before the depth-first walk runs. It reads the same codes as the
// matcher and accepts a superset of what the walk can match: zero-width tests ("^", "$" read
// forwards) count as passed, so a "no" is certain and a "yes" is confirmed by the walk.
//
// States are sets of positions; transitions are computed on first use over classes of codes
// that every position treats alike. The number of states kept is bounded; past the bound the
// table starts afresh, so memory depends on the pattern, never on the text.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "search/regex.h"

namespace vq::re {

class Dfa {
 public:
  static constexpr int kDead = 0;
  // Table entries carry this bit when the state they lead to is accepting or finished, so that
  // a tight loop needs one load per code.
  static constexpr int32_t kMarked = 1 << 30;

  enum class Mode {
    kAnchored,    // a match begins where the automaton starts reading
    kUnanchored,  // a match may begin at every code: finds where the first possible match ends
    // As unanchored, but its states keep the positions in the order of their beginnings; once
    // a match can end, later beginnings are dropped, and the automaton finishes when the
    // earliest beginning that has a match has no way left to go on. The end seen last then
    // belongs to a match of the earliest beginning that has one.
    kLeftmost,
  };
  // `anchorsPass`: "^" and "$" count as passed in either direction (the reversed automaton of a
  // forward pattern, read back from a match's end).
  explicit Dfa(const Automaton& a, Mode mode = Mode::kAnchored, bool anchorsPass = false);

  // The state before any code is read: position 0.
  int Start() { return start_; }
  // The state after reading `code` (0-255 already folded, kCodeLF, kCodeCRLF) in state `s`.
  int Step(int s, int code) {
    const int k = classOf_[static_cast<size_t>(code)];
    const int t =
        table_[static_cast<size_t>(s) * static_cast<size_t>(classCount_) + static_cast<size_t>(k)];
    return t >= 0 ? (t & ~kMarked) : Fill(s, k);
  }
  // True when the end of the pattern can be reached from the state without reading more.
  bool Accepting(int s) const { return accepting_[static_cast<size_t>(s)] & 1; }
  // Leftmost mode: no beginning is left that could still give a match.
  bool Finished(int s) const { return accepting_[static_cast<size_t>(s)] & 2; }
  // Raw bytes to classes: LF and CR map to the classes of kCodeLF and of a lone CR; the caller
  // tells a CR-LF pair apart. Case folding is included.
  const uint8_t* ByteClasses() const { return byteClass_; }
  int ClassOf(int code) const { return classOf_[static_cast<size_t>(code)]; }
  int ClassCount() const { return classCount_; }
  // The next state from `s` by class `k`, computing it when needed.
  int Next(int s, int k) {
    const int t =
        table_[static_cast<size_t>(s) * static_cast<size_t>(classCount_) + static_cast<size_t>(k)];
    return t >= 0 ? (t & ~kMarked) : Fill(s, k);
  }
  // The whole table (row s*ClassCount(); entries -1 where not computed, else the next state
  // with kMarked) and the flags of every state (1 accepting, 2 finished), for tight loops; both
  // move when Fill adds a state.
  const int32_t* Table() const { return table_.data(); }
  const uint8_t* Flags() const { return accepting_.data(); }
  // Computes a transition. Past the bound on states the table starts afresh, so only the state
  // returned stays valid.
  int Fill(int s, int k);

 private:
  int Intern(std::vector<int32_t> set);
  std::vector<int32_t> Closure(const std::vector<int32_t>& set, bool* accepting) const;
  std::vector<int32_t> OrderedClosure(const std::vector<int32_t>& list, bool inject,
                                      bool* ends) const;
  bool Consuming(const Position& p) const {
    return p.kind < 0x8000 || p.kind == kClass ||
           (p.kind == kLineEnd && !a_.Forward() && !anchorsPass_);
  }
  void Reset();

  const Automaton& a_;
  std::vector<int> classOf_;         // code 0-258 -> class
  std::vector<int> representative_;  // class -> one code of it
  uint8_t byteClass_[256] = {};
  int classCount_ = 0;
  std::vector<std::vector<int32_t>> sets_;
  std::map<std::vector<int32_t>, int> ids_;
  std::vector<int32_t> table_;
  std::vector<uint8_t> accepting_;
  int start_ = 1;
  Mode mode_;
  bool anchorsPass_;
};

// Whether a position consumes a code, and whether it accepts `code` (the matcher's tests).
bool Consumes(const Automaton& a, const Position& p);
bool Accepts(const Position& p, int code, bool forward);

}  // namespace vq::re
