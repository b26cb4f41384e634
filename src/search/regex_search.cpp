#include "search/regex_search.h"

#include "storage/position.h"

namespace vq::re {

std::unique_ptr<Program> CompileProgram(std::string_view pattern, uint32_t flags,
                                        CompileError* error) {
  auto program = std::make_unique<Program>();
  program->pattern = std::string(pattern);
  const uint32_t search = flags & kSearchBits;
  program->main = Compile(pattern, search | kForward | kTagged, error);
  if (!program->main) return nullptr;
  const bool forward = flags & kForward;
  if (forward || (flags & kHighlight)) {
    program->scan = Compile(pattern, (search | kForward) & ~kMaximal);
  } else {
    program->scan = Compile(pattern, search & ~kForward);
  }
  program->flags = (program->main->flags & ~kForward) | (flags & (kForward | 0xF000));
  program->flags |= program->main->flags & (kHasGroup | kHasCursor);
  if (program->scan) {
    for (int32_t q : program->scan->positions[0].follow) {
      const Position& p = program->scan->positions[static_cast<size_t>(q)];
      program->first.push_back(
          {p.kind, q, static_cast<uint8_t>(p.leafFlags & (kLeafPlusFirst | kLeafStar))});
    }
  }
  program->dfa = std::make_unique<Dfa>(program->Scanner());
  return program;
}

// --- Buffer text ---------------------------------------------------------------------------------

int BufferText::Code(Place p) const {
  if (p.off < 0) return kCodeEnd;
  PosSet(p.pos);
  const int c = PosChar();
  if (c == kCharEnd) return kCodeEnd;
  if (c == '\n') return kCodeLF;
  if (c == '\r' && PosPeekNext() == '\n') return kCodeCRLF;
  return fold && c >= 'A' && c <= 'Z' ? c + 32 : c;
}

BufferText::Place BufferText::Next(Place p) const {
  if (p.off < 0) {
    PosSet(first);
    return {0, PosCurrent()};
  }
  PosSet(p.pos);
  const int c = PosChar();
  if (c == kCharEnd) return p;
  int n = 1;
  if (c == '\r' && PosPeekNext() == '\n') {
    _PosNextChar();
    n = 2;
  }
  _PosNextChar();
  return {p.off + n, PosCurrent()};
}

BufferText::Place BufferText::Prev(Place p) const {
  if (p.off <= 0) return {-1, first};
  PosSet(p.pos);
  const int c = _PosPrevChar();
  int n = 1;
  if (c == '\n' && p.off >= 2 && PosPeekPrev() == '\r') {
    _PosPrevChar();
    n = 2;
  }
  return {p.off - n, PosCurrent()};
}

// --- Scans ---------------------------------------------------------------------------------------

namespace {

template <class Text>
class Scan {
 public:
  using Place = typename Text::Place;

  Scan(Program& program, const Text& text, bool filters)
      : program_(program),
        text_(text),
        forward_(program.Forward()),
        readsForward_(program.Scanner().Forward()),
        filters_(filters && !(forward_ != readsForward_)),
        scanner_(program.Scanner()),
        main_(*program.main) {}

  Found<Place> Run(Place from) {
    Found<Place> found;
    Place at = from;
    if (!forward_) {
      // A backward scan that starts on the line feed of a CR-LF pair starts on the pair.
      const Place back = text_.Prev(at);
      if (back.off == at.off - 1 && text_.Code(back) == kCodeCRLF) at = back;
    }
    Place before{};
    bool first = true;
    for (;;) {
      if (forward_ ? text_.Code(at) == kCodeEnd && at.off >= 0 : at.off < 0) return found;
      if (first || !filters_ || (Candidate(at, before) && Possible(at))) {
        const Attempt<Place> attempt = scanner_.Run(text_, at);
        found.overflow |= attempt.overflow;
        if (attempt.matched && Finish(at, attempt, found)) return found;
      }
      first = false;
      before = at;
      at = forward_ ? text_.Next(at) : text_.Prev(at);
    }
  }

 private:
  // Whether an entry of the first-position list calls for an attempt at `at`.
  bool Candidate(Place at, Place before) {
    const Automaton& a = program_.Scanner();
    for (const FirstEntry& e : program_.first) {
      const Position& p = a.positions[static_cast<size_t>(e.position)];
      if (Consumes(a, p)) {
        if (e.leafFlags & kLeafStar) return true;
        if (!Accepts(p, text_.Code(at), readsForward_)) continue;
        if (!(e.leafFlags & kLeafPlusFirst) || !Accepts(p, text_.Code(before), readsForward_))
          return true;
      } else if (e.kind == kLineStart) {
        if (text_.Code(text_.Prev(at)) >= kCodeEnd) return true;
      } else if (e.kind == kLineEnd) {
        if (text_.Code(at) >= kCodeEnd) return true;
      } else {
        return true;
      }
    }
    return false;
  }

  // Whether the rejecting automaton lets a match begin at `at`.
  bool Possible(Place at) {
    Dfa& dfa = *program_.dfa;
    int s = dfa.Start();
    int ends = 0;
    for (Place p = at;;) {
      if (dfa.Accepting(s)) return true;
      const int code = text_.Code(p);
      if (code == kCodeEnd && ++ends > 1) return true;
      s = dfa.Step(s, code);
      if (s == Dfa::kDead) return false;
      p = readsForward_ ? text_.Next(p) : text_.Prev(p);
    }
  }

  // Turns a successful attempt into a match; false when the main automaton does not confirm it.
  bool Finish(Place at, const Attempt<Place>& attempt, Found<Place>& found) {
    Place start = at;
    if (!readsForward_ && attempt.consumed) start = attempt.end;
    Attempt<Place> full;
    if (program_.scan) {
      full = main_.Run(text_, start);
      found.overflow |= full.overflow;
      if (!full.matched) return false;
    } else {
      full = attempt;
    }
    found.found = true;
    found.start = start;
    found.end = full.end;
    found.empty = !full.consumed;
    found.cursor = !full.slots.empty() && full.slots[0].set ? full.slots[0].at : start;
    found.slots = std::move(full.slots);
    return true;
  }

  Program& program_;
  const Text& text_;
  bool forward_;       // the direction in which start places are taken
  bool readsForward_;  // the direction in which an attempt reads
  bool filters_;
  Matcher<Text> scanner_;
  Matcher<Text> main_;
};

StringText MakeStringText(const Program& program, std::string_view text) {
  return StringText{reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<int64_t>(text.size()), (program.flags & kIgnoreCase) != 0};
}

}  // namespace

Found<StringText::Place> FindInString(Program& program, std::string_view text, int64_t from) {
  const StringText t = MakeStringText(program, text);
  return Scan<StringText>(program, t, true).Run({from});
}

Found<StringText::Place> FindInStringEveryPlace(Program& program, std::string_view text,
                                                int64_t from) {
  const StringText t = MakeStringText(program, text);
  return Scan<StringText>(program, t, false).Run({from});
}

Found<BufferText::Place> FindInBuffer(Program& program, TextPos from) {
  const TextSource& source = PosSource();
  if (source.first == nullptr || *source.first == kNoBlock) return {};
  BufferText t;
  t.fold = program.flags & kIgnoreCase;
  t.first = MakeTextPos(*source.first, 0);
  BufferText::Place start{PosOffsetOf(from), 0};
  start.pos = PosFromOffset(static_cast<int>(start.off));
  return Scan<BufferText>(program, t, true).Run(start);
}

}  // namespace vq::re
