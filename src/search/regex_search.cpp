#include "search/regex_search.h"

#include <cstring>

#include "storage/position.h"

namespace vq::re {

namespace {

void BuildFilter(Program& program) {
  Filter& f = program.filter;
  const Automaton& a = program.Scanner();
  const bool reads = a.Forward();
  // A backward scan whose attempts read forward takes every place; so does one without a list.
  if (!program.scan || program.Forward() != reads) f.always = true;
  int plusCount = 0;
  for (const FirstEntry& e : program.first) {
    const Position& p = a.positions[static_cast<size_t>(e.position)];
    if (Consumes(a, p)) {
      if (e.leafFlags & kLeafStar) {
        f.always = true;
      } else if (e.leafFlags & kLeafPlusFirst) {
        if (plusCount == 63) {
          f.always = true;
          continue;
        }
        for (int c = 0; c < 259; ++c)
          if (Accepts(p, c, reads)) f.plus[static_cast<size_t>(c)] |= uint64_t{1} << plusCount;
        ++plusCount;
      } else {
        for (int c = 0; c < 259; ++c)
          if (Accepts(p, c, reads)) f.code[static_cast<size_t>(c)] = true;
      }
    } else if (e.kind == kLineStart && reads) {
      f.lineStart = true;
    } else if (e.kind == kLineEnd && reads) {
      for (int c = kCodeEnd; c < 259; ++c) f.code[static_cast<size_t>(c)] = true;
    } else {
      f.always = true;  // the end of the pattern, or a zero-width test read backwards
    }
  }
  // Raw bytes as the skipping loops of a scan see them: the "+" bits of the byte's code,
  // and a bit of its own for a byte that an entry accepts outright. A CR always stops the loop.
  f.skippable = !f.always && !f.lineStart;
  constexpr uint64_t kOutright = uint64_t{1} << 63;
  for (int b = 0; b < 256; ++b) {
    int code = b == '\n' ? kCodeLF : b;
    if ((a.flags & kIgnoreCase) && b >= 'A' && b <= 'Z') code = b + 32;
    f.bytes[static_cast<size_t>(b)] =
        f.plus[static_cast<size_t>(code)] | (f.code[static_cast<size_t>(code)] ? kOutright : 0);
  }
  f.bytes['\r'] = ~uint64_t{0};
}

}  // namespace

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
  BuildFilter(*program);
  program->dfa = std::make_unique<Dfa>(program->Scanner());
  if (program->Forward() == program->Scanner().Forward())
    program->anyStart = std::make_unique<Dfa>(program->Scanner(), Dfa::Mode::kUnanchored);
  if (program->Forward() && program->Scanner().Forward() &&
      !program->dfa->Accepting(program->dfa->Start())) {
    program->reversed = Compile(pattern, search & ~(kForward | kMaximal));
    if (program->reversed) {
      program->leftmost = std::make_unique<Dfa>(program->Scanner(), Dfa::Mode::kLeftmost);
      program->readBack = std::make_unique<Dfa>(*program->reversed, Dfa::Mode::kAnchored, true);
    }
  }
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
  // The parts of a scan that the block-reading loops below reuse.
  using Place = typename Text::Place;

  Scan(Program& program, const Text& text, bool filters)
      : program_(program),
        text_(text),
        forward_(program.Forward()),
        readsForward_(program.Scanner().Forward()),
        filters_(filters && !(forward_ != readsForward_)),
        scanner_(program.Scanner()),
        main_(*program.main) {
    exactAnchors_ = forward_ && readsForward_ && program.scan != nullptr;
    for (const Position& p : program.Scanner().positions)
      if (p.kind == kLineStart || p.kind == kLineEnd) exactAnchors_ = false;
  }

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
    Begin(from);
    for (;;) {
      if (forward_ ? text_.Code(at) == kCodeEnd && at.off >= 0 : at.off < 0) return found;
      if (filters_ && Reachable(at) == kStop) return found;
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

  // Whether the first-position list calls for an attempt at `at`.
  bool Candidate(Place at, Place before) {
    return program_.filter.Calls(text_.Code(at), text_.Code(before));
  }

  // Whether a match can begin at `at` or later. The rejecting automaton alone may read far ahead
  // from every place (a pattern like "(a|b)*c" over a long run of a and b); once it has read
  // much more than the scan has advanced, the unanchored automaton takes over: one pass finds
  // where the first possible match ends, and places up to there are tried before the next pass.
  enum { kStop, kGo, kGoIteratorMoved };
  void Begin(Place from) { from_ = from; }
  int Reachable(Place at) {
    if (!limited_ && work_ < nextCheck_) return kGo;
    return ReachableAfterWork(at);
  }
  int ReachableAfterWork(Place at) {
    if (!limited_) {
      const int64_t advanced = at.off > from_.off ? at.off - from_.off : from_.off - at.off;
      nextCheck_ = 4 * advanced + 4096;
      if (!program_.anyStart || work_ < nextCheck_) return kGo;
      limited_ = true;
    } else if (forward_ ? at.off <= limit_.off : at.off >= limit_.off) {
      return kGo;
    }
    return Limit(at, &limit_) ? kGoIteratorMoved : kStop;
  }
  int64_t work_ = 0;  // codes read by the rejecting automaton
  int64_t nextCheck_ = 4096;

  // Where the first possible match that begins at `at` or later ends; false when none can.
  bool Limit(Place at, Place* end) {
    Dfa& dfa = *program_.anyStart;
    int s = dfa.Start();
    size_t ends = 0;
    for (Place p = at;;) {
      if (dfa.Accepting(s)) {
        *end = p;
        return true;
      }
      const int code = text_.Code(p);
      // Past the ends of the text only "$" read backwards accepts anything, once per position.
      if (code == kCodeEnd && ++ends > PositionCount()) return false;
      s = dfa.Step(s, code);
      if (s == Dfa::kDead) return false;
      p = readsForward_ ? text_.Next(p) : text_.Prev(p);
    }
  }

  // Whether the rejecting automaton lets a match begin at `at`.
  bool Possible(Place at) {
    Dfa& dfa = *program_.dfa;
    int s = dfa.Start();
    size_t ends = 0;
    for (Place p = at;; ++work_) {
      if (dfa.Accepting(s)) return true;
      const int code = text_.Code(p);
      if (code == kCodeEnd && ++ends > PositionCount()) return false;
      s = dfa.Step(s, code);
      if (s == Dfa::kDead) return false;
      p = readsForward_ ? text_.Next(p) : text_.Prev(p);
    }
  }

  size_t PositionCount() const { return program_.Scanner().positions.size(); }

  // Runs the attempt at `at` and turns it into a match. When the rejecting automata are exact
  // (no "^" or "$") and said yes, only the main automaton needs to run: it matches there too.
  bool Confirm(Place at, Found<Place>& found) {
    if (exactAnchors_) {
      Attempt<Place> full = main_.Run(text_, at);
      found.overflow |= full.overflow;
      if (!full.matched) return false;
      found.found = true;
      found.start = at;
      found.end = full.end;
      found.empty = !full.consumed;
      found.cursor = !full.slots.empty() && full.slots[0].set ? full.slots[0].at : at;
      found.slots = std::move(full.slots);
      return true;
    }
    const Attempt<Place> attempt = scanner_.Run(text_, at);
    found.overflow |= attempt.overflow;
    return attempt.matched && Finish(at, attempt, found);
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
  Matcher<Text>& Scanner() { return scanner_; }

 private:
  bool forward_;       // the direction in which start places are taken
  bool readsForward_;  // the direction in which an attempt reads
  bool filters_;
  Matcher<Text> scanner_;
  Matcher<Text> main_;
  Place from_{};
  bool exactAnchors_ = false;
  bool limited_ = false;
  Place limit_{};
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

namespace {

using BufferPlace = BufferText::Place;

// Bytes of one block of the buffer text, read in place.
struct Chunk {
  const uint8_t* data = nullptr;
  int count = 0;
  BlockId block = kNoBlock;
  int first = 0;    // offset in the block of data[0]
  int64_t off = 0;  // text offset of data[0]
  TextPos Pos(int i) const { return MakeTextPos(block, first + i); }
  BufferPlace Place(int i) const { return {off + i, Pos(i)}; }
};

// The bytes from `at` to the end of its block, through the iterator's bulk read. False at the
// end of the text.
bool LoadForward(Chunk& c, BufferPlace at) {
  PosSet(at.pos);
  if (PosChar() == kCharEnd) return false;
  const TextPos here = PosCurrent();
  c.block = TextPosBlock(here);
  c.first = TextPosOffset(here);
  c.off = at.off;
  c.data = PosStreamNext(BLOCK_SIZE, &c.count);
  return c.count > 0;
}

// The whole block holding `at`; returns the index of `at` in it.
int LoadBackward(Chunk& c, BufferPlace at) {
  PosSet(at.pos);
  const TextPos here = PosCurrent();
  c.block = TextPosBlock(here);
  c.first = 0;
  const int index = TextPosOffset(here);
  c.off = at.off - index;
  c.data = VmBlockData(c.block);
  c.count = VmDesc(c.block).length;
  return index;
}

int Fold(int b, bool fold) {
  return fold && b >= 'A' && b <= 'Z' ? b + 32 : b;
}

int Next(Dfa& dfa, int s, int k) {
  return dfa.Next(s, k);
}

// Runs the rejecting automaton forward from index i of the chunk: 1 a match may begin there,
// 0 none can, -1 the chunk ended first.
int DfaForward(Dfa& dfa, const Chunk& c, int i, int64_t& work) {
  const uint8_t* classes = dfa.ByteClasses();
  const int crlf = dfa.ClassOf(kCodeCRLF);
  int s = dfa.Start();
  for (int j = i;; ++j, ++work) {
    if (dfa.Accepting(s)) return 1;
    if (j >= c.count) return -1;
    const int b = c.data[j];
    int k = classes[b];
    if (b == '\r') {
      if (j + 1 >= c.count) return -1;
      if (c.data[j + 1] == '\n') {
        k = crlf;
        ++j;
      }
    }
    s = Next(dfa, s, k);
    if (s == Dfa::kDead) return 0;
  }
}

// The same backward from index i, whose code is `code`: the reversed automaton reads down.
int DfaBackward(Dfa& dfa, const Chunk& c, int i, int code, int64_t& work) {
  const uint8_t* classes = dfa.ByteClasses();
  const int crlf = dfa.ClassOf(kCodeCRLF);
  int s = dfa.Start();
  if (dfa.Accepting(s)) return 1;
  s = Next(dfa, s, dfa.ClassOf(code));
  for (int j = i - 1;; --j, ++work) {
    if (s == Dfa::kDead) return 0;
    if (dfa.Accepting(s)) return 1;
    if (j < 1) return -1;
    const int b = c.data[j];
    int k = classes[b];
    if (b == '\n' && c.data[j - 1] == '\r') {
      k = crlf;
      --j;
    }
    s = Next(dfa, s, k);
  }
}

// The inner loop of a forward scan: from index i, passes over every place of the chunk at which
// the first-position list calls for no attempt or the rejecting automaton rules a match out.
// Returns the first place that needs more (a possible match, a CR, the automaton reaching the
// end of the chunk), or the chunk's length.
int PassOver(Dfa& dfa, const Filter& filter, const Chunk& c, int i, int before, int64_t& work) {
  const uint8_t* data = c.data;
  const int count = c.count;
  const uint8_t* classes = dfa.ByteClasses();
  uint64_t previous = before < 259 ? filter.plus[static_cast<size_t>(before)] : 0;
  for (;;) {
    while (i < count) {
      const uint64_t m = filter.bytes[data[i]];
      if (m & ~previous) break;
      previous = m;
      ++i;
    }
    if (i >= count || data[i] == '\r') return i;
    int s = dfa.Start();
    int j = i;
    for (;;) {
      if (dfa.Accepting(s)) return i;
      if (j >= count || data[j] == '\r') return i;
      s = Next(dfa, s, classes[data[j]]);
      ++j;
      if (s == Dfa::kDead) break;
    }
    work += j - i;
    previous = filter.bytes[data[i]] & ~(uint64_t{1} << 63);
    ++i;
  }
}

Found<BufferPlace> ScanForward(Scan<BufferText>& scan, const BufferText& t, BufferPlace from) {
  Found<BufferPlace> found;
  Program& program = scan.program_;
  Dfa& dfa = *program.dfa;
  const Filter& filter = program.filter;
  int before = t.Code(t.Prev(from));
  bool first = true;
  Chunk c;
  if (!LoadForward(c, from)) return found;
  int i = 0;
  for (;;) {
    switch (scan.Reachable(c.Place(i))) {
      case Scan<BufferText>::kStop:
        return found;
      case Scan<BufferText>::kGoIteratorMoved:
        if (!LoadForward(c, c.Place(i))) return found;
        i = 0;
        break;
      default:
        break;
    }
    if (!first && filter.skippable) {
      i = PassOver(dfa, filter, c, i, before, scan.work_);
      if (i > 0) {
        const int last = c.data[i - 1];
        before = last == '\n' ? kCodeLF : Fold(last, t.fold);
      }
      if (i >= c.count) {
        if (!LoadForward(c, c.Place(i))) return found;
        i = 0;
        continue;
      }
    }
    const int b = c.data[i];
    int code = Fold(b, t.fold);
    int width = 1;
    bool reload = false;
    if (b == '\n') {
      code = kCodeLF;
    } else if (b == '\r') {
      if (i + 1 < c.count) {
        code = c.data[i + 1] == '\n' ? kCodeCRLF : '\r';
      } else {
        code = t.Code(c.Place(i));
        reload = true;
      }
      if (code == kCodeCRLF) width = 2;
    }
    if (first || filter.Calls(code, before)) {
      const BufferPlace at = c.Place(i);
      int verdict = DfaForward(dfa, c, i, scan.work_);
      if (verdict < 0) {
        verdict = scan.Possible(at);
        reload = true;
      }
      if (verdict > 0) {
        reload = true;
        const Attempt<BufferPlace> attempt = scan.Scanner().Run(t, at);
        found.overflow |= attempt.overflow;
        if (attempt.matched && scan.Finish(at, attempt, found)) return found;
      }
    }
    first = false;
    before = code;
    i += width;
    if (reload || i >= c.count) {
      if (!LoadForward(c, c.Place(i))) return found;
      i = 0;
    }
  }
}

// Forward scan with the leftmost automaton: one pass over the blocks finds the end of a match of
// the earliest place that has one (a superset of the walk's matches: "^" and "$" count as
// passed), the reversed automaton read back from that end finds the place, and the walk runs
// there. When the walk does not confirm it, the scan goes on from the next place.
Found<BufferPlace> ScanLeftmost(Scan<BufferText>& scan, const BufferText& t, BufferPlace from) {
  Found<BufferPlace> found;
  Program& program = scan.program_;
  Dfa& dfa = *program.leftmost;
  Dfa& back = *program.readBack;
  const uint8_t* classes = dfa.ByteClasses();
  const int crlf = dfa.ClassOf(kCodeCRLF);
  for (BufferPlace at = from;;) {
    Chunk c;
    if (!LoadForward(c, at)) return found;
    int s = dfa.Start();
    bool ended = false;
    BufferPlace end{};
    BufferPlace last{};  // the place of the last code read, when not in this block
    int lastIndex = -1;  // its index in the block, when it is
    const int classCount = dfa.ClassCount();
    int i = 0;
    for (;;) {
      // The tight part: bytes inside the block, no CR.
      const int32_t* table = dfa.Table();
      const uint8_t* flags = dfa.Flags();
      bool marked = flags[s] != 0;
      for (;;) {
        if (marked) {
          if (flags[s] & 2) break;
          ended = true;
          end = lastIndex >= 0 ? c.Place(lastIndex) : last;
        }
        if (i >= c.count || c.data[i] == '\r') break;
        const int k = classes[c.data[i]];
        const int next = table[s * classCount + k];
        if (next >= 0) {
          s = next & ~Dfa::kMarked;
          marked = next & Dfa::kMarked;
        } else {
          s = dfa.Fill(s, k);
          table = dfa.Table();
          flags = dfa.Flags();
          marked = flags[s] != 0;
        }
        lastIndex = i++;
      }
      if (lastIndex >= 0) last = c.Place(lastIndex);
      lastIndex = -1;
      if (dfa.Finished(s)) break;
      bool reload = i >= c.count;
      if (!reload) {
        // A CR: a pair when an LF follows, which may be in the next block.
        const BufferPlace here = c.Place(i);
        int code = '\r';
        if (i + 1 < c.count) {
          if (c.data[i + 1] == '\n') code = kCodeCRLF;
        } else {
          code = t.Code(here);
          reload = true;
        }
        s = Next(dfa, s, code == kCodeCRLF ? crlf : classes['\r']);
        last = here;
        i += code == kCodeCRLF ? 2 : 1;
        reload = reload || i >= c.count;
      }
      if (reload) {
        if (!LoadForward(c, c.Place(i))) {
          if (dfa.Accepting(s) && !dfa.Finished(s)) {
            ended = true;
            end = last;
          }
          break;
        }
        i = 0;
      }
    }
    if (!ended) return found;
    // Read back from the end: the earliest place (not before `at`) from which the match can run.
    BufferPlace start = end;
    bool begun = false;
    int r = back.Start();
    for (BufferPlace p = end; p.off >= at.off;) {
      r = back.Step(r, t.Code(p));
      if (r == Dfa::kDead) break;
      if (back.Accepting(r)) {
        start = p;
        begun = true;
      }
      if (p.off == 0) break;
      p = t.Prev(p);
    }
    if (!begun) start = at;  // cannot happen with the same pattern both ways; stay safe
    if (scan.Confirm(start, found)) return found;
    at = t.Next(start);
    if (at.off == start.off) return found;
  }
}

// A pattern without metacharacters, line ends or case folding, forward: a substring search
// inside each block, and across each pair of neighbouring blocks through a small window.
Found<BufferPlace> FindPlain(Scan<BufferText>& scan, const BufferText& t, BufferPlace from) {
  Found<BufferPlace> found;
  const std::string& needle = scan.program_.pattern;
  const size_t m = needle.size();
  Chunk c;
  if (!LoadForward(c, from)) return found;
  // The last m-1 bytes before the current block (they may come from several blocks), with their
  // places, then the first bytes of the block: a match that crosses blocks lies in it.
  std::string window;
  std::vector<BufferPlace> places;
  auto confirm = [&](BufferPlace at) {
    const Attempt<BufferPlace> attempt = scan.Scanner().Run(t, at);
    return attempt.matched && scan.Finish(at, attempt, found);
  };
  for (;;) {
    if (!window.empty()) {
      const size_t keep = window.size();
      window.append(reinterpret_cast<const char*>(c.data),
                    std::min(static_cast<size_t>(c.count), m - 1));
      bool moved = false;
      for (size_t hit = window.find(needle); hit != std::string::npos && hit < keep;
           hit = window.find(needle, hit + 1)) {
        moved = true;
        if (confirm(places[hit])) return found;
      }
      window.resize(keep);
      if (moved && !LoadForward(c, c.Place(0))) return found;
    }
    const void* hit = memmem(c.data, static_cast<size_t>(c.count), needle.data(), m);
    if (hit != nullptr) {
      const int i = static_cast<int>(static_cast<const uint8_t*>(hit) - c.data);
      if (confirm(c.Place(i))) return found;
      window.clear();
      places.clear();
      if (!LoadForward(c, c.Place(i + 1))) return found;
      continue;
    }
    const int take = std::min(c.count, static_cast<int>(m) - 1);
    window.append(reinterpret_cast<const char*>(c.data) + c.count - take,
                  static_cast<size_t>(take));
    for (int i = c.count - take; i < c.count; ++i) places.push_back(c.Place(i));
    if (window.size() > m - 1) {
      const size_t drop = window.size() - (m - 1);
      window.erase(0, drop);
      places.erase(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    if (!LoadForward(c, c.Place(c.count))) return found;
  }
}

Found<BufferPlace> ScanBackward(Scan<BufferText>& scan, const BufferText& t, BufferPlace from) {
  Found<BufferPlace> found;
  Program& program = scan.program_;
  Dfa& dfa = *program.dfa;
  const Filter& filter = program.filter;
  {
    // A scan that starts on the line feed of a CR-LF pair starts on the pair.
    const BufferPlace back = t.Prev(from);
    if (back.off == from.off - 1 && t.Code(back) == kCodeCRLF) from = back;
  }
  BufferPlace at = from;
  int before = kCodeEnd;
  bool first = true;
  Chunk c;
  bool loaded = false;
  int i = 0;  // index of `at` in the chunk while loaded
  for (;;) {
    if (at.off < 0) return found;
    switch (scan.Reachable(at)) {
      case Scan<BufferText>::kStop:
        return found;
      case Scan<BufferText>::kGoIteratorMoved:
        loaded = false;
        break;
      default:
        break;
    }
    if (loaded && !first && filter.skippable && i >= 2 && i < c.count) {
      // Pass over bytes that cannot begin a match, down to the block's second byte.
      uint64_t previous = before < 259 ? filter.plus[static_cast<size_t>(before)] : 0;
      const int was = i;
      while (i >= 2) {
        const uint64_t m = filter.bytes[c.data[i]];
        if (m & ~previous) break;
        previous = m;
        --i;
      }
      if (i < was) {
        const int last = c.data[i + 1];
        before = last == '\n' ? kCodeLF : Fold(last, t.fold);
        at = c.Place(i);
      }
    }
    // Places near the start of a block, and the first after a load, are read through the
    // iterator: a CR-LF pair may straddle blocks, and a CR there may begin a pair.
    const bool fast = loaded && i >= 1 && i < c.count && c.data[i] != '\r';
    int code;
    int index = i;  // where the character at `at` begins
    if (fast) {
      const int b = c.data[i];
      code = Fold(b, t.fold);
      if (b == '\n') {
        code = kCodeLF;
        if (c.data[i - 1] == '\r') {
          code = kCodeCRLF;
          index = i - 1;
          at = c.Place(index);
        }
      }
    } else {
      code = t.Code(at);
    }
    bool stale = !fast;  // the iterator was used: the chunk's bytes may have moved
    if (first || filter.Calls(code, before)) {
      int verdict = fast ? DfaBackward(dfa, c, index, code, scan.work_) : -1;
      if (verdict < 0) {
        verdict = scan.Possible(at);
        stale = true;
      }
      if (verdict > 0) {
        stale = true;
        const Attempt<BufferPlace> attempt = scan.Scanner().Run(t, at);
        found.overflow |= attempt.overflow;
        if (attempt.matched && scan.Finish(at, attempt, found)) return found;
      }
    }
    first = false;
    before = code;
    if (!stale && index >= 2) {
      i = index - 1;
      at = c.Place(i);
      continue;
    }
    at = t.Prev(at);
    if (at.off < 0) return found;
    i = LoadBackward(c, at);
    loaded = true;
  }
}

}  // namespace

Found<BufferText::Place> FindInBuffer(Program& program, TextPos from) {
  const TextSource& source = PosSource();
  if (source.first == nullptr || *source.first == kNoBlock) return {};
  const int offset = PosOffsetOf(from);
  return FindInBuffer(program, BufferText::Place{offset, PosFromOffset(offset)});
}

Found<BufferText::Place> FindInBuffer(Program& program, BufferText::Place start) {
  const TextSource& source = PosSource();
  if (source.first == nullptr || *source.first == kNoBlock) return {};
  BufferText t;
  t.fold = program.flags & kIgnoreCase;
  t.first = MakeTextPos(*source.first, 0);
  Scan<BufferText> scan(program, t, true);
  scan.Begin(start);
  if (program.filter.always && program.Forward() != program.Scanner().Forward())
    return scan.Run(start);
  if (!program.Forward()) return ScanBackward(scan, t, start);
  if (program.Plain() && !t.fold && program.pattern.find_first_of("\r\n") == std::string::npos &&
      program.pattern.size() > 1)
    return FindPlain(scan, t, start);
  if (program.leftmost) return ScanLeftmost(scan, t, start);
  return ScanForward(scan, t, start);
}

}  // namespace vq::re
