// Selections: pairs of selection marks on a per-buffer stack, the top pair current.
//
//   first mark   buffer, line, column, kind = the selection type (1 inclusive, 2 exclusive,
//                3 line, 4 column), flags, offset
//   second mark  the same, kind = the end state: 0 open (the cursor is the end), the type once
//                ended, 6 once converted in place to the exclusive form
//
// Everything that uses the selected text works on a copy converted to the exclusive form: both
// places in text order (for a column block also its columns), the last place excluded. Undo:
// begin (33), end (35), resume (34), remove (32) and every in-place change (5) are recorded in the
// buffer's log and applied here.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "marks/marks_internal.h"
#include "marks/seams.h"
#include "storage/file_buffers.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "storage/undo_kinds.h"
#include "storage/undo_log.h"
#include "storage/undo_record.h"
#include "util/str.h"
#include "velquill/files.h"
#include "velquill/marks.h"

namespace vq::marks {
namespace {

// The second entry's kind once MarkAdjustSel has converted the selection in place. Convert then
// returns its places unchanged, and MarkAdjustSel refuses to convert it a second time.
constexpr int kAdjusted = 6;
// A pair record holds both entries packed back to back, first mark then second.
constexpr int kPairBytes = 2 * kEntryBytes;

BufferState& S() {
  return CurState();
}

// The current buffer's selection stack, or null when CurrentMarks has none; Current and the query
// calls check for null before touching entries.
std::vector<MarkEntry>* Stack() {
  BufferMarks* m = CurrentMarks();
  return m == nullptr ? nullptr : &m->selections;
}

// The current selection's two entries, or null.
MarkEntry* Current() {
  std::vector<MarkEntry>* stack = Stack();
  if (stack == nullptr || stack->size() < 2) return nullptr;
  // The top pair is the current selection: with four entries, entries 2 and 3.
  return &(*stack)[stack->size() - 2];
}

void Tell(SelectionNote note) {
  g_marksSeams.selectionNote(note);
}

bool IsOpen(const MarkEntry* sel) {
  // A second entry of kind 0 means the selection is still open, and the cursor stands in as its
  // end.
  return sel[1].kind == 0;
}

MarkEntry AtCursor(uint8_t kind) {
  MarkEntry e;
  e.buffer = CurBuffer();
  e.line = S().line;
  e.column = S().column;
  e.kind = kind;
  return e;
}

void Pack(const MarkEntry* sel, uint8_t* out) {
  PackEntry(sel[0], out);
  PackEntry(sel[1], out + kEntryBytes);
}

void RecordPair(int type, const MarkEntry* sel) {
  uint8_t bytes[kPairBytes] = {};
  // A null selection leaves the payload all zero. A begin record is written this way, and
  // ApplyBegun fills it with the selection when the begin is undone.
  if (sel != nullptr) Pack(sel, bytes);
  UndoPutRecord(type, 0, bytes, kPairBytes);
}

bool Before(int l1, int c1, int l2, int c2) {
  return l1 < l2 || (l1 == l2 && c1 < c2);
}

// Converts a copy of a selection; `sel` is not changed.
Extent Convert(const MarkEntry* sel, int form) {
  MarkEntry a = sel[0];
  MarkEntry b = sel[1];
  // An open selection ends at the cursor, so only the anchor needs a Refresh.
  if (IsOpen(sel)) {
    b.line = S().line;
    b.column = S().column;
  }
  Refresh(a);
  if (!IsOpen(sel)) Refresh(b);
  Extent x{a.kind, a.line, a.column, b.line, b.column};
  if (b.kind == kAdjusted) return x;  // already in the exclusive form
  // Text order first: a selection made backwards, from (7,2) to (3,5), becomes (3,5) to (7,2).
  if (Before(x.lastLine, x.lastColumn, x.firstLine, x.firstColumn)) {
    std::swap(x.firstLine, x.lastLine);
    std::swap(x.firstColumn, x.lastColumn);
  }
  // A column block also orders its columns, so corners (3,9) and (7,4) give columns 4 to 9.
  if (x.type == SELECTION_COLUMN && x.lastColumn < x.firstColumn)
    std::swap(x.firstColumn, x.lastColumn);
  if (form == 0) {
    switch (x.type) {
      case SELECTION_INCLUSIVE:
        x.type = SELECTION_EXCLUSIVE;
        if (x.lastColumn > 0 && x.lastColumn != INT_MAX) ++x.lastColumn;
        break;
      case SELECTION_LINE:
        x.firstColumn = 1;
        ++x.lastLine;
        x.lastColumn = 1;
        break;
      case SELECTION_COLUMN:
        ++x.lastColumn;
        break;
      default:
        break;
    }
  } else {
    // Inclusive form, the reverse. An empty exclusive range becomes SELECTION_NONE. One ending at
    // column 1, such as (4,1)-(6,1), ends at the end of the line before, giving (4,1)-(5,INT_MAX).
    switch (x.type) {
      case SELECTION_EXCLUSIVE:
        if (x.firstLine == x.lastLine && x.firstColumn == x.lastColumn) {
          x.type = SELECTION_NONE;
        } else if (x.lastColumn == 1 && x.lastLine > 1) {
          x.type = SELECTION_INCLUSIVE;
          --x.lastLine;
          x.lastColumn = INT_MAX;
        } else {
          x.type = SELECTION_INCLUSIVE;
          --x.lastColumn;
        }
        break;
      case SELECTION_LINE:
        x.firstColumn = 1;
        x.lastColumn = INT_MAX;
        break;
      default:
        break;
    }
  }
  return x;
}

// Pushes a selection (two entries) and makes it current.
void Push(const MarkEntry& first, const MarkEntry& second) {
  std::vector<MarkEntry>* stack = Stack();
  // The stack must exist: ApplyRemoved checks for it, and MarkBeginSel needs a current buffer. The
  // pair pushed last is the one Current returns.
  stack->push_back(first);
  stack->push_back(second);
}

// Moves the cursor without a cursor record (the selection record holds the old state).
void CursorTo(int line, int column) {
  // Without this, GoTo would log a cursor record of its own apart from the selection record. The
  // previous recording state is restored afterwards.
  const bool was = UndoQRecording();
  UndoSetRecording(false);
  GoTo(line, column, false);
  UndoSetRecording(was);
}

// --- Undo
// -----------------------------------------------------------------------------------------

UndoApplied ApplyChanged(UndoEntry& r) {
  MarkEntry* sel = Current();
  if (sel == nullptr) return UndoApplied::kPassed;
  // Undo swaps states: the present state goes into the record's payload, so applying the record
  // again brings this state back. An open selection's end is taken from the cursor.
  MarkEntry present[2] = {sel[0], sel[1]};
  if (IsOpen(present)) present[1] = AtCursor(0);
  MarkEntry stored[2] = {UnpackEntry(r.payload), UnpackEntry(r.payload + kEntryBytes)};
  // An entry packed without a buffer belongs to the current one.
  for (MarkEntry& e : stored)
    if (e.buffer == nullptr) e.buffer = CurBuffer();
  Pack(present, r.payload);
  sel[0] = stored[0];
  sel[1] = stored[1];
  // For an open selection the cursor is the end, so the cursor moves to the stored end place.
  if (IsOpen(stored)) CursorTo(stored[1].line, stored[1].column);
  Tell(SelectionNote::kChanged);
  return UndoApplied::kApplied;
}

UndoApplied ApplyRemoved(UndoEntry& r) {  // undo of a removal: the selection comes back
  if (Stack() == nullptr) return UndoApplied::kPassed;
  MarkEntry first = UnpackEntry(r.payload);
  MarkEntry second = UnpackEntry(r.payload + kEntryBytes);
  if (first.buffer == nullptr) first.buffer = CurBuffer();
  if (second.buffer == nullptr) second.buffer = CurBuffer();
  // The stored pair goes back on top of the stack and is current again.
  Push(first, second);
  Tell(SelectionNote::kCreated);
  Tell(SelectionNote::kCurrentChanged);
  return UndoApplied::kApplied;
}

UndoApplied ApplyBegun(UndoEntry& r) {  // undo of a begin: the selection goes into the record
  MarkEntry* sel = Current();
  if (sel == nullptr) return UndoApplied::kPassed;
  // The selection is packed into the record before it is dropped, so afterwards the record holds
  // it.
  Pack(sel, r.payload);
  Stack()->resize(Stack()->size() - 2);
  Tell(SelectionNote::kRemoved);
  Tell(SelectionNote::kCurrentChanged);
  return UndoApplied::kApplied;
}

UndoApplied ApplyEnded(UndoEntry&) {  // undo of an end: open again
  MarkEntry* sel = Current();
  if (sel == nullptr || IsOpen(sel)) return UndoApplied::kPassed;
  sel[1].kind = 0;
  // Only the current and offset flags are dropped; the adjust flag stays, as it does in
  // MarkResumeSel.
  sel[1].flags &= static_cast<uint8_t>(~(kMarkCurrent | kMarkOffset));
  Tell(SelectionNote::kResumed);
  return UndoApplied::kApplied;
}

UndoApplied ApplyResumed(UndoEntry&) {  // undo of a resume: end again at the cursor
  MarkEntry* sel = Current();
  if (sel == nullptr || !IsOpen(sel)) return UndoApplied::kPassed;
  // The end takes the selection type as its kind, as MarkEndSel gives it.
  sel[1] = AtCursor(sel[0].kind);
  if (sel[1].flags & kMarkAdjust) TakeOffset(sel[1]);
  Tell(SelectionNote::kEnded);
  return UndoApplied::kApplied;
}

// Writes bytes [from, to) of the current buffer to a file handle; false on a short write.
bool WriteRange(int handle, TextPos from, TextPos to, int* last) {
  from = NormalizePos(from);
  to = NormalizePos(to);
  BlockId b = TextPosBlock(from);
  int off = TextPosOffset(from);
  const BlockId end = TextPosBlock(to);
  while (b != kNoBlock) {
    const uint8_t* data = VmLockBlock(b);
    const int length = VmDesc(b).length;
    // In the last block the copy stops at to's offset, clamped to the block's length; other blocks
    // are written whole from `off`. `*last` keeps the last byte written, which BufWriteSelection
    // checks before adding Ctrl-Z.
    const int stop = b == end ? std::min(TextPosOffset(to), length) : length;
    bool ok = true;
    if (stop > off) {
      ok = FileWrite(handle, data + off, stop - off) == stop - off;
      *last = data[stop - 1];
    }
    VmUnlockBlock(b);
    // The block is unlocked before a failed write returns.
    if (!ok) return false;
    if (b == end) break;
    b = VmDesc(b).next;
    off = 0;
  }
  return true;
}

}  // namespace

// --- Shared
// ---------------------------------------------------------------------------------------

TextPos EdgeAt(int line, int column) {
  bool exists = true;
  // A line past the text gives the end of the text. A line or column below 1 is taken as 1.
  const TextPos start = LineStart(std::max(line, 1), &exists);
  if (!exists) return EndOfText();
  PosSeek(start);
  const int reached = PosToColumn(std::max(column, 1));
  // Stopping short of the column, while neither at the line end nor on a tab, means the column
  // falls inside a multi-cell character, so the edge steps over all its bytes. With such a
  // character in columns 5 and 6, column 6 reaches 5 and the edge lands at 7. A tab is not stepped
  // over.
  if (reached < column && !(PosColumnFlags() & kColumnOnLineEnd) && PosChar() != '\t') {
    const Shown here = PosShownHere(reached);
    for (int i = 0; i < here.length; ++i) _PosNextChar();
  }
  return NormalizePos(PosCurrent());
}

// With no current selection this gives an empty Extent. Form 0 gives the exclusive form; any other
// value gives the inclusive form.
Extent SelectionExtent(int form) {
  MarkEntry* sel = Current();
  if (sel == nullptr) return Extent{};
  return Convert(sel, form);
}

void EachPieceImpl(const Extent& x, void (*fn)(void*, TextPos, TextPos, int), void* context,
                   bool* needsLineEnd) {
  // `needsLineEnd` comes back true only for a line selection whose text does not end with '\n', as
  // on a last line without a line end.
  if (needsLineEnd) *needsLineEnd = false;
  if (x.type == SELECTION_NONE) return;
  if (x.type != SELECTION_COLUMN) {
    const TextPos from = EdgeAt(x.firstLine, x.firstColumn);
    const TextPos to = EdgeAt(x.lastLine, x.lastColumn);
    // An empty range makes no call to `fn`.
    if (PosOffsetOf(to) > PosOffsetOf(from)) {
      fn(context, from, to, x.firstLine);
      if (needsLineEnd && x.type == SELECTION_LINE) {
        PosSeek(to);
        *needsLineEnd = _PosPrevChar() != '\n';
      }
    } else if (needsLineEnd && x.type == SELECTION_LINE && x.lastLine > x.firstLine) {
      *needsLineEnd = false;
    }
    return;
  }
  // A column block: line by line from the first line's start.
  bool exists = true;
  // Only the first line's existence is checked. Later lines come from _PosNextLine, and the loop
  // stops where there is no further line.
  TextPos lineStart = LineStart(x.firstLine, &exists);
  for (int line = x.firstLine; line <= x.lastLine && exists; ++line) {
    PosSeek(lineStart);
    // Both edges step over a multi-cell character they cut, so one cut by the left edge stays out
    // of the piece and one cut by the right edge goes in.
    const int reachedFirst = PosToColumn(x.firstColumn);
    if (reachedFirst < x.firstColumn && !(PosColumnFlags() & kColumnOnLineEnd) &&
        PosChar() != '\t') {
      const Shown here = PosShownHere(reachedFirst);
      for (int i = 0; i < here.length; ++i) _PosNextChar();
    }
    const TextPos from = NormalizePos(PosCurrent());
    PosSeek(lineStart);
    const int reachedLast = PosToColumn(x.lastColumn);
    if (reachedLast < x.lastColumn && !(PosColumnFlags() & kColumnOnLineEnd) && PosChar() != '\t') {
      const Shown here = PosShownHere(reachedLast);
      for (int i = 0; i < here.length; ++i) _PosNextChar();
    }
    const TextPos to = NormalizePos(PosCurrent());
    // A row shorter than the block still yields a piece, which is empty when both edges fall at
    // its line end. Callers add their separators for it too.
    fn(context, from, to, line);
    if (line == x.lastLine) break;
    PosSeek(lineStart);
    if (_PosNextLine(1) == 0) break;
    lineStart = NormalizePos(PosCurrent());
  }
}

const char* LineEndOf() {
  // Follows the current buffer's flag: LF for Unix line ends, CR LF otherwise.
  return (S().sysFlags & BUFFER_UNIX_EOL) ? "\n" : "\r\n";
}

void DeleteHere(TextPos from, TextPos to) {
  BufferState& s = S();
  from = NormalizePos(from);
  to = NormalizePos(to);
  if (from == to) return;
  ResetScratch();
  // The deletion is logged before the text goes, while the range still holds it.
  UndoRecord(kUndoDelete, {from, to});
  int lineEnds = 0;
  const int n = TextDeleteRange(from, to, &lineEnds);
  // The cursor is left where the range began.
  s.position = NormalizePos(from);
  RefreshPastEoln();
  // Nothing is reported when no byte was removed. Otherwise the count goes out negative, along
  // with the number of line ends removed.
  if (n == 0) return;
  NotifyDeleted(s.line, s.column, lineEnds);
  NotifyTextChange(from, s.line, s.column, -n, lineEnds);
}

void SelectionsStart() {
  UndoRegisterApply(kRecSelection, &ApplyChanged);
  UndoRegisterApply(kRecSelRemoved, &ApplyRemoved);
  UndoRegisterApply(kRecSelBegun, &ApplyBegun);
  UndoRegisterApply(kRecSelEnded, &ApplyEnded);
  UndoRegisterApply(kRecSelResumed, &ApplyResumed);
}

void SelectionsReset() {
  // Each of the five record types loses its handler.
  for (int t : {kRecSelection, kRecSelRemoved, kRecSelBegun, kRecSelEnded, kRecSelResumed})
    UndoRegisterApply(t, nullptr);
}

}  // namespace vq::marks

using namespace vq;
using namespace vq::marks;

int MarkBeginSel(int type) {
  // Without an argument the type is exclusive; only types 1 to 4 are accepted.
  if (!ArgGiven(0)) type = SELECTION_EXCLUSIVE;
  if (!HaveCurrent() || type < SELECTION_INCLUSIVE || type > SELECTION_COLUMN) return -1;
  MarkEntry first = AtCursor(static_cast<uint8_t>(type));
  MarkEntry second = AtCursor(0);
  // Only character selections follow the class's adjust default. The first mark takes its offset
  // now; the open end only gets the flag, since its place is the cursor's.
  if (ClassDefaultAdjust(kClassSelection) && type != SELECTION_LINE && type != SELECTION_COLUMN) {
    first.flags = kMarkAdjust;
    TakeOffset(first);
    second.flags = kMarkAdjust;
  }
  // Windows hear of the change before the push, then of the new selection and that it is current.
  // The begin record comes last, with an empty payload.
  Tell(SelectionNote::kAboutToChange);
  Push(first, second);
  Tell(SelectionNote::kCreated);
  Tell(SelectionNote::kCurrentChanged);
  RecordPair(kRecSelBegun, nullptr);
  return 0;
}

int MarkEndSel() {
  MarkEntry* sel = Current();
  if (sel == nullptr || !IsOpen(sel)) return -1;
  const uint8_t flags = sel[1].flags;
  sel[1] = AtCursor(sel[0].kind);
  // Of the open end's flags only the adjust flag survives. Its kind becomes the selection type,
  // which is what marks the selection as ended.
  sel[1].flags = flags & kMarkAdjust;
  if (sel[1].flags & kMarkAdjust) TakeOffset(sel[1]);
  // A bare record is enough: ApplyEnded only reopens the selection, whose end then becomes the
  // cursor again.
  UndoPutRecord(kRecSelEnded, 0);
  Tell(SelectionNote::kEnded);
  return 0;
}

int MarkResumeSel() {
  MarkEntry* sel = Current();
  if (sel == nullptr || IsOpen(sel)) return -1;
  // The whole selection first: undoing the resume alone would end it at wherever the cursor is
  // then, not where it ended before.
  RecordPair(kRecSelection, sel);
  UndoPutRecord(kRecSelResumed, 0);
  sel[1].kind = 0;
  sel[1].flags &= static_cast<uint8_t>(~(kMarkCurrent | kMarkOffset));
  Tell(SelectionNote::kResumed);
  return 0;
}

int MarkSwapSel() {
  MarkEntry* sel = Current();
  // Only an open selection can be swapped. An anchor at (3,5) with the cursor at (7,2) becomes an
  // anchor at (7,2) with the cursor at (3,5).
  if (sel == nullptr || !IsOpen(sel)) return -1;
  Refresh(sel[0]);
  const int line = sel[0].line;
  const int column = sel[0].column;
  // The recorded pair takes the cursor as its end, so undo through ApplyChanged restores the
  // anchor and moves the cursor back.
  MarkEntry old[2] = {sel[0], AtCursor(0)};
  RecordPair(kRecSelection, old);
  sel[0].line = S().line;
  sel[0].column = S().column;
  if (sel[0].flags & kMarkAdjust) TakeOffset(sel[0]);
  CursorTo(line, column);
  Tell(SelectionNote::kChanged);
  return 0;
}

int MarkNormalizeSel() {
  MarkEntry* sel = Current();
  if (sel == nullptr) return -1;
  Refresh(sel[0]);
  if (IsOpen(sel)) {
    // For an open selection, normalizing is a swap, done only when the cursor lies before the
    // anchor.
    if (Before(S().line, S().column, sel[0].line, sel[0].column)) MarkSwapSel();
    return 0;
  }
  Refresh(sel[1]);
  if (Before(sel[1].line, sel[1].column, sel[0].line, sel[0].column)) {
    RecordPair(kRecSelection, sel);
    std::swap(sel[0].line, sel[1].line);
    std::swap(sel[0].column, sel[1].column);
    // Kinds and flags stay put, so the first entry keeps the type and the second the end state;
    // only places and offsets trade.
    std::swap(sel[0].offset, sel[1].offset);
    Tell(SelectionNote::kNormalized);
  }
  return 0;
}

int MarkAdjustSel() {
  MarkEntry* sel = Current();
  // A selection that has already been converted is refused.
  if (sel == nullptr || sel[1].kind == 6) return -1;
  MarkEntry old[2] = {sel[0], sel[1]};
  if (IsOpen(sel)) old[1] = AtCursor(0);
  // Convert reads the unchanged selection before anything is written. An open selection is closed
  // by the conversion, ending where the cursor stands.
  const Extent x = Convert(sel, 0);
  RecordPair(kRecSelection, old);
  sel[0].kind = static_cast<uint8_t>(x.type);
  sel[0].line = x.firstLine;
  sel[0].column = x.firstColumn;
  sel[1].line = x.lastLine;
  sel[1].column = x.lastColumn;
  sel[1].kind = 6;
  for (int i = 0; i < 2; ++i) {
    // Flags are cut down to the adjust flag, and adjusting entries take their offset at the new
    // place.
    sel[i].flags &= kMarkAdjust;
    if (sel[i].flags & kMarkAdjust) TakeOffset(sel[i]);
  }
  Tell(SelectionNote::kChanged);
  return 0;
}

int MarkRemoveSel() {
  MarkEntry* sel = Current();
  if (sel == nullptr) return -1;
  MarkEntry old[2] = {sel[0], sel[1]};
  // The removal is recorded first, so undo pushes the same pair back. Windows are told before the
  // entries go, and of the new current selection after.
  RecordPair(kRecSelRemoved, old);
  Tell(SelectionNote::kRemoved);
  Stack()->resize(Stack()->size() - 2);
  Tell(SelectionNote::kCurrentChanged);
  return 0;
}

int MarkRemoveAllSel() {
  // Stops at the first failure, which is when the stack is empty; each removal is recorded on its
  // own.
  int removed = 0;
  while (MarkRemoveSel() == 0) ++removed;
  return removed;
}

int MarkGetSelInfo(SelInfo* record, int form) {
  if (!ArgGiven(1)) form = 0;
  // A nonzero form asks for the inclusive form; without a second argument the exclusive form is
  // used.
  const Extent x = SelectionExtent(form != 0 ? 1 : 0);
  // The record is cleared first, so with no selection it holds only defaults.
  if (record != nullptr) {
    *record = SelInfo{};
    if (x.type != SELECTION_NONE) {
      record->buffer = CurBuffer();
      record->type = x.type;
      record->firstLine = x.firstLine;
      record->firstColumn = x.firstColumn;
      record->lastLine = x.lastLine;
      record->lastColumn = x.lastColumn;
    }
  }
  return x.type;
}

char* MarkGetSelStr(const char* separator, const char* terminator) {
  const Extent x = SelectionExtent(0);
  if (x.type == SELECTION_NONE) return nullptr;
  // Separators and terminators apply only to column blocks: `sep` follows each row but the last,
  // and `term` follows the last.
  const std::string sep = ArgGiven(0) && separator ? separator : "";
  const std::string term = ArgGiven(1) && terminator ? terminator : "";
  // The joined text must stay below this size with two bytes to spare; a longer selection gives
  // null.
  constexpr size_t kLimit = 32766;
  std::string out;
  bool tooLong = false;
  bool needsLineEnd = false;
  EachPiece(
      x,
      [&](TextPos from, TextPos to, int line) {
        if (tooLong) return;
        // Counted as MarkQSelSize counts with `bytes` set, since these bytes are appended to the
        // output as they are.
        const int count = PosDistance(from, to, true);
        if (out.size() + static_cast<size_t>(count) + 2 >= kLimit) {
          tooLong = true;
          return;
        }
        PosSeek(from);
        for (int left = count; left > 0;) {
          int n = 0;
          const uint8_t* p = PosStreamNext(left, &n);
          out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
          left -= n;
        }
        if (x.type == SELECTION_COLUMN) out += line == x.lastLine ? term : sep;
      },
      &needsLineEnd);
  // A line selection whose last line has no line end gets the buffer's line end, as CopySelection
  // also adds one.
  if (needsLineEnd) out += LineEndOf();
  if (tooLong || out.size() + 2 >= kLimit) return nullptr;
  return StrNNew(out.data(), static_cast<int>(out.size()));
}

int MarkQSelSize(int bytes) {
  if (!ArgGiven(0)) bytes = 0;
  const Extent x = SelectionExtent(0);
  if (x.type == SELECTION_NONE) return 0;
  int64_t size = 0;
  bool needsLineEnd = false;
  // A column block counts only its rows' text, with no separators.
  EachPiece(
      x, [&](TextPos from, TextPos to, int) { size += PosDistance(from, to, bytes != 0); },
      &needsLineEnd);
  // The missing line end counts its byte length when bytes are asked for, and one otherwise.
  if (needsLineEnd) size += bytes != 0 ? static_cast<int>(std::strlen(LineEndOf())) : 1;
  // The sum is kept in 64 bits and clamped to INT_MAX.
  return static_cast<int>(std::min<int64_t>(size, INT_MAX));
}

int MarkQSelType() {
  MarkEntry* sel = Current();
  // The first entry's kind is the type. After MarkAdjustSel it is the converted type, such as
  // exclusive for a former inclusive selection.
  return sel == nullptr ? 0 : sel[0].kind;
}

int MarkQIsSelOpen() {
  MarkEntry* sel = Current();
  return sel != nullptr && IsOpen(sel) ? 1 : 0;
}

int MarkQSelCount() {
  std::vector<MarkEntry>* stack = Stack();
  // Each selection takes two entries.
  return stack == nullptr ? 0 : static_cast<int>(stack->size() / 2);
}

int MarkQSelBeginID() {
  std::vector<MarkEntry>* stack = Stack();
  if (stack == nullptr || stack->size() < 2) return kInvalidId;
  // IDs are entry indexes tagged with the selection class. With three selections (six entries),
  // the current begin is 4 and its end is 5, each ORed with kClassSelection.
  return static_cast<int>(stack->size() - 2) | kClassSelection;
}

int MarkQSelEndID() {
  std::vector<MarkEntry>* stack = Stack();
  if (stack == nullptr || stack->size() < 2) return kInvalidId;
  return static_cast<int>(stack->size() - 1) | kClassSelection;
}

int BufDelSelection() {
  if (!HaveCurrent()) return -1;
  BufferState& s = CurState();
  // The read-only event may clear the flag; the deletion goes ahead only if it did and a buffer is
  // still current.
  if (s.sysFlags & BUFFER_READ_ONLY) {
    TriggerEvent(EVENT_EDIT_READ_ONLY, reinterpret_cast<intptr_t>(CurBuffer()));
    if (!HaveCurrent() || (CurState().sysFlags & BUFFER_READ_ONLY)) return -1;
  }
  if (Current() == nullptr) return -1;
  // The extent is taken before the selection is removed. The removal is recorded before the text
  // changes, so undo brings the text back before the selection.
  const Extent x = SelectionExtent(0);
  MarkRemoveSel();
  if (x.type == SELECTION_NONE) return 0;
  const int oldLine = s.line;
  const int oldColumn = s.column;
  bool deleted = false;
  if (x.type == SELECTION_COLUMN) {
    // A block with no width deletes nothing.
    if (x.firstColumn >= x.lastColumn) return 0;
    for (int line = x.firstLine; line <= x.lastLine; ++line) {
      GoTo(line, x.firstColumn, true);
      const TextPos from = EdgeAt(line, x.firstColumn);
      const TextPos to = EdgeAt(line, x.lastColumn);
      if (from == to) continue;
      // The modified flags are set once, just before the first deletion.
      if (!deleted) SetModifiedFlags();
      deleted = true;
      // The cursor moves to the row's left edge before deleting, so the line and column that
      // DeleteHere reports are the row's.
      GoTo(line, PosColumnOf(from), true);
      DeleteHere(from, to);
    }
    int column = oldColumn;
    // A cursor on a block row moves with the text. At or right of the block it moves left by the
    // width; inside the block it goes to the left edge. With first column 5 and exclusive last
    // column 10, a cursor at 12 goes to 7.
    if (oldLine >= x.firstLine && oldLine <= x.lastLine) {
      if (oldColumn >= x.lastColumn) {
        column = oldColumn - (x.lastColumn - x.firstColumn);
      } else if (oldColumn >= x.firstColumn) {
        column = x.firstColumn;
      }
    }
    GoTo(oldLine, column, true);
    // Windows redraw the block's rows only if some text was removed.
    if (deleted)
      BufNotify(kNoteLinesChanged, CurBuffer(), x.firstLine, x.lastLine - x.firstLine + 1);
    return 0;
  }
  const TextPos from = EdgeAt(x.firstLine, x.firstColumn);
  const TextPos to = EdgeAt(x.lastLine, x.lastColumn);
  // An empty range deletes nothing.
  if (PosOffsetOf(to) <= PosOffsetOf(from)) return 0;
  const int startColumn = PosColumnOf(from);
  const int startLine = PosLineOf(from);
  GoTo(startLine, startColumn, true);
  SetModifiedFlags();
  DeleteHere(from, to);
  // A cursor before the selection stays put, and one inside it is left at the start by the GoTo
  // above. A cursor after it on the last line keeps its distance from the end; otherwise only its
  // line moves. Deleting (2,4)-(4,6) takes (4,9) to (2,7) and (6,3) to (4,3).
  if (Before(oldLine, oldColumn, x.firstLine, x.firstColumn)) {
    GoTo(oldLine, oldColumn, true);
  } else if (!Before(oldLine, oldColumn, x.lastLine, x.lastColumn)) {
    if (oldLine == x.lastLine) {
      GoTo(startLine, startColumn + (oldColumn - x.lastColumn), true);
    } else {
      GoTo(oldLine - (x.lastLine - startLine), oldColumn, true);
    }
  }
  return 0;
}

int BufWriteSelection(const char* fileName) {
  if (!HaveCurrent() || !ArgGiven(0) || fileName == nullptr || *fileName == '\0') return -1;
  const Extent x = SelectionExtent(0);
  if (x.type == SELECTION_NONE) return -1;
  // An empty name from OutputFileName fails the call, and a nonzero answer to the ready-to-write
  // event cancels it.
  const std::string target = files::OutputFileName(fileName);
  if (target.empty()) return -1;
  if (TriggerEvent(EVENT_READY_TO_WRITE, reinterpret_cast<intptr_t>(target.c_str())) != 0)
    return -1;
  files::CreateOutputDirs(target);
  const int handle = FileCreate(target.c_str(), 1);
  if (handle < 0) return -1;
  const std::string lineEnd = LineEndOf();
  bool ok = true;
  int last = -1;
  bool needsLineEnd = false;
  EachPiece(
      x,
      [&](TextPos from, TextPos to, int) {
        if (!ok) return;
        ok = WriteRange(handle, from, to, &last);
        // Each column row ends with the buffer's line end, which then counts as the last byte
        // written.
        if (ok && x.type == SELECTION_COLUMN) {
          ok = FileWrite(handle, lineEnd.data(), static_cast<int>(lineEnd.size())) ==
               static_cast<int>(lineEnd.size());
          last = '\n';
        }
      },
      &needsLineEnd);
  // A line selection whose last line has no line end gets one, as in MarkGetSelStr.
  if (ok && needsLineEnd) {
    ok = FileWrite(handle, lineEnd.data(), static_cast<int>(lineEnd.size())) ==
         static_cast<int>(lineEnd.size());
    last = '\n';
  }
  // With the Ctrl-Z flag set, a 0x1A byte ends the file unless the selection already ends with
  // one. `last` is still -1 when nothing was written.
  if (ok && (CurState().sysFlags & BUFFER_WRITE_CTRL_Z) && last != 0x1A) {
    const char eof = 0x1A;
    ok = FileWrite(handle, &eof, 1) == 1;
  }
  // Every path after a successful create reaches the close, and a failed close fails the whole
  // write.
  if (FileClose(handle) != 0) ok = false;
  return ok ? 0 : -1;
}
