// The block-level editing operations: insertion at the cursor with block splitting, deletion of a
// range with the merging of neighbours, the filling of virtual space, cursor bookkeeping and the
// line and text-change notifications.
//
// Invariants:
//  1. A block's length and newline count always describe its bytes; attribute arrays move with
//     the bytes they belong to.
//  2. Data pointers are used only until the next store call, unless the block is pinned: a split
//     pins the block it copies from, a merge pins the surviving block.
//  3. Positions held elsewhere survive splits untouched (a position past its block's length is
//     read in the following block, where the bytes went); merges are announced on key 0.
#include "storage/text_change.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/buffer.h"
#include "storage/chain_index.h"
#include "storage/position.h"
#include "storage/tab_stops.h"
#include "storage/text_attributes.h"
#include "storage/undo_record.h"

namespace vq {
namespace {

ChangeScratch g_scratch;
bool g_beginsWithLineEnd = false;

BlockDesc& D(BlockId b) {
  return VmDesc(b);
}

// Length of a block, reading it first when it was never read (a first read can shorten it).
int Len(BlockId b) {
  if (D(b).newlineCount == kNewlinesUnknown) VmBlockData(b);
  return D(b).length;
}

int CountLF(const uint8_t* p, int n) {
  return n > 0 ? static_cast<int>(CountNewlines(p, static_cast<size_t>(n))) : 0;
}

// Splits a full block at `offset`: the bytes from there on move to a new block linked after it.
// A block of a source file stays unchanged and reading from it, and the new block names the rest
// of the same part of the file: nothing is copied or changed. Other blocks copy the bytes after
// the split into a new changed block.
BlockId SplitBlock(BlockId b, int offset) {
  const int length = Len(b);
  uint8_t* data = VmLockBlock(b);
  const int moved = length - offset;
  const int lf = offset == 0 ? D(b).newlineCount : CountLF(data + offset, moved);
  BlockId nb = moved > 0 ? VmNewSourceTail(b, offset, lf) : kNoBlock;
  const bool copy = nb == kNoBlock;
  if (copy) {
    if (!VmBlockFromSource(b)) VmBlockForWrite(b);
    nb = VmNewBlock();
  }
  const BlockId after = D(b).next;
  D(nb).next = after;
  D(nb).prev = b;
  if (after != kNoBlock) D(after).prev = nb;
  D(b).next = nb;
  if (copy) {
    uint8_t* target = VmBlockData(nb);
    VmBlockForWrite(nb);
    std::memcpy(target, data + offset, static_cast<size_t>(moved));
  }
  D(nb).length = static_cast<int16_t>(moved);
  D(nb).newlineCount = static_cast<int16_t>(lf);
  D(b).length = static_cast<int16_t>(offset);
  D(b).newlineCount = static_cast<int16_t>(D(b).newlineCount - lf);
  ChainLinked(b, nb);
  VmUnlockBlock(b);
  AttrSplit(b, offset, length, nb);
  return nb;
}

// A new empty block linked right after `b`, in its summary run.
BlockId LinkEmptyAfter(BlockId b) {
  const BlockId nb = VmNewBlock();
  const BlockId after = D(b).next;
  D(nb).next = after;
  D(nb).prev = b;
  if (after != kNoBlock) D(after).prev = nb;
  D(b).next = nb;
  ChainLinked(b, nb);
  return nb;
}

// Appends the successor's bytes to a block, announces the merge and frees the successor. Three
// cases copy nothing: an empty block takes the successor's text as it is held (in its file, in
// swap or in a frame); two blocks naming adjacent parts of a source file (the two halves of a
// split whose inserted text went again) become one descriptor without reading either; and a block
// of a source file whose successor holds exactly the file's next bytes just grows, unchanged.
// With `onlyCheap`, nothing happens (false) unless one of those applies.
bool MergeNext(BlockId b, bool onlyCheap = false) {
  const BlockId s = D(b).next;
  const int lb = Len(b);
  const int ls = Len(s);
  const int16_t lf = D(s).newlineCount;
  bool cheap = ls == 0 || (lb == 0 && VmSwapText(b, s)) || VmJoinSource(b, s);
  if (!cheap && D(b).frame != kNoFrame && VmBlockFromSource(b)) {
    VmLockBlock(b);
    cheap = VmExtendFromSource(b, VmBlockData(s), ls);
    VmUnlockBlock(b);
  }
  if (!cheap) {
    if (onlyCheap) return false;
    uint8_t* db = VmLockBlock(b);
    VmBlockForWrite(b);
    std::memcpy(db + lb, VmBlockData(s), static_cast<size_t>(ls));
    D(b).length = static_cast<int16_t>(lb + ls);
    D(b).newlineCount = static_cast<int16_t>(D(b).newlineCount + lf);
    VmUnlockBlock(b);
  }
  // The summary moves the successor's bytes into the survivor's run: the successor still
  // declares them (after an exchange it holds the survivor's empty storage).
  D(s).length = static_cast<int16_t>(ls);
  D(s).newlineCount = lf;
  ChainMerged(b, s);
  AttrMerge(b, lb, s, ls);
  const BlockMergeNotice notice{s, b, lb};
  BufBroadcast(kNotifyGlobal, kNoteBlockMerged, &notice);
  const BlockId after = D(s).next;
  D(b).next = after;
  if (after != kNoBlock) D(after).prev = b;
  AttrFreeChain(s);
  D(s).next = D(s).prev = kNoBlock;
  VmFreeBlock(s);
  return true;
}

std::string LineEnds(int count) {
  const bool unix = (CurState().sysFlags & BUFFER_UNIX_EOL) != 0;
  std::string out;
  for (int i = 0; i < count; ++i) out += unix ? "\n" : "\r\n";
  return out;
}

}  // namespace

ChangeScratch& Scratch() {
  return g_scratch;
}
void ResetScratch() {
  g_scratch = ChangeScratch{};
  g_beginsWithLineEnd = false;
}

TextPos NormalizePos(TextPos pos) {
  BlockId b = TextPosBlock(pos);
  int off = TextPosOffset(pos);
  while (off >= Len(b) && D(b).next != kNoBlock) {
    off -= Len(b);
    b = D(b).next;
  }
  return MakeTextPos(b, std::min(off, Len(b)));
}

TextPos AdvanceBytes(TextPos from, int count) {
  BlockId b = TextPosBlock(from);
  int off = TextPosOffset(from);
  for (;;) {
    const int left = Len(b) - off;
    if (count <= left || D(b).next == kNoBlock)
      return MakeTextPos(b, off + std::clamp(count, 0, left));
    count -= left;
    b = D(b).next;
    off = 0;
  }
}

void TextJoinBack(TextPos at) {
  const BlockId b = TextPosBlock(NormalizePos(at));
  const BlockId p = D(b).prev;
  if (p == kNoBlock || D(p).frame == kNoFrame || D(p).length + D(b).length > BLOCK_SIZE) return;
  MergeNext(p, true);
}

TextPos EndOfText() {
  BlockId b = CurState().firstBlock;
  while (D(b).next != kNoBlock) b = D(b).next;
  return MakeTextPos(b, Len(b));
}

bool IsEndOfText(TextPos pos) {
  const TextPos p = NormalizePos(pos);
  const BlockId b = TextPosBlock(p);
  return D(b).next == kNoBlock && TextPosOffset(p) >= Len(b);
}

InsertResult TextInsert(const uint8_t* bytes, int count, bool raw, bool fillVirtual,
                        int attribute) {
  BufferState& s = CurState();
  InsertResult r;
  // The blocks this insertion may take (its text, a split, the undo copy of the text, the log)
  // must be there before anything changes: a full store fails the insertion, never half of it.
  if (count > 0 && !VmEnsureBlocks(2 * (static_cast<BlockId>(count) / BLOCK_SIZE) + 8)) {
    r.line = s.line;
    r.column = s.column;
    r.start = NormalizePos(s.position);
    return r;
  }
  if (fillVirtual && count > 0 && (s.linesPastEnd > 0 || s.columnsPastEnd > 0)) {
    const bool lineEndFirst =
        bytes[0] == '\n' || (bytes[0] == '\r' && count > 1 && bytes[1] == '\n');
    int flags = kFillLines;
    if (s.columnsPastEnd > 0 && !lineEndFirst) {
      flags = (s.sysFlags & BUFFER_USE_TABS)
                  ? kFillLines | kFillColumns | kFillTabs | kFillTrailSpaces
                  : kFillLines | kFillColumns;
      if (bytes[0] == '\t') flags &= ~kFillTrailSpaces;
    }
    TextFillVirtual(flags, attribute);
  }
  r.line = s.line;
  r.column = s.column;
  const TextPos at = NormalizePos(s.position);
  BlockId b = TextPosBlock(at);
  int off = TextPosOffset(at);
  r.start = at;
  if (count <= 0) return r;

  // The attributes the inserted bytes take.
  int colour = 0;
  int visibility = 0;
  if (attribute != -1) {
    colour = attribute & 0xFF;
  } else if (off < Len(b)) {
    colour = AttrAt(b, off, kAttrColour);
    visibility = AttrAt(b, off, kAttrVisibility);
  }
  if ((s.sysFlags & BUFFER_COMPACT) && visibility == 0) visibility = 1;

  const uint8_t* src = bytes;
  int left = count;
  bool first = true;
  while (left > 0) {
    if (off == 0 && D(b).prev != kNoBlock && D(D(b).prev).length < BLOCK_SIZE &&
        Len(D(b).prev) < BLOCK_SIZE) {
      b = D(b).prev;
      off = Len(b);
    }
    if (Len(b) >= BLOCK_SIZE) {
      const BlockId nb = SplitBlock(b, off);
      if (Len(b) >= BLOCK_SIZE) {  // the insertion point was at the end
        b = nb;
        off = 0;
      } else if (off > 0 && VmBlockFromSource(b)) {
        // The part before the split still reads from its file. When the part after it does too,
        // the text goes into a new block between them, the only block that changes: undoing it
        // then deletes that block and joins the two parts again without reading them. Otherwise
        // it goes at the start of the copy after the split.
        b = VmBlockFromSource(nb) ? LinkEmptyAfter(b) : nb;
        off = 0;
      }
    }
    if (first) {
      r.start = MakeTextPos(b, off);
      first = false;
    }
    const int length = Len(b);
    const int n = std::min(left, BLOCK_SIZE - length);
    uint8_t* data = VmBlockData(b);
    VmBlockForWrite(b);
    std::memmove(data + off + n, data + off, static_cast<size_t>(length - off));
    std::memcpy(data + off, src, static_cast<size_t>(n));
    const int lf = CountLF(src, n);
    D(b).length = static_cast<int16_t>(length + n);
    D(b).newlineCount = static_cast<int16_t>(D(b).newlineCount + lf);
    ChainResized(b, n, lf);
    if (colour != 0 || visibility != 0 || AttrAny(b))
      AttrInsert(b, off, n, length, colour, visibility);
    off += n;
    src += n;
    left -= n;
    r.lineEnds += lf;
  }
  s.position = MakeTextPos(b, off);

  r.bytes = count;
  r.chars = count;
  if (!raw) {
    for (int i = 0; i + 1 < count; ++i) {
      if (bytes[i] == '\r' && bytes[i + 1] == '\n') --r.chars;
    }
    if (g_scratch.inserted > 0 && g_scratch.lastByte == '\r' && bytes[0] == '\n') --r.chars;
  }
  if (g_scratch.inserted == 0) {
    g_scratch.firstByte = bytes[0];
    g_beginsWithLineEnd = bytes[0] == '\n' || (bytes[0] == '\r' && count > 1 && bytes[1] == '\n');
  }
  g_scratch.lastByte = bytes[count - 1];
  g_scratch.inserted += count;
  return r;
}

int TextDeleteRange(TextPos from, TextPos to, int* lineEnds) {
  if (lineEnds) *lineEnds = 0;
  from = NormalizePos(from);
  const BlockId fb = TextPosBlock(from);
  const BlockId tb = TextPosBlock(to);
  const int toff = TextPosOffset(to);
  if (fb == tb && TextPosOffset(from) >= toff) return 0;
  // A range whose end lies before its start deletes nothing (instead of the rest of the text).
  BlockId walk = fb;
  while (walk != tb && walk != kNoBlock) walk = D(walk).next;
  if (walk == kNoBlock) return 0;
  const BlockId limit = D(tb).next;
  int deleted = 0;
  int lf = 0;
  BlockId b = fb;
  int off = TextPosOffset(from);
  for (;;) {
    const int length = Len(b);
    const int end = b == tb ? std::min(toff, length) : length;
    if (end > off && off == 0 && end == length && D(b).frame == kNoFrame &&
        D(b).newlineCount == 0) {
      // A whole block without line ends goes without being read (the text of an insertion into
      // its own block, undone).
      D(b).length = 0;
      ChainResized(b, -length, 0);
      AttrDelete(b, 0, length, length);
      g_scratch.lastDeleted = -1;
      deleted += length;
    } else if (end > off) {
      uint8_t* data = VmBlockData(b);
      VmBlockForWrite(b);
      const int n = end - off;
      const int nlf = CountLF(data + off, n);
      g_scratch.lastDeleted = data[end - 1];
      std::memmove(data + off, data + end, static_cast<size_t>(length - end));
      D(b).length = static_cast<int16_t>(length - n);
      D(b).newlineCount = static_cast<int16_t>(D(b).newlineCount - nlf);
      ChainResized(b, -n, -nlf);
      AttrDelete(b, off, n, length);
      deleted += n;
      lf += nlf;
    }
    if (b == tb || D(b).next == kNoBlock) break;
    b = D(b).next;
    off = 0;
  }
  // Merge neighbours from the first block on, until the block after the range is passed.
  b = fb;
  for (;;) {
    const BlockId s = D(b).next;
    if (s == kNoBlock) break;
    // A block never read declares at least its real length: no read unless a merge may fit.
    if (D(b).length + D(s).length <= BLOCK_SIZE && Len(b) + Len(s) <= BLOCK_SIZE) {
      MergeNext(b);
      if (s == limit) break;
      continue;
    }
    if (b == limit) break;
    b = s;
  }
  if (lineEnds) *lineEnds = lf;
  return deleted;
}

int TextDeleteCount(TextPos from, int count, bool raw, bool fillVirtual, int* lineEnds) {
  BufferState& s = CurState();
  if (fillVirtual && s.columnsPastEnd > 0) {
    TextFillVirtual(
        (s.sysFlags & BUFFER_USE_TABS) ? kFillColumns | kFillTabs | kFillTrailSpaces : kFillColumns,
        -1);
    from = s.position;
  }
  from = NormalizePos(from);
  TextPos to = PosAdvance(from, count, raw);
  // Never separate a CR from its LF.
  if (PosSeek(to) != 0 && PosChar() == '\n' && to != from && PosPeekPrev() == '\r') {
    to = PosAdvance(to, 1, true);
  }
  return TextDeleteRange(from, to, lineEnds);
}

int TextFillVirtual(int flags, int attribute) {
  BufferState& s = CurState();
  int inserted = 0;
  TextPos fillStart = 0;
  int firstLine = s.line;
  auto insert = [&](const std::string& text) {
    const InsertResult r = TextInsert(reinterpret_cast<const uint8_t*>(text.data()),
                                      static_cast<int>(text.size()), true, false, attribute);
    if (inserted == 0) fillStart = r.start;
    inserted += r.bytes;
  };
  if ((flags & kFillLines) && s.linesPastEnd > 0) {
    const int k = s.linesPastEnd;
    firstLine = s.line - k;
    s.position = EndOfText();
    insert(LineEnds(k));
    s.linesPastEnd = 0;
  }
  if ((flags & kFillColumns) && s.columnsPastEnd > 0) {
    if ((s.sysFlags & BUFFER_INDENT_PENDING) && s.line > 1 && s.columnsPastEnd == s.column - 1) {
      TriggerEvent(EVENT_AUTO_INDENT, 0);
    }
    if (s.columnsPastEnd > 0) {
      int c = s.column - s.columnsPastEnd;
      while (c < s.column) {
        const bool tabs = (flags & kFillTabs) && c < s.maxTabColumn;
        if (tabs) {
          const int t = TabNext(s.tabStops, s.maxTabColumn, c);
          if (t <= s.column) {
            insert("\t");
            c = t;
            continue;
          }
          if (!(flags & kFillTrailSpaces)) break;
        }
        const int n = std::min(s.column - c, 10);
        insert(std::string(static_cast<size_t>(n), ' '));
        c += n;
      }
      s.columnsPastEnd = 0;
      s.sysFlags &= ~static_cast<uint32_t>(BUFFER_PAST_EOLN);
    }
  }
  if (s.sysFlags & BUFFER_INDENT_PENDING) {
    UndoRecord(kUndoFlags, {static_cast<int32_t>(s.sysFlags), BUFFER_INDENT_PENDING});
    s.sysFlags &= ~static_cast<uint32_t>(BUFFER_INDENT_PENDING);
  }
  if (s.columnsPastEnd > 0) {  // columns were not filled: onto the line end
    const int oldColumn = s.column;
    s.column -= s.columnsPastEnd;
    s.columnsPastEnd = 0;
    UndoRecord(kUndoCursor, {s.line, oldColumn});
  }
  if (inserted > 0) {
    UndoRecord(kUndoFill, {fillStart, s.position});
    BufNotify(kNoteLinesChanged, CurBuffer(), firstLine, s.line - firstLine + 1);
  }
  return inserted;
}

// --- The cursor
// ----------------------------------------------------------------------------------------

void RefreshPastEoln() {
  BufferState& s = CurState();
  if (s.columnsPastEnd > 0 || s.linesPastEnd > 0 || IsEndOfText(s.position)) {
    s.sysFlags |= BUFFER_PAST_EOLN;
  } else {
    s.sysFlags &= ~static_cast<uint32_t>(BUFFER_PAST_EOLN);
  }
}

void CursorSetPosAt(TextPos pos, int line, int column, bool recordUndo) {
  BufferState& s = CurState();
  const int oldLine = s.line;
  const int oldColumn = s.column;
  s.position = NormalizePos(pos);
  s.line = line;
  s.column = column;
  s.linesPastEnd = 0;
  s.columnsPastEnd = 0;
  RefreshPastEoln();
  // A cursor move is recorded after it happened, with the old place.
  if (recordUndo && (line != oldLine || column != oldColumn)) {
    UndoRecord(kUndoCursor, {oldLine, oldColumn});
  }
}

void CursorSetPos(TextPos pos, bool recordUndo) {
  const TextPos p = NormalizePos(pos);
  const int line = PosLineOf(p);
  const int column = PosColumnOf(p);
  CursorSetPosAt(p, line, column, recordUndo);
}

void CursorAdvance(int count, bool raw, bool recordUndo) {
  BufferState& s = CurState();
  if (count == 1 && raw) {
    const TextPos p = NormalizePos(s.position);
    const BlockId b = TextPosBlock(p);
    const int off = TextPosOffset(p);
    if (off >= Len(b)) return;  // the end of the text
    const int c = VmBlockData(b)[off];
    if (c != '\n') {
      const int column = c == '\t' && s.column <= s.maxTabColumn
                             ? TabNext(s.tabStops, s.maxTabColumn, s.column)
                             : s.column + 1;
      CursorSetPosAt(MakeTextPos(b, off + 1), s.line, column, recordUndo);
      return;
    }
  }
  CursorSetPos(PosAdvance(s.position, count, raw), recordUndo);
}

void CursorToColumn(int column) {
  BufferState& s = CurState();
  PosSeek(s.position);
  _PosPrevLine(0);
  const int reached = PosToColumn(column);
  s.position = NormalizePos(PosCurrent());
  s.column = reached;
  s.columnsPastEnd = 0;
  if (reached < column && (PosColumnFlags() & kColumnOnLineEnd)) {
    s.column = column;
    s.columnsPastEnd = column - reached;
  }
  RefreshPastEoln();
}

void SetModifiedFlags() {
  if ((CurState().sysFlags & BUFFER_EDITED) != BUFFER_EDITED) BufChangeFlags(BUFFER_EDITED, true);
}

// --- Notifications
// -------------------------------------------------------------------------------------

void NotifyInserted(int line, int column, int lineEnds, bool cursorOnLineEnd) {
  HBUFFER b = CurBuffer();
  if (lineEnds > 0) BufNotify(kNoteLinesInserted, b, column == 1 ? line : line + 1, lineEnds);
  if (column == 1) {
    if (g_scratch.lastByte != '\n') BufNotify(kNoteLinesChanged, b, line + lineEnds, 1);
  } else if (!(cursorOnLineEnd && g_beginsWithLineEnd)) {
    BufNotify(kNoteLinesChanged, b, line, 1);
  }
}

void NotifyDeleted(int line, int column, int lineEnds) {
  HBUFFER b = CurBuffer();
  if (!(column == 1 && g_scratch.lastDeleted == '\n')) BufNotify(kNoteLinesChanged, b, line, 1);
  if (lineEnds > 0) BufNotify(kNoteLinesDeleted, b, column == 1 ? line : line + 1, lineEnds);
}

void NotifyTextChange(TextPos pos, int line, int column, int bytes, int lineEnds) {
  BufNotice n;
  n.buffer = CurBuffer();
  n.position = pos;
  n.line = line;
  n.column = column;
  n.bytes = bytes;
  n.lineEnds = lineEnds;
  BufBroadcast(kNotifyBuffer, kNoteTextChanged, &n);
}

void TextClearChain(BlockId first) {
  ChainDropped(first);
  for (BlockId b = first; b != kNoBlock; b = D(b).next) AttrFreeChain(b);
  const BlockId rest = D(first).next;
  D(first).next = kNoBlock;
  if (rest != kNoBlock) {
    D(rest).prev = kNoBlock;
    VmFreeChain(rest);
  }
  VmBlockData(first);
  VmBlockForWrite(first);  // detached from any source file
  D(first).length = 0;
  D(first).newlineCount = 0;
}

}  // namespace vq
