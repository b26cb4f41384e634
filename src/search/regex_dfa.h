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

  // An unanchored automaton may begin a match at every code it reads: it finds where the first
  // possible match ends.
  explicit Dfa(const Automaton& a, bool unanchored = false);

  // The state before any code is read: position 0.
  int Start() { return start_; }
  // The state after reading `code` (0-255 already folded, kCodeLF, kCodeCRLF) in state `s`.
  int Step(int s, int code) {
    const int k = classOf_[static_cast<size_t>(code)];
    const int t =
        table_[static_cast<size_t>(s) * static_cast<size_t>(classCount_) + static_cast<size_t>(k)];
    return t >= 0 ? t : Fill(s, k);
  }
  // True when the end of the pattern can be reached from the state without reading more.
  bool Accepting(int s) const { return accepting_[static_cast<size_t>(s)]; }
  // Raw bytes to classes: LF and CR map to the classes of kCodeLF and of a lone CR; the caller
  // tells a CR-LF pair apart. Case folding is included.
  const uint8_t* ByteClasses() const { return byteClass_; }
  int ClassOf(int code) const { return classOf_[static_cast<size_t>(code)]; }
  int ClassCount() const { return classCount_; }
  // Row of state `s`: entries are next states, or -1 where not yet computed.
  const int32_t* Row(int s) const {
    return &table_[static_cast<size_t>(s) * static_cast<size_t>(classCount_)];
  }
  // Computes a transition. Past the bound on states the table starts afresh, so only the state
  // returned stays valid.
  int Fill(int s, int k);

 private:
  int Intern(std::vector<int32_t> set);
  std::vector<int32_t> Closure(const std::vector<int32_t>& set, bool* accepting) const;

  const Automaton& a_;
  std::vector<int> classOf_;         // code 0-258 -> class
  std::vector<int> representative_;  // class -> one code of it
  uint8_t byteClass_[256] = {};
  int classCount_ = 0;
  std::vector<std::vector<int32_t>> sets_;
  std::map<std::vector<int32_t>, int> ids_;
  std::vector<int32_t> table_;
  std::vector<bool> accepting_;
  int start_ = 1;
  bool unanchored_ = false;
};

// Whether a position consumes a code, and whether it accepts `code` (the matcher's tests).
bool Consumes(const Automaton& a, const Position& p);
bool Accepts(const Position& p, int code, bool forward);

}  // namespace vq::re
