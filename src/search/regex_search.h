// Search programs and scans: what a buffer search, a backward search and the string functions
// run. A program holds the main automaton (tagged, forward: it records groups, the cursor marker
// and the real end of a match), a scan automaton that is tried at successive start places (the
// reversed one for a backward search), and the first-position list that tells at which places
// an attempt can begin at all.
//
// A scan gives the same matches as trying the scan automaton at every place in the direction of
// travel. What makes it fast changes no result: the first-position list, and a deterministic
// automaton that rejects places where no match can begin before the walk runs there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/regex.h"
#include "search/regex_dfa.h"
#include "search/regex_match.h"
#include "store/block_store.h"

namespace vq::re {

inline constexpr uint32_t kHighlight = 0x2000;  // high search bit: a backward scan reads forward

// One entry of the first-position list: the kind of a position that can come first, its number
// and its leaf flags (the "." flag counted as none).
struct FirstEntry {
  int32_t kind;
  int position;
  uint8_t leafFlags;
};

// The first-position list as tables over codes: whether an attempt can begin at a place, from
// the code at the place and the code of the place visited before it.
struct Filter {
  bool always = false;               // an entry calls at every place
  std::array<bool, 259> code{};      // an entry that looks only at the code accepts it
  std::array<uint64_t, 259> plus{};  // bit e: the e-th first item under "+" accepts the code
  bool lineStart = false;            // a "^" entry: the code before is a line end
  bool skippable = false;            // a forward scan may pass over bytes with `bytes`
  std::array<uint64_t, 256> bytes{};
  bool Calls(int at, int before) const {
    return always || code[static_cast<size_t>(at)] ||
           (plus[static_cast<size_t>(at)] & ~plus[static_cast<size_t>(before)]) != 0 ||
           (lineStart && before >= kCodeEnd);
  }
};

struct Program {
  std::string pattern;
  uint32_t flags = 0;  // the main compile's flags with the caller's forward and high bits
  std::unique_ptr<Automaton> main;
  std::unique_ptr<Automaton> scan;  // may be absent: the main automaton scans then
  std::vector<FirstEntry> first;
  Filter filter;
  std::unique_ptr<Dfa> dfa;  // over the automaton that scans
  // With a filter that lets every place through: the unanchored automaton, which finds the end
  // of the first possible match so that no place is tried before one can be.
  std::unique_ptr<Dfa> anyStart;
  // Forward programs whose matches are never empty: the leftmost automaton finds the end of a
  // match of the earliest place that has one, and the reversed automaton, read back from that
  // end, finds the place.
  std::unique_ptr<Dfa> leftmost;
  std::unique_ptr<Automaton> reversed;
  std::unique_ptr<Dfa> readBack;
  bool Plain() const { return !(flags & kHasMeta); }
  bool Forward() const { return flags & kForward; }
  const Automaton& Scanner() const { return scan ? *scan : *main; }
};

// Compiles a search program from a pattern and a search flags word (twelve compile bits and the
// high bits). Null for a bad pattern, with `error` filled.
std::unique_ptr<Program> CompileProgram(std::string_view pattern, uint32_t flags,
                                        CompileError* error = nullptr);

// A match found by a scan. `end` is the last character of the match, or its start when it is
// empty; group slots come from the main automaton (see Attempt).
template <class Place>
struct Found {
  bool found = false;
  bool empty = false;
  bool overflow = false;  // some attempt ran out of choice points: a match may have been missed
  Place start{};
  Place end{};
  Place cursor{};  // the cursor marker's place, else the start
  std::vector<GroupSlot<Place>> slots;
};

// Buffer text read through the position iterator, as matcher text. Places carry the byte offset
// from the start of the text beside the TextPos.
struct BufferText {
  struct Place {
    int64_t off = 0;
    TextPos pos = 0;
  };
  bool fold = false;
  TextPos first = 0;  // the first byte of the text

  int Code(Place p) const;
  Place Next(Place p) const;
  Place Prev(Place p) const;
};

// Scans strings and buffers from `from`: forward to the end, or backward to the start, as the
// program's forward bit says. An attempt runs at `from` itself and at each later place.
Found<StringText::Place> FindInString(Program& program, std::string_view text, int64_t from);
Found<BufferText::Place> FindInBuffer(Program& program, TextPos from);
// The same from a place whose offset is known (a scan going on after a match).
Found<BufferText::Place> FindInBuffer(Program& program, BufferText::Place from);

// The same scans without the first-position list and the rejecting automaton: the attempt runs
// at every place. Slow; tests compare it with the scans above.
Found<StringText::Place> FindInStringEveryPlace(Program& program, std::string_view text,
                                                int64_t from);

}  // namespace vq::re
