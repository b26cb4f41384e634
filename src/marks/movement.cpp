// Cursor movement: every Mov function computes a complete new cursor state on a scratch copy and
// commits it in one step, which records the move for undo and says whether anything changed.
//
// The text view places the cursor by line and display column. Columns count cells: a tab reaches
// the next tab stop, a double-width character takes two cells, and the marks joined to a
// character take none (platform/characters.h through the iterator). There is no remembered goal
// column: the column stays when the cursor moves up or down, and on a shorter line the cursor
// stands in virtual space at that column (BUFFER_PAST_EOLN). A line move keeps a column that falls
// inside a tab or a double-width character (the cursor rests on that character), so the column
// survives every kind of line on the way; moving left or right never stops inside a character.
//
// Lines are found from the nearer of the cursor and the start of the text, skipping whole blocks
// by their line counts, or, more than 4096 lines away, from the chain summary; nothing walks the
// chain from its start per call. The hex view moves by
// rows of 16 bytes; the compact view skips lines the view hides. Window geometry and the view
// mode come through the marks seams moveView and keepRow (marks/seams.h) that the windows fill.
#include <algorithm>
#include <climits>

#include "marks/marks_internal.h"
#include "marks/marks_start.h"
#include "storage/chain_index.h"
#include "storage/position.h"
#include "storage/tab_stops.h"
#include "storage/text_change.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"
#include "storage/undo_record.h"
#include "velquill/marks.h"

namespace vq::marks {
namespace {

// Line moves longer than this take the line's start from the chain summary.
constexpr int64_t kFarLines = 4096;

BufferState& S() {
  return CurState();
}

bool IsLineEnd(int c) {
  return c == '\n' || (c == '\r' && PosPeekNext() == '\n');
}

// How a column that falls inside a character is resolved.
enum class Snap {
  kKeep,     // keep the column: the cursor rests on the tab or double-width character
  kBack,     // to the start of the character
  kForward,  // past the character
};

// Places the cursor on its line (the iterator at the line's start) at a display column.
void PlaceColumn(Cursor& c, int column, Snap snap) {
  column = std::max(column, 1);
  const int reached = PosToColumn(column);
  c.position = NormalizePos(PosCurrent());
  c.column = column;
  c.columnsPastEnd = 0;
  if (reached < column) {
    if (PosColumnFlags() & kColumnOnLineEnd) {
      c.columnsPastEnd = column - reached;
    } else if (snap == Snap::kForward) {
      const Shown here = PosShownHere(reached);
      for (int i = 0; i < here.length; ++i) _PosNextChar();
      c.position = NormalizePos(PosCurrent());
      c.column = reached + here.width;
    } else if (snap == Snap::kBack) {
      c.column = reached;
    }
  }
}

void SetPastEoln(Cursor& c) {
  bool past = c.linesPastEnd > 0;
  if (!past) {
    if (PosSeek(c.position) == 0) {
      past = true;
    } else if (c.columnsPastEnd > 0) {
      past = IsLineEnd(PosChar());
    }
  }
  if (past) {
    c.sysFlags |= BUFFER_PAST_EOLN;
  } else {
    c.sysFlags &= ~static_cast<uint32_t>(BUFFER_PAST_EOLN);
  }
}

// The text view's move to a line and column (clamped to line 1; past the last line only into
// virtual lines when the buffer allows them).
Cursor TextMoveTo(const Cursor& from, int line, int column, Snap snap) {
  Cursor c = from;
  line = std::max(line, 1);
  bool exists = true;
  int reached = 0;
  LineStartReached(line, &exists, &reached);
  c.linesPastEnd = 0;
  c.line = reached;
  if (!exists && (S().sysFlags & BUFFER_VIRTUAL_LINES)) {
    c.linesPastEnd = std::clamp(line - reached, 0, std::max(S().maxVirtualLines, 0));
    c.line = reached + c.linesPastEnd;
  }
  if (c.linesPastEnd > 0) {
    c.position = EndOfText();
    c.column = column == INT_MAX ? 1 : std::max(column, 1);
    c.columnsPastEnd = c.column - 1;
  } else {
    if (column == INT_MAX) column = PosToColumn(INT_MAX);
    if (column == INT_MAX) column = 1;
    PosSeek(LineStartReached(c.line, nullptr, nullptr));
    PlaceColumn(c, column, snap);
  }
  SetPastEoln(c);
  return c;
}

Cursor TextMoveBy(const Cursor& from, int lines, int columns, Snap snap) {
  const int64_t line = static_cast<int64_t>(from.line) + lines;
  const int target = static_cast<int>(std::clamp<int64_t>(line, 1, INT_MAX));
  int column = columns == INT_MAX
                   ? INT_MAX
                   : static_cast<int>(std::clamp<int64_t>(
                         static_cast<int64_t>(from.column) + columns, 1, INT_MAX - 1));
  return TextMoveTo(from, target, column, snap);
}

MoveView View() {
  MoveView v;
  v.mode = S().sysFlags & BUFFER_VIEW_MODE;
  if (g_marksSeams.moveView(&v)) return v;
  v.rows = 24;
  v.cursorRow = 0;
  v.mode = S().sysFlags & BUFFER_VIEW_MODE;
  return v;
}

bool Hex(const MoveView& v) {
  return (v.mode & (BUFFER_HEX_BIN | BUFFER_HEX_ASCII)) != 0;
}
bool Compact(const MoveView& v) {
  return !Hex(v) && (v.mode & BUFFER_COMPACT) != 0;
}

// --- The hex view: rows of 16 bytes
// ---------------------------------------------------------------

Cursor HexMove(const Cursor& from, int64_t dl, int64_t dc, bool charWise, uint32_t mode) {
  Cursor c = from;
  const int w = (mode & BUFFER_HEX_ASCII) ? 1 : 2;
  const int64_t size = PosBufferSize();
  const int64_t offset = PosOffsetOf(from.position);
  const int64_t row = offset / 16 + 1;
  int64_t column = (offset % 16) * w + 1 + ((w == 2 && (from.sysFlags & BUFFER_HEX_LO)) ? 1 : 0);
  int64_t targetRow = dl == INT_MAX ? size / 16 + 1 : row + dl;
  if (targetRow < 1) targetRow = 1;
  column += dc;
  if (!charWise || offset == 0) {
    column = std::clamp<int64_t>(column, 1, 16 * w);
  } else {
    while (column < 1 && targetRow > 1) {
      column += 16 * w;
      --targetRow;
    }
    if (column < 1) column = 1;
    targetRow += (column - 1) / (16 * w);
    column = (column - 1) % (16 * w) + 1;
  }
  if (w == 2) {
    if (column % 2 == 0) {
      c.sysFlags |= BUFFER_HEX_LO;
    } else {
      c.sysFlags &= ~static_cast<uint32_t>(BUFFER_HEX_LO);
    }
  }
  const int64_t target = std::clamp<int64_t>((column - 1) / w + (targetRow - 1) * 16, 0, size);
  c.position = NormalizePos(PosFromOffset(static_cast<int>(target)));
  c.line = PosLineOf(c.position);
  c.column = PosColumnOf(c.position);
  c.linesPastEnd = 0;
  c.columnsPastEnd = 0;
  if (target >= size) {
    c.sysFlags |= BUFFER_PAST_EOLN;
  } else {
    c.sysFlags &= ~static_cast<uint32_t>(BUFFER_PAST_EOLN);
  }
  return c;
}

// --- The compact view: only shown lines count -------------------------------------------------

Cursor CompactMoveLines(const Cursor& from, int lines, int column, bool page) {
  Cursor c = from;
  PosSeek(from.position);
  _PosPrevLine(0);
  int line = from.line - from.linesPastEnd;
  const int step = lines > 0 ? 1 : -1;
  if (lines == 0) line += PosSkipInvisibleForward();  // from a hidden line to the next shown one
  for (int left = std::abs(lines); left > 0;) {
    const int moved = step > 0 ? _PosNextLine(1) : _PosPrevLine(1);
    if (moved == 0) break;
    line += step;
    const int hidden = step > 0 ? PosSkipInvisibleForward() : PosSkipInvisibleBack();
    --left;
    if (hidden > 0) {
      line += step * hidden;
      if (step < 0) _PosPrevLine(0);
      if (page && left > 0) --left;  // a run of hidden lines is one line of a page
    }
  }
  c.line = line;
  c.linesPastEnd = 0;
  PosSeek(NormalizePos(PosCurrent()));
  _PosPrevLine(0);
  PlaceColumn(c, column, Snap::kKeep);
  SetPastEoln(c);
  return c;
}

// --- Moves through the view's engine -------------------------------------------------------------

bool Ready() {
  return HaveCurrent() && !(S().sysFlags & BUFFER_PRECIOUS);
}

int Rel(int lines, int columns, bool page = false) {
  if (!Ready()) return 0;
  const MoveView v = View();
  const Cursor from = ScratchCursor();
  Cursor to;
  if (Hex(v)) {
    to = HexMove(from, lines, columns == INT_MAX ? 16 * 2 : columns, false, v.mode);
  } else if (Compact(v) && lines != 0) {
    to = CompactMoveLines(from, lines,
                          columns == INT_MAX ? INT_MAX : std::max(from.column + columns, 1), page);
  } else {
    to = TextMoveBy(from, lines, columns,
                    columns > 0 ? Snap::kForward : (columns < 0 ? Snap::kBack : Snap::kKeep));
  }
  return Commit(to, true) ? 1 : 0;
}

// One character forward; false when there is nowhere to go.
bool NextCharStep(Cursor& c) {
  if (c.linesPastEnd > 0) return false;
  if (PosSeek(c.position) == 0 || IsLineEnd(PosChar()) || c.columnsPastEnd > 0) {
    PosSeek(c.position);
    if (_PosNextLine(1) == 0) return false;
    c.line = c.line + 1;
    c.position = NormalizePos(PosCurrent());
    c.column = 1;
    c.columnsPastEnd = 0;
    return true;
  }
  const int start = PosColumnOf(c.position);
  PosSeek(c.position);
  const Shown here = PosShownHere(start);
  for (int i = 0; i < here.length; ++i) _PosNextChar();
  c.position = NormalizePos(PosCurrent());
  c.column = start + here.width;
  return true;
}

bool PrevCharStep(Cursor& c) {
  if (c.linesPastEnd > 0) {
    c = TextMoveTo(c, c.line - c.linesPastEnd, c.column, Snap::kBack);
  }
  if (c.column <= 1) {
    if (c.line <= 1) return false;
    c = TextMoveTo(c, c.line - 1, INT_MAX, Snap::kBack);
    return true;
  }
  if (c.columnsPastEnd > 0) {
    const int prevStop = TabPrev(S().tabStops, S().maxTabColumn, c.column);
    const int back = std::min(c.columnsPastEnd, c.column - std::max(prevStop, 1));
    c.column -= std::max(back, 1);
    c.columnsPastEnd -= std::max(back, 1);
    if (c.columnsPastEnd < 0) c.columnsPastEnd = 0;
    return true;
  }
  const int start = PosColumnOf(c.position);
  const int target = start < c.column ? start : c.column - 1;
  PosSeek(c.position);
  _PosPrevLine(0);
  PlaceColumn(c, target, Snap::kBack);
  return true;
}

}  // namespace

// --- Shared
// ---------------------------------------------------------------------------------------

TextPos LineStartReached(int line, bool* exists, int* reached) {
  BufferState& s = S();
  const int realLine = s.line - s.linesPastEnd;
  int at = 1;
  // Far from the cursor, the chain summary finds the line's start without walking the blocks in
  // between (a few thousand lines span dozens of blocks).
  const int64_t distance = std::abs(static_cast<int64_t>(line) - realLine);
  TextPos start = 0;
  int64_t passed = 0;
  if (distance > kFarLines && line > kFarLines &&
      ChainLineStart(s.firstBlock, line - 1, &start, &passed)) {
    PosSeek(start);
    at = 1 + static_cast<int>(passed);
  } else if (distance < static_cast<int64_t>(line) - 1) {
    PosSeek(s.position);
    _PosPrevLine(0);
    if (line == realLine) {
      at = realLine;
    } else if (line > realLine) {
      at = realLine + _PosNextLine(line - realLine);
    } else {
      at = realLine - _PosPrevLine(realLine - line);
    }
  } else {
    PosSeek(MakeTextPos(s.firstBlock, 0));
    at = 1 + (line > 1 ? _PosNextLine(line - 1) : 0);
  }
  if (at < line) _PosPrevLine(0);  // the text ran out: the start of its last line
  if (exists) *exists = at >= line;
  if (reached) *reached = std::min(at, line);
  return NormalizePos(PosCurrent());
}

TextPos LineStart(int line, bool* exists) {
  return LineStartReached(line, exists, nullptr);
}

TextPos PosAt(int line, int column, int* missing) {
  bool exists = true;
  const TextPos start = LineStart(std::max(line, 1), &exists);
  if (!exists) {
    if (missing) *missing = std::max(column - 1, 0);
    return EndOfText();
  }
  PosSeek(start);
  const int reached = PosToColumn(std::max(column, 1));
  if (missing) *missing = (PosColumnFlags() & kColumnOnLineEnd) ? std::max(column - reached, 0) : 0;
  return NormalizePos(PosCurrent());
}

int OffsetAt(int line, int column) {
  return PosOffsetOf(PosAt(line, column));
}

Cursor ScratchCursor() {
  const BufferState& s = S();
  Cursor c;
  c.line = s.line;
  c.column = s.column;
  c.position = s.position;
  c.linesPastEnd = s.linesPastEnd;
  c.columnsPastEnd = s.columnsPastEnd;
  c.sysFlags = s.sysFlags;
  return c;
}

bool Commit(const Cursor& c, bool record) {
  BufferState& s = S();
  const int oldLine = s.line;
  const int oldColumn = s.column;
  const bool hexLoChanged = ((s.sysFlags ^ c.sysFlags) & BUFFER_HEX_LO) != 0;
  s.line = c.line;
  s.column = c.column;
  s.position = c.position;
  s.linesPastEnd = c.linesPastEnd;
  s.columnsPastEnd = c.columnsPastEnd;
  constexpr uint32_t kCursorBits = BUFFER_PAST_EOLN | BUFFER_HEX_LO;
  s.sysFlags = (s.sysFlags & ~kCursorBits) | (c.sysFlags & kCursorBits);
  const bool moved = oldLine != c.line || oldColumn != c.column;
  if (record) {
    if (moved) UndoRecord(kUndoCursor, {oldLine, oldColumn});
    if (hexLoChanged && (s.sysFlags & (BUFFER_HEX_BIN | BUFFER_HEX_ASCII)))
      UndoRecord(kUndoViewMode, {});
  }
  return moved || hexLoChanged;
}

bool GoTo(int line, int column, bool record) {
  if (!HaveCurrent()) return false;
  const MoveView v = View();
  const Cursor from = ScratchCursor();
  Cursor to = TextMoveTo(from, line, column, Snap::kKeep);
  if (Compact(v)) to = CompactMoveLines(to, 0, to.column, false);
  return Commit(to, record);
}

}  // namespace vq::marks

using namespace vq;
using namespace vq::marks;

namespace {
// Always inlined: ArgGiven must ask from the exported function's own code (see storage/seams.h).
// A count is kept within -INT_MAX..INT_MAX so that the callers may negate it: the lowest int has no
// negation, and MovNextChar and MovPrevChar handing it to each other never ended.
[[gnu::always_inline]] inline int CountArg(int index, int count) {
  return ArgGiven(index) ? std::max(count, -INT_MAX) : 1;
}
}  // namespace

int MovUp(int count) {
  return Rel(-CountArg(0, count), 0);
}

int MovDown(int count) {
  return Rel(CountArg(0, count), 0);
}

int MovLeft(int count) {
  return Rel(0, -CountArg(0, count));
}

int MovRight(int count) {
  return Rel(0, CountArg(0, count));
}

int MovRel(int lines, int columns) {
  if (!ArgGiven(0)) lines = 0;
  if (!ArgGiven(1)) columns = 0;
  return Rel(lines, columns);
}

int MovAbs(int line, int column) {
  if (!Ready()) return 0;
  if (!ArgGiven(0) || line == 0) line = CurState().line;
  if (!ArgGiven(1) || column == 0) column = CurState().column;
  return GoTo(line, column, true) ? 1 : 0;
}

int MovToLine(int line) {
  if (!Ready() || !ArgGiven(0)) return 0;
  return GoTo(line, CurState().column, true) ? 1 : 0;
}

int MovToOffset(int offset) {
  if (!Ready() || !ArgGiven(0)) return 0;
  const TextPos pos = NormalizePos(PosFromOffset(std::max(offset, 0)));
  Cursor c = ScratchCursor();
  c.line = PosLineOf(pos);
  c.linesPastEnd = 0;
  // An offset inside a character (a UTF-8 sequence, the LF of a CR LF pair) stands for the
  // character: the cursor goes to its start, so that typing never splits it.
  const int column = PosColumnOf(pos);
  PosSeek(pos);
  _PosPrevLine(0);
  PlaceColumn(c, column, Snap::kBack);
  SetPastEoln(c);
  return Commit(c, true) ? 1 : 0;
}

int MovTopBuf() {
  if (!Ready()) return 0;
  const MoveView v = View();
  if (Hex(v)) return Rel(INT_MIN / 2, 0);
  return GoTo(1, CurState().column, true) ? 1 : 0;
}

int MovEOF() {
  if (!Ready()) return 0;
  const MoveView v = View();
  if (Hex(v)) {
    const Cursor from = ScratchCursor();
    return Commit(HexMove(from, INT_MAX, 0, false, v.mode), true) ? 1 : 0;
  }
  BufferState& s = CurState();
  if (s.linesPastEnd > 0) return 0;
  // One pass over the chain from the cursor: the line ends after it, and the last block. Blocks
  // never read are counted straight from their file, without taking frames.
  PosSeek(s.position);
  const TextPos here = NormalizePos(PosCurrent());
  BlockId block = TextPosBlock(here);
  const uint8_t* data = VmBlockData(block);
  const int length = VmDesc(block).length;
  int64_t lines = std::count(data + TextPosOffset(here), data + length, '\n');
  if (VmDesc(block).next != kNoBlock) lines += VmNewlinesFrom(VmDesc(block).next, &block);
  Cursor c = ScratchCursor();
  c.line = static_cast<int>(std::min<int64_t>(s.line + lines, INT_MAX));
  PosSeek(MakeTextPos(block, VmDesc(block).length));
  _PosPrevLine(0);
  PlaceColumn(c, s.column, Snap::kKeep);
  c.linesPastEnd = 0;
  SetPastEoln(c);
  return Commit(c, true) ? 1 : 0;
}

int MovHome() {
  if (!Ready()) return 0;
  if (Hex(View())) return Rel(0, -32);  // held at the row's first column
  return Rel(0, 1 - CurState().column);
}

int MovEOL() {
  if (!Ready()) return 0;
  return Rel(0, INT_MAX);
}

int MovTopWin() {
  if (!Ready()) return 0;
  return Rel(-View().cursorRow, 0);
}

int MovEndWin() {
  if (!Ready()) return 0;
  const MoveView v = View();
  return Rel(std::max(v.rows - v.cursorRow - 2, 0), 0);
}

namespace {
int Page(int direction) {
  if (!Ready()) return 0;
  const MoveView v = View();
  const bool hex = Hex(v);
  int amount = hex ? v.rows - 1 : v.rows - 2;
  if (v.rows <= (hex ? 1 : 2)) amount = hex ? 1 : 2;
  const int moved = Rel(direction * amount, 0, true);
  g_marksSeams.keepRow(v.cursorRow);
  return moved;
}
}  // namespace

int MovPageUp() {
  return Page(-1);
}

int MovPageDown() {
  return Page(1);
}

int MovNextChar(int count) {
  count = CountArg(0, count);
  if (!Ready()) return 0;
  if (count < 0) return MovPrevChar(-count);
  const MoveView v = View();
  Cursor c = ScratchCursor();
  if (Hex(v)) return Commit(HexMove(c, 0, count, true, v.mode), true) ? 1 : 0;
  bool any = false;
  for (int i = 0; i < count && NextCharStep(c); ++i) any = true;
  if (!any) return 0;
  SetPastEoln(c);
  return Commit(c, true) ? 1 : 0;
}

int MovPrevChar(int count) {
  count = CountArg(0, count);
  if (!Ready()) return 0;
  if (count < 0) return MovNextChar(-count);
  const MoveView v = View();
  Cursor c = ScratchCursor();
  if (Hex(v)) return Commit(HexMove(c, 0, -count, true, v.mode), true) ? 1 : 0;
  bool any = false;
  for (int i = 0; i < count && PrevCharStep(c); ++i) any = true;
  if (!any) return 0;
  SetPastEoln(c);
  return Commit(c, true) ? 1 : 0;
}
