// The scans against a reference written straight from the matching algorithm: a depth-first walk
// over the automaton at every place in turn, with no first-position list, no rejecting automaton
// and no record of states already tried. Random patterns over a small alphabet with line ends of
// both kinds, random texts, every flag combination that changes meaning: any difference fails.
// Cases where the reference runs out of choice points or steps are left out (the walk's result
// then depends on what was given up), and counted so that they stay rare.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "search/regex_search.h"

namespace vq::re {
namespace {

using Place = StringText::Place;

// One walk's outcome: whether the end of the pattern was reached, whether any character was read
// on the way, the last place read, and the group and cursor slots as they stood on the path that
// matched.
struct Reference {
  bool matched = false;
  bool consumed = false;
  bool givenUp = false;  // the choice stack overflowed or the step budget ran out
  Place end{};
  std::vector<GroupSlot<Place>> slots;
};

// Depth-first search over the automaton: at each position the follow list is tried in order, the
// first accepting follower is taken and the untried rest are saved as a Choice; a dead end resumes
// the newest Choice. The walk returns as soon as kEndOfPattern appears in a follow list, so follow
// order alone decides which match wins.
Reference Walk(const Automaton& a, const StringText& t, Place start) {
  Reference r;
  const bool forward = a.Forward();
  // Slot 0 is the cursor marker and group g uses slots 2g-1 (open) and 2g (close), so two groups
  // give 5 slots; untagged automata keep no slots at all.
  const size_t slotCount = (a.flags & kTagged) ? 1 + 2 * static_cast<size_t>(a.groupCount) : 0;
  r.slots.assign(slotCount, {});
  struct Choice {
    int position;
    size_t next;
    Place at;
    bool inPlace;
    std::vector<GroupSlot<Place>> slots;
  };
  std::vector<Choice> stack;
  auto step = [&](Place p) { return forward ? t.Next(p) : t.Prev(p); };
  int current = 0;
  size_t next = 0;
  Place at = start;
  // While nothing has been read, `at` is the start place itself and the first reading position
  // reads the character there; after that `at` is the last place read and each read first steps
  // past it.
  bool inPlace = true;
  for (int steps = 0; steps < 100000; ++steps) {
    const auto& follow = a.positions[static_cast<size_t>(current)].follow;
    size_t i = next;
    for (; i < follow.size(); ++i) {
      const Position& pos = a.positions[static_cast<size_t>(follow[i])];
      const int k = pos.kind;
      Place to = at;
      bool accept;
      bool consumes = false;
      if (k == kEndOfPattern) {
        r.matched = true;
        r.consumed = !inPlace;
        r.end = at;
        return r;
      }
      // Positions that read a character: literals (codes below 0x8000), classes, and a line end
      // when walking backward.
      if (k < 0x8000 || k == kClass || (k == kLineEnd && !forward)) {
        to = inPlace ? at : step(at);
        const int code = t.Code(to);
        consumes = true;
        if (k < 0x8000) {
          // A '\n' literal accepts either line-end code, so a CR-LF pair read as one code matches
          // a single "\n".
          accept = code == k || (k == '\n' && (code == kCodeLF || code == kCodeCRLF));
        } else if (k == kClass) {
          accept = code != kCodeEnd && pos.set->Has(code);
        } else {
          accept = code >= kCodeEnd;
        }
      } else if (k == kLineStart) {
        // Forward, a line start checks the character before the start place until something has
        // been read, then the last character read; backward it checks the character before `at`.
        accept = (forward ? t.Code(inPlace ? t.Prev(at) : at) : t.Code(t.Prev(at))) >= kCodeEnd;
      } else if (k == kLineEnd) {
        accept = t.Code(inPlace ? at : t.Next(at)) >= kCodeEnd;
      } else {
        accept = true;
      }
      // A follower that loops back to its own position without reading, when it is tried first and
      // others remain, would repeat forever with no progress; refusing it moves the walk on to the
      // next follower.
      if (accept && !consumes && follow[i] == current && i == 0 && i + 1 < follow.size())
        accept = false;
      if (!accept) continue;
      if (i + 1 < follow.size()) {
        // With 128 choices saved, the newest is dropped before the new one is pushed; the lost
        // branch makes the result untrustworthy, so it is flagged.
        if (stack.size() == 128) {
          stack.pop_back();
          r.givenUp = true;
        }
        // The slots are saved with the choice so that backtracking also undoes group records made
        // on the abandoned path.
        stack.push_back({current, i + 1, at, inPlace, r.slots});
      }
      if (slotCount > 0 &&
          (k == kCursorMarker || ((k == kGroupOpen || k == kGroupClose) && pos.group))) {
        // For example, group 3 opens into slot 5 and closes into slot 6; the place recorded is the
        // one the next read would use.
        const size_t slot = k == kCursorMarker ? 0 : 2 * pos.group - (k == kGroupOpen);
        r.slots[slot] = {inPlace ? at : step(at), true};
      }
      current = follow[i];
      at = to;
      inPlace = inPlace && !consumes;
      next = 0;
      break;
    }
    // A follower was taken, so the outer loop continues from it; otherwise the walk backtracks,
    // and an empty stack means no match from this start.
    if (i < follow.size()) continue;
    if (stack.empty()) return r;
    Choice& c = stack.back();
    current = c.position;
    next = c.next;
    at = c.at;
    inPlace = c.inPlace;
    r.slots = c.slots;
    stack.pop_back();
  }
  // Running out of the 100000-step budget also counts as giving up.
  r.givenUp = true;
  return r;
}

// The reference scan: every place in the direction of travel; the match is then read again
// forward by the main automaton from its start.
std::string ReferenceScan(const Program& p, const StringText& t, int64_t from, bool* givenUp) {
  const bool forward = p.Forward();
  const Automaton& scan = p.Scanner();
  Place at{from};
  for (;;) {
    // A forward scan stops before trying the place at the very end of the text, and a backward one
    // stops below offset 0.
    if (forward ? at.off >= t.size : at.off < 0) return "-";
    const Reference r = Walk(scan, t, at);
    if (r.givenUp) *givenUp = true;
    if (r.matched) {
      // When the scanner reads backward and read something, the place it ended on is where the
      // forward match begins; otherwise the match begins at the scan place.
      Place start = (!scan.Forward() && r.consumed) ? r.end : at;
      const Reference m = Walk(*p.main, t, start);
      if (m.givenUp) *givenUp = true;
      if (m.matched) {
        std::string s = std::to_string(start.off) + "," + std::to_string(m.end.off) +
                        (m.consumed ? "" : " empty");
        for (size_t g = 0; g < m.slots.size(); ++g)
          if (m.slots[g].set)
            s += " " + std::to_string(g) + ":" + std::to_string(m.slots[g].at.off);
        return s;
      }
    }
    // If the main automaton does not confirm a match from this start, the scan moves one place on
    // and tries again.
    at = forward ? t.Next(at) : t.Prev(at);
  }
}

// Builds the same string as ReferenceScan, slot 0 included, so the two results compare directly.
std::string Describe(const Found<Place>& f) {
  if (!f.found) return "-";
  std::string s =
      std::to_string(f.start.off) + "," + std::to_string(f.end.off) + (f.empty ? " empty" : "");
  for (size_t g = 0; g < f.slots.size(); ++g)
    if (f.slots[g].set) s += " " + std::to_string(g) + ":" + std::to_string(f.slots[g].at.off);
  return s;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  std::string Pattern(int depth = 0) {
    std::string s = Sequence(depth);
    while (Chance(5)) s += "|" + Sequence(depth);
    return s;
  }

  std::string Text() {
    std::string s;
    // Up to nine pieces; "a" and "b" are twice as likely as the others, and LF, CR-LF and a lone
    // CR all occur.
    const int n = static_cast<int>(random_() % 10);
    for (int i = 0; i < n; ++i) {
      static const char* const pieces[] = {"a", "b", "a", "b", "\n", "\r\n", "A", "\r"};
      s += pieces[random_() % 8];
    }
    return s;
  }

  uint32_t Flags() {
    static const uint32_t choices[] = {kForward,
                                       kForward | kMaximal,
                                       0,
                                       kMaximal,
                                       kForward | kIgnoreCase,
                                       kForward | kLowAltPrecedence,
                                       kLowAltPrecedence | kMaximal,
                                       kHighlight};
    return choices[random_() % 8];
  }

 private:
  bool Chance(int oneIn) { return random_() % static_cast<uint32_t>(oneIn) == 0; }

  std::string Sequence(int depth) {
    std::string s;
    const int n = 1 + static_cast<int>(random_() % 3);
    for (int i = 0; i < n; ++i) {
      s += Atom(depth);
      // One atom in three is followed by a single repeat operator.
      if (Chance(3)) s += "*+?"[random_() % 3];
    }
    return s;
  }

  std::string Atom(int depth) {
    static const char* const atoms[] = {"a",    "b", "\\n", ".", "[ab]",
                                        "[^a]", "^", "$",   "A", "[\\n]"};
    // Groups nest at most two levels deep, and each level is entered only one time in five.
    if (depth < 2 && Chance(5)) return "(" + Pattern(depth + 1) + ")";
    return atoms[random_() % 10];
  }

  std::mt19937 random_;
};

TEST(RegexDifferential, ScansAgreeWithTheReferenceWalk) {
  Generator gen(6101);
  int compared = 0, givenUp = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string pattern = gen.Pattern();
    const uint32_t flags = gen.Flags();
    auto program = CompileProgram(pattern, flags);
    if (!program) continue;  // low-precedence alternation rejects some shapes
    for (int t = 0; t < 4; ++t) {
      const std::string text = gen.Text();
      // The text is told whether to fold case from the same flag the program was compiled with.
      const StringText st{reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<int64_t>(text.size()), (flags & kIgnoreCase) != 0};
      // Backward programs scan from the end of the text, forward ones from offset 0.
      const int64_t from = program->Forward() ? 0 : static_cast<int64_t>(text.size());
      bool reference_gave_up = false;
      const std::string expected = ReferenceScan(*program, st, from, &reference_gave_up);
      if (reference_gave_up) {
        ++givenUp;
        continue;
      }
      ++compared;
      ASSERT_EQ(Describe(FindInString(*program, text, from)), expected)
          << "pattern \"" << pattern << "\" flags " << flags << " text \"" << text << "\"";
    }
  }
  // Out of at most 12000 comparisons (3000 rounds of four texts), at least 8000 must be made, and
  // given-up cases must stay under one in twenty of those compared.
  EXPECT_GT(compared, 8000);
  EXPECT_LT(givenUp, compared / 20);
}

}  // namespace
}  // namespace vq::re
