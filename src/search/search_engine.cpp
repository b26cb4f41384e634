// The search engine: the flags word, cached programs, one scan from a place, and the selection
// and wrap rules that every buffer search shares.
//
// A search never holds more than one match: it starts a scan at a place, checks what the scan
// found against the limits, and either takes it, passes over it (a column-block miss: the scan
// goes on one character beyond the match's start) or stops. A limited search judges a match by
// its lines and columns, so it reads no further than the first match beyond the selection.
#include "search/search_engine.h"

#include <algorithm>

#include "ground/errors.h"
#include "marks/marks_internal.h"
#include "search/seams.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "velquill/constants.h"
#include "velquill/storage.h"
#include "velquill/util.h"

namespace vq::search {

namespace {

uint32_t g_flags = SEARCH_FORWARD;
Record g_bufferRecord;
Record g_stringRecord;
std::string g_lastPattern;
std::string g_lastReplacement;

// Metacharacters of the pattern syntax: a plain pattern escapes them.
bool IsMeta(char c) {
  return std::string_view("\\.[]()*+?|^$").find(c) != std::string_view::npos;
}

// A plain pattern as a regular expression that finds the same text.
std::string PlainAsRegex(std::string_view text, uint32_t flags) {
  std::string out;
  const bool lowAlt = flags & SEARCH_LOW_ALT_PRECEDENCE;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool lineEnd = c == '\n';
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;  // a CR-LF pair in the pattern is one line end, as in the text
        lineEnd = true;
      } else {
        lineEnd = lowAlt;
      }
    }
    if (lineEnd) {
      // The last line end of a pattern also matches the end of a text without one. Alternatives
      // are tried last written first unless closures are maximal: the line end comes first.
      if (i + 1 < text.size()) {
        out += "\\n";
      } else {
        out += (flags & SEARCH_MAXIMAL) ? "(\\n|$)" : "($|\\n)";
      }
    } else if (IsMeta(c)) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

uint32_t& Flags() {
  return g_flags;
}

Record& BufferSearchRecord() {
  return g_bufferRecord;
}

Record& StringSearchRecord() {
  return g_stringRecord;
}

std::string& LastPattern() {
  return g_lastPattern;
}

std::string& LastReplacement() {
  return g_lastReplacement;
}

bool AskText(bool replacement, std::string* out) {
  std::string& last = replacement ? g_lastReplacement : g_lastPattern;
  char* answer = g_searchSeams.prompt(replacement ? "Replace with: " : "Search for: ", last.c_str(),
                                      replacement ? "replace" : "search");
  if (answer == nullptr) return false;
  *out = answer;
  StrFree(answer);
  return true;
}

void SearchReset() {
  g_lastPattern.clear();
  g_lastReplacement.clear();
  g_flags = SEARCH_FORWARD;
  g_bufferRecord = Record{};
  g_stringRecord = Record{};
}

uint32_t KeyBits(uint32_t flags) {
  uint32_t key = flags & (SEARCH_IGCASE | SEARCH_FORWARD | SEARCH_REGEX | SEARCH_MAXIMAL |
                          SEARCH_LOW_ALT_PRECEDENCE);
  // A backward search that highlights reads each attempt forward: a program of its own.
  if (!(flags & SEARCH_FORWARD)) key |= flags & SEARCH_HIGHLIGHT;
  return key;
}

re::Program* ProgramFor(Record& record, std::string_view pattern, uint32_t flags) {
  const uint32_t key = KeyBits(flags);
  if (record.program && record.key == key && record.pattern == pattern) return record.program.get();
  record = Record{};
  const std::string text =
      (flags & SEARCH_REGEX) ? std::string(pattern) : PlainAsRegex(pattern, flags);
  auto program = re::CompileProgram(text, key & ~static_cast<uint32_t>(SEARCH_REGEX));
  if (!program) return nullptr;
  record.pattern = std::string(pattern);
  record.key = key;
  record.program = std::move(program);
  return record.program.get();
}

re::Program* ProgramOrRaise(Record& record, std::string_view pattern, uint32_t flags) {
  re::Program* program = ProgramFor(record, pattern, flags);
  if (program == nullptr) ErrRaise(ERR_BAD_PATTERN);
  return program;
}

namespace {
int g_abortPollPauses = 0;
}  // namespace

AbortPollPause::AbortPollPause() {
  ++g_abortPollPauses;
}
AbortPollPause::~AbortPollPause() {
  --g_abortPollPauses;
}

bool PollAbort() {
  if (g_abortPollPauses > 0 || !g_searchSeams.abortPressed()) return false;
  ErrRaise(ERR_SEARCH_ABORTED);
  return true;
}

Place PlaceOf(TextPos pos) {
  const int offset = PosOffsetOf(pos);
  return Place{offset, PosFromOffset(offset)};
}

Place TextStart() {
  return Place{0, MakeTextPos(CurState().firstBlock, 0)};
}

Place TextEnd() {
  const int size = PosBufferSize();
  return Place{size, PosFromOffset(size)};
}

Match ScanOnce(re::Program& program, Place from) {
  re::SetScanPoll([] { PollAbort(); });
  struct Unset {
    ~Unset() { re::SetScanPoll(nullptr); }
  } unset;
  const re::Found<Place> f = re::FindInBuffer(program, from);
  Match m;
  if (!f.found) return m;
  m.found = true;
  m.empty = f.empty;
  m.start = f.start;
  m.last = f.end;
  m.cursor = f.cursor;
  m.slots = f.slots;
  if (m.empty) {
    m.endOff = m.start.off;
  } else {
    re::BufferText t;
    t.first = MakeTextPos(CurState().firstBlock, 0);
    m.endOff = t.Next(f.end).off;
  }
  return m;
}

namespace {

struct LineColumn {
  int line = 0;
  int column = 0;
};

LineColumn At(Place p) {
  return {PosLineOf(p.pos), PosColumnOf(p.pos)};
}

bool Before(LineColumn a, int line, int column) {
  return a.line < line || (a.line == line && a.column < column);
}

}  // namespace

Verdict Check(const Match& m, const Limits& limits, bool forward) {
  if (limits.wrapLimit >= 0) {
    if (forward ? m.start.off >= limits.wrapLimit : m.start.off < limits.wrapLimit)
      return Verdict::kStop;
  }
  if (limits.type == 0) return Verdict::kTake;
  const LineColumn first = At(m.cursor);
  const LineColumn last = At(m.last);
  if (first.line < limits.firstLine || last.line > limits.lastLine) return Verdict::kStop;
  switch (limits.type) {
    case SELECTION_LINE:
      return Verdict::kTake;
    case SELECTION_COLUMN:
      if (first.column < limits.firstColumn || first.column > limits.lastColumn ||
          last.column < limits.firstColumn || last.column > limits.lastColumn)
        return Verdict::kPassOver;
      return Verdict::kTake;
    default:
      if (Before(first, limits.firstLine, limits.firstColumn)) return Verdict::kStop;
      if (last.line == limits.lastLine && last.column > limits.lastColumn) return Verdict::kStop;
      return Verdict::kTake;
  }
}

Limits SelectionLimits() {
  Limits limits;
  const marks::Extent x = marks::SelectionExtent(1);
  if (x.type == 0) return limits;
  limits.type = x.type;
  limits.firstLine = x.firstLine;
  limits.lastLine = x.lastLine;
  limits.firstColumn = x.type == SELECTION_LINE ? 1 : x.firstColumn;
  limits.lastColumn = x.type == SELECTION_LINE ? 0x7FFFFFFF : x.lastColumn;
  return limits;
}

Place SelectionEdge(const Limits& limits, bool forward) {
  if (forward) return PlaceOf(marks::PosAt(limits.firstLine, limits.firstColumn));
  if (limits.type == SELECTION_LINE) return PlaceOf(marks::PosAt(limits.lastLine, 0x7FFFFFFF));
  return PlaceOf(marks::PosAt(limits.lastLine, limits.lastColumn));
}

Match Search(re::Program& program, Place from, Limits& limits, bool* wrap, int startLine,
             int64_t wrapStop) {
  const bool forward = program.Forward();
  re::BufferText t;
  t.first = MakeTextPos(CurState().firstBlock, 0);
  const bool compact = BufQSysFlags() & BUFFER_COMPACT;
  for (;;) {
    Match m = ScanOnce(program, from);
    if (m.found && compact) {
      // A match in text the compact view hides is passed over: the search goes on from the
      // next shown text, and fails when none is left.
      PosSet(m.start.pos);
      if (PosVisibility() == 0) {
        if (forward) {
          PosSkipInvisibleForward();
        } else {
          PosSkipInvisibleBack();
        }
        const Place next = PlaceOf(PosCurrent());
        const bool stuck = forward ? next.off <= m.start.off : next.off >= m.start.off;
        if (!stuck && PosVisibility() != 0) {
          from = next;
          continue;
        }
        m = Match{};
      }
    }
    if (m.found) {
      const Verdict v = Check(m, limits, forward);
      if (v == Verdict::kTake) return m;
      if (v == Verdict::kPassOver) {
        const Place next = forward ? t.Next(m.start) : t.Prev(m.start);
        if (next.off == m.start.off || next.off < 0) return Match{};
        from = next;
        continue;
      }
    }
    if (!*wrap) return Match{};
    // Once round from the other end: up to the starting line (its end going forward, its start
    // going backward), or through the whole selection again.
    *wrap = false;
    if (limits.type != 0) {
      from = SelectionEdge(limits, forward);
    } else if (wrapStop >= 0) {
      from = forward ? TextStart() : TextEnd();
      limits.wrapLimit = forward ? wrapStop : wrapStop + 1;
    } else if (forward) {
      from = TextStart();
      bool exists = false;
      const TextPos next = marks::LineStart(startLine + 1, &exists);
      limits.wrapLimit = exists ? PosOffsetOf(next) : PosBufferSize() + 1;
    } else {
      from = TextEnd();
      limits.wrapLimit = PosOffsetOf(marks::LineStart(startLine));
    }
  }
}

std::string TextBetween(Place from, int64_t count) {
  std::string out;
  if (count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  PosSet(from.pos);
  while (static_cast<int64_t>(out.size()) < count && PosChar() != kCharEnd) {
    int n = 0;
    const uint8_t* bytes =
        PosStreamNext(static_cast<int>(count - static_cast<int64_t>(out.size())), &n);
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  return out;
}

int CharsBetween(Place from, Place to) {
  if (to.off <= from.off) return 0;
  return PosDistance(from.pos, to.pos, false);
}

}  // namespace vq::search
