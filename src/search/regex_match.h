// The matcher: one attempt at one text place, a depth-first walk over a compiled automaton.
//
// From the current position the walk tries the entries of its follow list in order; an accepted
// entry with later alternatives leaves a choice point, and a rejected walk resumes at the newest
// choice point. The choice stack holds at most kChoiceLimit points; when it is full a new point
// replaces the newest one (those alternatives are given up) and the result says so.
//
// Two rules keep every walk finite and its cost bounded by pattern size times text length: a
// state (position, text place, whether anything was consumed) that the attempt has entered
// before is not entered again, since from it the walk can only fail again or go round a loop
// of zero-width positions; and group records are part of a choice point, so that a match
// reports the groups of the path that matched, never those of an abandoned one.
//
// Text is anything with the operations of StringText: codes at places (characters 0-255 with
// case folded when asked, kCodeLF and kCodeCRLF for line ends, kCodeEnd beyond either end) and
// steps to the next and previous character.
#pragma once

#include <cstdint>
#include <vector>

#include "search/regex.h"

namespace vq::re {

inline constexpr int kChoiceLimit = 128;

// A string as matcher text. Places are byte offsets; -1 stands before the first byte and `size`
// after the last.
struct StringText {
  struct Place {
    int64_t off = 0;
  };
  const uint8_t* bytes = nullptr;
  int64_t size = 0;
  bool fold = false;

  int Code(Place p) const {
    if (p.off < 0 || p.off >= size) return kCodeEnd;
    const int c = bytes[p.off];
    if (c == '\n') return kCodeLF;
    if (c == '\r' && p.off + 1 < size && bytes[p.off + 1] == '\n') return kCodeCRLF;
    return fold && c >= 'A' && c <= 'Z' ? c + 32 : c;
  }
  Place Next(Place p) const {
    if (p.off >= size) return p;
    return {p.off + (Code(p) == kCodeCRLF ? 2 : 1)};
  }
  Place Prev(Place p) const {
    if (p.off <= 0) return {-1};
    if (bytes[p.off - 1] == '\n' && p.off >= 2 && bytes[p.off - 2] == '\r') return {p.off - 2};
    return {p.off - 1};
  }
};

// The set of walk states entered during one attempt: an open-addressed table that grows to a
// fixed ceiling. At the ceiling it starts afresh, so memory stays bounded whatever the text.
class StateSet {
 public:
  void Reset() {
    if (++generation_ == 0) {
      for (Slot& s : slots_) s.generation = 0;
      generation_ = 1;
    }
    count_ = 0;
  }
  // True when `key` was not yet in the set (it is now).
  bool Insert(uint64_t key);

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t generation = 0;
  };
  std::vector<Slot> slots_;
  uint32_t generation_ = 1;
  size_t count_ = 0;
};

template <class Place>
struct GroupSlot {
  Place at{};
  bool set = false;
};

// The outcome of one attempt.
template <class Place>
struct Attempt {
  bool matched = false;
  bool consumed = false;  // at least one character was read into the match
  bool overflow = false;  // the choice stack was full at some point: alternatives were given up
  Place end{};            // the last character consumed, or the attempt's place when none was
  // Tagged automata: slot 0 the cursor marker, 2g-1 and 2g where group g starts and where it
  // ends (the place after its last character).
  std::vector<GroupSlot<Place>> slots;
};

template <class Text>
class Matcher {
 public:
  using Place = typename Text::Place;

  explicit Matcher(const Automaton& a) : a_(a) {
    if (a.flags & kTagged) slotCount_ = 1 + 2 * static_cast<size_t>(a.groupCount);
  }

  // Runs one attempt at `start`, forward for a forward automaton, backward otherwise.
  Attempt<Place> Run(const Text& text, Place start);

 private:
  struct Choice {
    int position;
    size_t next;  // the follow-list entry to try when the walk comes back here
    Place at;
    bool inPlace;
  };

  Place Step(const Text& t, Place p) const { return forward_ ? t.Next(p) : t.Prev(p); }
  bool ZeroWidth(int32_t kind) const {
    return kind == kGroupOpen || kind == kGroupClose || kind == kCursorMarker ||
           kind == kLineStart || (kind == kLineEnd && forward_);
  }

  const Automaton& a_;
  bool forward_ = true;
  size_t slotCount_ = 0;
  std::vector<Choice> choices_;
  std::vector<GroupSlot<Place>> saved_;  // slotCount_ slots per choice point
  StateSet states_;
};

template <class Text>
Attempt<typename Text::Place> Matcher<Text>::Run(const Text& text, Place start) {
  forward_ = a_.Forward();
  Attempt<Place> result;
  result.slots.assign(slotCount_, {});
  std::vector<GroupSlot<Place>>& slots = result.slots;
  choices_.clear();
  states_.Reset();

  int current = 0;
  size_t next = 0;
  Place at = start;
  bool inPlace = true;
  for (;;) {
    const std::vector<int32_t>& follow = a_.positions[static_cast<size_t>(current)].follow;
    bool moved = false;
    for (size_t i = next; i < follow.size(); ++i) {
      const int q = follow[i];
      const Position& pos = a_.positions[static_cast<size_t>(q)];
      Place to = at;
      bool toInPlace = inPlace;
      bool accept = false;
      const int32_t kind = pos.kind;
      if (kind < 0x8000 || kind == kClass || (kind == kLineEnd && !forward_)) {
        to = inPlace ? at : Step(text, at);
        const int code = text.Code(to);
        if (kind < 0x8000) {
          accept = code == kind || (kind == '\n' && (code == kCodeLF || code == kCodeCRLF));
        } else if (kind == kClass) {
          accept = code != kCodeEnd && pos.set->Has(code);
        } else {
          accept = code >= kCodeEnd;
        }
        toInPlace = false;
      } else {
        switch (kind) {
          case kEndOfPattern:
            result.matched = true;
            result.consumed = !inPlace;
            result.end = at;
            return result;
          case kLineStart: {
            const int before =
                forward_ ? text.Code(inPlace ? text.Prev(at) : at) : text.Code(text.Prev(at));
            accept = before >= kCodeEnd;
            break;
          }
          case kLineEnd:
            accept = text.Code(inPlace ? at : text.Next(at)) >= kCodeEnd;
            break;
          default:
            accept = true;
            break;  // groups and the cursor marker
        }
        // An empty loop back to this position is left for the alternatives after it.
        if (accept && q == current && i == 0 && i + 1 < follow.size() && ZeroWidth(kind))
          accept = false;
      }
      if (!accept) continue;
      const uint64_t key = (static_cast<uint64_t>(to.off + 1) << 17) |
                           (static_cast<uint64_t>(q) << 1) | (toInPlace ? 1u : 0u);
      if (!states_.Insert(key)) continue;
      if (i + 1 < follow.size()) {
        if (choices_.size() == kChoiceLimit) {
          choices_.pop_back();
          saved_.resize(saved_.size() - slotCount_);
          result.overflow = true;
        }
        choices_.push_back({current, i + 1, at, inPlace});
        saved_.insert(saved_.end(), slots.begin(), slots.end());
      }
      if (slotCount_ > 0 && (kind == kGroupOpen || kind == kGroupClose || kind == kCursorMarker)) {
        size_t slot = 0;
        if (kind != kCursorMarker) {
          slot = pos.group == 0 ? 0 : 2 * static_cast<size_t>(pos.group) - (kind == kGroupOpen);
        }
        if (kind == kCursorMarker || pos.group != 0)
          slots[slot] = {inPlace ? at : Step(text, at), true};
      }
      current = q;
      at = to;
      inPlace = toInPlace;
      next = 0;
      moved = true;
      break;
    }
    if (moved) continue;
    if (choices_.empty()) return result;
    const Choice c = choices_.back();
    choices_.pop_back();
    std::copy(saved_.end() - static_cast<std::ptrdiff_t>(slotCount_), saved_.end(), slots.begin());
    saved_.resize(saved_.size() - slotCount_);
    current = c.position;
    next = c.next;
    at = c.at;
    inPlace = c.inPlace;
  }
}

}  // namespace vq::re
