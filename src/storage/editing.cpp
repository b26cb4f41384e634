// The exported editing functions: typing (insert and overtype, tab expansion), line ends with
// auto-indent, deleting characters, lines and line tails, backspace, replacing, clearing, and
// copying text in from another buffer or a file. Each runs to completion: checks, virtual-space
// fill, block change, cursor update, modified flags, undo records, notifications, closing event.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "ground/errors.h"
#include "platform/os_files.h"
#include "platform/path.h"
#include "storage/buffer.h"
#include "storage/file_buffers.h"
#include "storage/position.h"
#include "storage/tab_stops.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "storage/undo_record.h"
#include "util/str.h"

namespace vq {
namespace {

BufferState& S() {
  return CurState();
}

// Offers a change of a read-only buffer to EVENT_EDIT_READ_ONLY; true when it stays refused.
bool ReadOnlyRefused() {
  if (!(S().sysFlags & BUFFER_READ_ONLY)) return false;
  TriggerEvent(EVENT_EDIT_READ_ONLY, reinterpret_cast<intptr_t>(CurBuffer()));
  return !HaveCurrent() || (S().sysFlags & BUFFER_READ_ONLY) != 0;
}

bool IsLineEndAt() {
  const int c = PosChar();
  return c == '\n' || (c == '\r' && PosPeekNext() == '\n');
}

bool CursorOnLineEnd() {
  if (PosSeek(S().position) == 0) return false;
  return IsLineEndAt();
}

// The byte under the cursor, or -1 at the end of the text.
int ByteUnderCursor() {
  if (PosSeek(S().position) == 0) return -1;
  return PosChar();
}

// Bytes from the cursor to the end of its line (line end excluded).
int BytesToLineEnd() {
  PosSeek(S().position);
  return PosForwardInLine(INT_MAX);
}

int TwoEdited() {
  return (S().sysFlags & BUFFER_EDITED) == BUFFER_EDITED;
}

// Moves the cursor to a display column of its line and records the move for undo.
void CursorToColumnRecorded(int column) {
  const int oldLine = S().line;
  const int oldColumn = S().column;
  CursorToColumn(column);
  UndoRecord(kUndoCursor, {oldLine, oldColumn});
}

// Inserts bytes typed or given as a string at the cursor, with its records and notifications.
void InsertAtCursor(const uint8_t* bytes, int count) {
  BufferState& s = S();
  ResetScratch();
  const bool onLineEnd = CursorOnLineEnd();
  const InsertResult r = TextInsert(bytes, count, false, true, -1);
  if (r.bytes == 0) return;
  if (r.bytes == 1 && bytes[0] != '\t' && bytes[0] != '\n') {
    UndoRecord(kUndoChar, {bytes[0]});
    ++s.column;
    RefreshPastEoln();
  } else {
    UndoRecord(kUndoInsert, {r.start, s.position});
    CursorSetPos(s.position, true);
  }
  SetModifiedFlags();
  NotifyInserted(r.line, r.column, r.lineEnds, onLineEnd);
  NotifyTextChange(r.start, r.line, r.column, r.bytes, r.lineEnds);
}

void InsertAtCursor(const std::string& text) {
  InsertAtCursor(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

// Deletes [from, to) at the cursor's place: the cursor is at `from` afterwards.
void DeleteAt(TextPos from, TextPos to, int line, int column) {
  UndoRecord(kUndoDelete, {from, to});
  int lineEnds = 0;
  const int n = TextDeleteRange(from, to, &lineEnds);
  S().position = NormalizePos(from);
  RefreshPastEoln();
  if (n == 0) return;
  NotifyDeleted(line, column, lineEnds);
  NotifyTextChange(from, line, column, -n, lineEnds);
}

// What a copy into the cursor inserted, and the records and notifications that close it.
struct Collected {
  bool any = false;
  InsertResult first;
  int bytes = 0;
  int lineEnds = 0;
  bool onLineEnd = false;
};

void Collect(Collected& c, const uint8_t* bytes, int count) {
  if (count <= 0) return;
  const InsertResult r = TextInsert(bytes, count, true, !c.any, -1);
  if (!c.any) c.first = r;
  c.any = true;
  c.bytes += r.bytes;
  c.lineEnds += r.lineEnds;
}

void FinishCopy(const Collected& c) {
  if (c.bytes == 0) return;
  UndoRecord(kUndoInsert, {c.first.start, S().position});
  CursorSetPos(S().position, true);
  NotifyInserted(c.first.line, c.first.column, c.lineEnds, c.onLineEnd);
  NotifyTextChange(c.first.start, c.first.line, c.first.column, c.bytes, c.lineEnds);
  SetModifiedFlags();
}

// Copies `count` bytes of a chain starting at (block, offset) to the cursor. Each source block is
// pinned while its bytes are copied, because the insertion may evict blocks.
void CopyChain(BlockId block, int offset, int count, Collected& c) {
  while (count > 0 && block != kNoBlock) {
    const uint8_t* data = VmLockBlock(block);
    const int n = std::min(static_cast<int>(VmDesc(block).length) - offset, count);
    if (n > 0) Collect(c, data + offset, n);
    VmUnlockBlock(block);
    if (n > 0) count -= n;
    block = VmDesc(block).next;
    offset = 0;
  }
}

// Copies `count` bytes of a buffer from an absolute offset to the cursor of the current one.
int TransferFrom(HBUFFER source, int offset, int count) {
  HBUFFER here = CurBuffer();
  Collected c;
  c.onLineEnd = CursorOnLineEnd();
  ResetScratch();
  if (source == here) {
    // Copying a buffer into itself: take the bytes out first, the insertion moves them.
    std::string bytes;
    const TextPos from = PosFromOffset(offset);
    PosSeek(from);
    while (static_cast<int>(bytes.size()) < count) {
      int n = 0;
      const uint8_t* p = PosStreamNext(count - static_cast<int>(bytes.size()), &n);
      bytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    Collect(c, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  } else {
    BufSwitchBuffer(source);
    const TextPos from = PosFromOffset(offset);
    BufSwitchBuffer(here);
    CopyChain(TextPosBlock(from), TextPosOffset(from), count, c);
  }
  FinishCopy(c);
  return 0;
}

// The absolute offset of (line, column) of the current buffer, columns counted from 1.
int OffsetOfLineColumn(int line, int column, bool inclusive) {
  PosSeek(MakeTextPos(S().firstBlock, 0));
  if (line > 1) _PosNextLine(line - 1);
  PosToColumn(std::max(column, 1));
  TextPos pos = PosCurrent();
  if (inclusive && PosChar() != kCharEnd) pos = PosAdvance(pos, 1, false);
  return PosOffsetOf(pos);
}

// Size of the text of the current buffer from an absolute offset on.
int BytesFrom(int offset) {
  return std::max(PosBufferSize() - offset, 0);
}

}  // namespace

void InsertBytesHere(const uint8_t* bytes, int count) {
  if (bytes != nullptr && count > 0) InsertAtCursor(bytes, count);
}

int TransferBytesHere(HBUFFER source, int offset, int count) {
  HBUFFER here = CurBuffer();
  BufSwitchBuffer(source);
  offset = std::max(offset, 0);
  count = std::min(count, BytesFrom(offset));
  BufSwitchBuffer(here);
  return count > 0 ? TransferFrom(source, offset, count) : 0;
}

intptr_t bufAutoIndent(uint32_t event, intptr_t) {
  if (event != static_cast<uint32_t>(EVENT_EOL_INSERTED) || !HaveCurrent()) return 0;
  BufferState& s = S();
  if (!(s.sysFlags & BUFFER_AUTO_INDENT) || s.line <= 1) return 0;
  const int mode = s.autoIndentMode;
  int m = mode & 0xFF;
  const bool seek = (mode & AUTO_INDENT_SEEK) != 0;
  const bool empty = PosSeek(s.position) == 0 || IsLineEndAt();
  int line = s.line;
  _PosPrevLine(1);
  --line;
  if (empty && seek) {
    while (line > 1 && IsLineEndAt()) {
      _PosPrevLine(1);
      --line;
    }
  }
  // Measure the leading white space of that line.
  int column = 1;
  std::string copied;
  for (;;) {
    const int c = PosChar();
    if (c == ' ') {
      ++column;
    } else if (c == '\t') {
      column = TabNext(s.tabStops, s.maxTabColumn, column);
    } else {
      break;
    }
    copied += static_cast<char>(c);
    _PosNextChar();
  }
  if (column <= 1 || column >= 32767) return 0;
  if (!empty) {
    InsertAtCursor(copied);
    return 0;
  }
  if (m == AUTO_INDENT_TABMODE)
    m = (s.sysFlags & BUFFER_USE_TABS) ? AUTO_INDENT_TAB : AUTO_INDENT_SPACE;
  switch (m) {
    case AUTO_INDENT_VIRTUAL:
      s.column += column - 1;
      s.columnsPastEnd += column - 1;
      s.sysFlags |= BUFFER_PAST_EOLN;
      UndoRecord(kUndoCursor, {s.line, s.column - (column - 1)});
      break;
    case AUTO_INDENT_SPACE:
      InsertAtCursor(std::string(static_cast<size_t>(column - 1), ' '));
      break;
    case AUTO_INDENT_TAB: {
      std::string fill;
      int c = s.column;
      while (c < column) {
        const int t = TabNext(s.tabStops, s.maxTabColumn, c);
        if (s.maxTabColumn >= column && t <= column) {
          fill += '\t';
          c = t;
        } else {
          const int n = std::min(column - c, 10);
          fill.append(static_cast<size_t>(n), ' ');
          c += n;
        }
      }
      InsertAtCursor(fill);
      break;
    }
    case AUTO_INDENT_DUPLICATE:
      InsertAtCursor(copied);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace vq

using namespace vq;

int BufInsertStrN(const char* bytes, int count) {
  if (!HaveCurrent() || bytes == nullptr) return -1;
  if (ReadOnlyRefused()) return -1;
  count = LengthWithinText(reinterpret_cast<const void*>(&BufInsertStrN), bytes, count);
  if (count > 0) InsertAtCursor(reinterpret_cast<const uint8_t*>(bytes), count);
  return 0;
}

int BufInsertStr(const char* text) {
  if (text == nullptr) return -1;
  return BufInsertStrN(text, static_cast<int>(std::strlen(text)));
}

int BufInsertChar(int character) {
  if (!HaveCurrent()) return -1;
  if (!ArgGiven(0)) character = g_storageSeams.currentKeyAscii();
  if (ReadOnlyRefused()) return -1;
  if (character == '\n') return BufInsertEOL();
  const int vetoed = TriggerEvent(EVENT_INSERT_CHAR, character);
  if (vetoed != 0) return vetoed;
  if (!HaveCurrent() || (S().sysFlags & BUFFER_READ_ONLY)) return -1;
  BufferState& s = S();
  const uint8_t byte = static_cast<uint8_t>(character);
  const int under = ByteUnderCursor();
  const bool overtype = (s.sysFlags & BUFFER_OVERTYPE_MODE) && !(s.sysFlags & BUFFER_PAST_EOLN) &&
                        s.linesPastEnd == 0 && under >= 0 && under != '\r' && under != '\n';
  bool inserted = true;
  if (byte == '\t' && !(s.sysFlags & BUFFER_USE_TABS)) {
    // Spaces up to the next stop of the tab-expansion stops (or the ordinary ones).
    const uint16_t* stops = s.tabExpStops ? s.tabExpStops : s.tabStops;
    ResetScratch();
    const bool onLineEnd = CursorOnLineEnd();
    const int target = TabNext(stops, s.maxTabColumn, s.column);
    Collected c;
    c.onLineEnd = onLineEnd;
    for (int left = target - s.column; left > 0;) {
      const int n = std::min(left, 10);
      const std::string spaces(static_cast<size_t>(n), ' ');
      const InsertResult r =
          TextInsert(reinterpret_cast<const uint8_t*>(spaces.data()), n, false, !c.any, -1);
      if (!c.any) c.first = r;
      c.any = true;
      c.bytes += n;
      left -= n;
    }
    if (c.bytes > 0) {
      UndoRecord(kUndoInsert, {c.first.start, s.position});
      CursorSetPosAt(s.position, c.first.line, target, true);
      SetModifiedFlags();
      NotifyInserted(c.first.line, c.first.column, 0, onLineEnd);
      NotifyTextChange(c.first.start, c.first.line, c.first.column, c.bytes, 0);
    }
  } else if (!overtype || s.columnsPastEnd > 0 || byte == '\t') {
    InsertAtCursor(&byte, 1);
  } else {
    // Overwrite the byte under the cursor in place.
    const TextPos at = NormalizePos(s.position);
    const BlockId b = TextPosBlock(at);
    uint8_t* data = VmBlockData(b);
    VmBlockForWrite(b);
    UndoRecord(kUndoOvertype, {data[TextPosOffset(at)]});
    data[TextPosOffset(at)] = byte;
    CursorAdvance(1, true, true);
    SetModifiedFlags();
    BufNotify(kNoteLinesChanged, CurBuffer(), s.line, 1);
    inserted = false;
  }
  if (overtype && inserted) BufDelChar(1);
  return TriggerEvent(EVENT_CHAR_INSERTED, character);
}

int BufInsertEOL() {
  if (!HaveCurrent()) return -1;
  BufferState& s = S();
  if (s.sysFlags & BUFFER_OVERTYPE_MODE) {
    // No text changes: column 1 of the next line.
    PosSeek(s.position);
    if (_PosNextLine(1) == 1) {
      CursorSetPosAt(PosCurrent(), s.line + 1, 1, true);
    } else if ((s.sysFlags & BUFFER_VIRTUAL_LINES) && s.linesPastEnd < s.maxVirtualLines) {
      const int oldColumn = s.column;
      const int past = s.linesPastEnd + 1;
      s.position = EndOfText();
      s.line += 1;
      s.column = 1;
      s.columnsPastEnd = 0;
      s.linesPastEnd = past;
      UndoRecord(kUndoCursor, {s.line - 1, oldColumn});
      RefreshPastEoln();
    } else {
      return -1;
    }
    return 0;
  }
  if (ReadOnlyRefused()) return -1;
  const int vetoed = TriggerEvent(EVENT_INSERT_EOL, 0);
  if (vetoed != 0) return vetoed;
  if (!HaveCurrent()) return -1;
  const char* eol = (s.sysFlags & BUFFER_UNIX_EOL) ? "\n" : "\r\n";
  ResetScratch();
  const bool onLineEnd = CursorOnLineEnd();
  const InsertResult r = TextInsert(reinterpret_cast<const uint8_t*>(eol),
                                    static_cast<int>(std::strlen(eol)), false, true, -1);
  UndoRecord(kUndoInsert, {r.start, s.position});
  CursorSetPosAt(s.position, r.line + 1, 1, true);
  SetModifiedFlags();
  NotifyInserted(r.line, r.column, 1, onLineEnd);
  NotifyTextChange(r.start, r.line, r.column, r.bytes, 1);
  return TriggerEvent(EVENT_EOL_INSERTED, 0);
}

int BufDelChar(int count) {
  if (!ArgGiven(0)) count = 1;
  if (!HaveCurrent() || ReadOnlyRefused()) return -1;
  BufferState& s = S();
  if (s.linesPastEnd > 0) return -1;
  if (s.columnsPastEnd > 0) {
    TextFillVirtual(
        (s.sysFlags & BUFFER_USE_TABS) ? kFillColumns | kFillTabs | kFillTrailSpaces : kFillColumns,
        -1);
  }
  // Up to count bytes of the line: all of them when the line is long enough (this covers
  // count = b), else the rest of the line and its line end.
  const TextPos from = NormalizePos(s.position);
  TextPos to = from;
  if (count > 0) {
    PosSeek(from);
    if (PosForwardInLine(count) < count) _PosNextLine(1);  // the start of the next line or the end
    to = PosCurrent();
  }
  if (to == from || count <= 0) return 0;
  ResetScratch();
  if (!TwoEdited()) SetModifiedFlags();
  DeleteAt(from, to, s.line, s.column);
  return 0;
}

int BufDelLine(int count) {
  if (!ArgGiven(0)) count = 1;
  if (!HaveCurrent() || ReadOnlyRefused()) return -1;
  BufferState& s = S();
  if (s.linesPastEnd > 0) return -1;
  if (count <= 0) return 0;
  if (count > 50) {
    WaitCursor wait;
  }
  const int column = s.column;
  PosSeek(s.position);
  _PosPrevLine(0);
  const TextPos start = NormalizePos(PosCurrent());
  PosSeek(start);
  _PosNextLine(count);
  const TextPos end = PosCurrent();
  if (NormalizePos(end) == start) return 0;  // an empty last line: nothing changes
  SetModifiedFlags();
  CursorSetPosAt(start, s.line, 1, true);
  ResetScratch();
  DeleteAt(start, end, s.line, 1);
  if (column > 1) CursorToColumnRecorded(column);
  return 0;
}

int BufDelToEOL() {
  if (!HaveCurrent() || ReadOnlyRefused()) return -1;
  BufferState& s = S();
  if ((s.sysFlags & BUFFER_PAST_EOLN) || s.linesPastEnd > 0) return -1;
  const int b = BytesToLineEnd();
  if (b == 0) return 0;
  SetModifiedFlags();
  ResetScratch();
  const TextPos from = NormalizePos(s.position);
  const TextPos to = PosAdvance(from, b, true);
  UndoRecord(kUndoDelete, {from, to});
  int lineEnds = 0;
  const int n = TextDeleteRange(from, to, &lineEnds);
  s.position = NormalizePos(from);
  RefreshPastEoln();
  BufNotify(kNoteLinesChanged, CurBuffer(), s.line, 1);
  NotifyTextChange(from, s.line, s.column, -n, 0);
  return 0;
}

int BufBackspace(int count) {
  if (!ArgGiven(0)) count = 1;
  if (!HaveCurrent()) return -1;
  BufferState& s = S();
  // Virtual columns: back to the previous tab stop, never further than the virtual space.
  while (count > 0 && s.columnsPastEnd > 0 && (s.sysFlags & BUFFER_PAST_EOLN)) {
    const int target =
        std::max(TabPrev(s.tabStops, s.maxTabColumn, s.column), s.column - s.columnsPastEnd);
    const int oldColumn = s.column;
    s.columnsPastEnd -= s.column - target;
    s.column = target;
    UndoRecord(kUndoCursor, {s.line, oldColumn});
    --count;
    if (s.columnsPastEnd == 0) RefreshPastEoln();
  }
  // Virtual lines: up one line to its end.
  while (count > 0 && s.linesPastEnd > 0) {
    const int oldLine = s.line;
    const int oldColumn = s.column;
    --s.linesPastEnd;
    --s.line;
    --count;
    if (s.linesPastEnd == 0) {
      CursorSetPos(EndOfText(), false);
    } else {
      s.column = 1;
      s.columnsPastEnd = 0;
    }
    UndoRecord(kUndoCursor, {oldLine, oldColumn});
  }
  if (count <= 0) return 0;
  if (ReadOnlyRefused()) return -1;

  if (s.sysFlags & BUFFER_OVERTYPE_MODE) {
    // Move left, blanking ordinary characters; nothing is deleted.
    for (; count > 0 && !(s.line == 1 && s.column == 1); --count) {
      if (s.columnsPastEnd > 0) {
        CursorToColumnRecorded(TabPrev(s.tabStops, s.maxTabColumn, s.column));
        continue;
      }
      PosSeek(s.position);
      const int c = _PosPrevCharNL();
      const TextPos before = PosCurrent();
      if (c == kCharEnd) break;
      if (c == '\t') {
        CursorToColumnRecorded(TabPrev(s.tabStops, s.maxTabColumn, s.column));
      } else if (c == ' ') {
        CursorSetPosAt(before, s.line, s.column - 1, true);
      } else if (c == kCharLF || c == kCharCRLF) {
        CursorSetPosAt(before, s.line - 1, PosColumnOf(before), true);
      } else {
        // Onto the byte first, then blank it: undo finds the byte at the cursor.
        const TextPos at = NormalizePos(before);
        SetModifiedFlags();
        CursorSetPosAt(at, s.line, s.column - 1, true);
        const BlockId b = TextPosBlock(at);
        uint8_t* data = VmBlockData(b);
        VmBlockForWrite(b);
        UndoRecord(kUndoOvertype, {data[TextPosOffset(at)]});
        data[TextPosOffset(at)] = ' ';
        BufNotify(kNoteLinesChanged, CurBuffer(), s.line, 1);
      }
    }
    return 0;
  }

  if (s.line == 1 && s.column == 1 && s.columnsPastEnd == 0) return 0;  // nothing before
  ResetScratch();
  TextPos from;
  TextPos end;
  const TextPos stored = s.position;
  const int offset = TextPosOffset(stored);
  const BlockId block = TextPosBlock(stored);
  int before = -1;
  if (offset >= 2 && offset <= VmDesc(block).length) before = VmBlockData(block)[offset - 1];
  if (count == 1 && s.column > 1 && s.columnsPastEnd == 0 && TwoEdited() && offset >= 2 &&
      before >= 0 && before != '\t') {
    // Fast path: one byte back, recorded as the byte itself.
    end = stored;
    from = MakeTextPos(block, offset - 1);
    s.position = from;
    --s.column;
    UndoRecord(kUndoBackspace, {before});
  } else {
    SetModifiedFlags();
    end = NormalizePos(s.position);
    if (s.columnsPastEnd > 0) {  // the virtual space is what this backspace removes
      const int oldColumn = s.column;
      s.column -= s.columnsPastEnd;
      s.columnsPastEnd = 0;
      UndoRecord(kUndoCursor, {s.line, oldColumn});
      --count;
    }
    if (count > 0) CursorAdvance(-count, false, true);
    from = s.position;
    UndoRecord(kUndoDelete, {from, end});
  }
  int lineEnds = 0;
  const int n = TextDeleteRange(from, end, &lineEnds);
  s.position = NormalizePos(from);
  RefreshPastEoln();
  if (n > 0) {
    NotifyDeleted(s.line, s.column, lineEnds);
    NotifyTextChange(from, s.line, s.column, -n, lineEnds);
  }
  return 0;
}

int BufReplace(int count, int raw, const char* bytes, int length) {
  if (!HaveCurrent()) return -1;
  length = LengthWithinText(reinterpret_cast<const void*>(&BufReplace), bytes, length);
  if (count <= 0 && length <= 0) return -1;
  if (length > 0 && bytes == nullptr) return -1;
  if (ReadOnlyRefused()) return -1;
  BufferState& s = S();
  SetModifiedFlags();
  ResetScratch();
  const InsertResult r =
      TextInsert(reinterpret_cast<const uint8_t*>(bytes), std::max(length, 0), true, true, -1);
  if (r.bytes > 0) NotifyTextChange(r.start, r.line, r.column, r.bytes, r.lineEnds);
  const TextPos after = NormalizePos(s.position);
  TextPos deleteEnd = after;
  if (count > 0) {
    deleteEnd = PosAdvance(after, count, raw != 0);
    if (raw && PosSeek(deleteEnd) != 0 && PosChar() == '\n' && PosPeekPrev() == '\r')
      deleteEnd = PosAdvance(deleteEnd, 1, true);
  }
  UndoRecord(kUndoReplace, {r.start, after, deleteEnd});
  int deletedEnds = 0;
  if (deleteEnd != after) {
    const int line = r.line + r.lineEnds;
    const int column = PosColumnOf(after);
    const int n = TextDeleteRange(after, deleteEnd, &deletedEnds);
    NotifyTextChange(after, line, column, -n, deletedEnds);
  }
  CursorSetPosAt(r.start, r.line, r.column, false);
  const int difference = r.lineEnds - deletedEnds;
  const int first = r.column == 1 ? r.line : r.line + 1;
  if (difference > 0) BufNotify(kNoteLinesInserted, CurBuffer(), first, difference);
  if (difference < 0) BufNotify(kNoteLinesDeleted, CurBuffer(), first, -difference);
  return 0;
}

void BufClear() {
  WaitCursor wait;
  if (!HaveCurrent()) return;
  HBUFFER b = CurBuffer();
  if (b->kind == kBufferScrap) {
    g_storageSeams.clearScrap();
    return;
  }
  if (ReadOnlyRefused()) return;
  UndoRelease(b);
  g_storageSeams.releaseMarks(b);
  BufferState& s = S();
  TextClearChain(s.firstBlock);
  s.line = 1;
  s.column = 1;
  s.position = MakeTextPos(s.firstBlock, 0);
  s.linesPastEnd = 0;
  s.columnsPastEnd = 0;
  s.sysFlags &= ~static_cast<uint32_t>(BUFFER_INDENT_PENDING);
  s.sysFlags |= BUFFER_MODIFIED | BUFFER_NOT_SAVED | BUFFER_PAST_EOLN;
  BufNotify(kNoteCleared, b);
}

int BufTransfer(HBUFFER buffer, int firstLine, int firstColumn, int lastLine, int lastColumn) {
  if (!ArgGiven(1)) firstLine = 1;
  if (!ArgGiven(2)) firstColumn = 1;
  if (!ArgGiven(3)) lastLine = INT_MAX;
  if (!ArgGiven(4)) lastColumn = INT_MAX;
  WaitCursor wait;
  if (!HaveCurrent() || ReadOnlyRefused()) return -1;
  if (!IsOnRing(buffer) || buffer == BufQModelBuffer()) return -1;
  HBUFFER here = CurBuffer();
  BufSwitchBuffer(buffer);
  const int from = OffsetOfLineColumn(firstLine, firstColumn, false);
  const int to = OffsetOfLineColumn(lastLine, lastColumn, true);
  BufSwitchBuffer(here);
  if (to <= from) return 0;
  return TransferFrom(buffer, from, to - from);
}

int BufTransferBytes(HBUFFER buffer, int offset, int count) {
  if (!ArgGiven(1)) offset = 0;
  if (!ArgGiven(2)) count = INT_MAX;
  WaitCursor wait;
  if (!HaveCurrent() || ReadOnlyRefused()) return -1;
  if (!IsOnRing(buffer) || buffer == BufQModelBuffer()) return -1;
  if (count <= 0) return 0;
  return TransferBytesHere(buffer, offset, count);
}

int BufInsertFile(const char* fileName) {
  WaitCursor wait;
  if (!HaveCurrent()) return -1;
  if (ReadOnlyRefused()) return -1;
  if (fileName == nullptr || *fileName == '\0') return -1;
  // Handlers may replace the name in the list (freeing the old one with StrFree).
  BufReadArgs args{nullptr, StrNew(fileName), 0};
  TriggerEvent(EVENT_READY_TO_READ, reinterpret_cast<intptr_t>(&args));
  const std::string given = args.fileName ? args.fileName : "";
  StrFree(args.fileName);
  const auto full = NormalizePath(given);
  if (!full) return -1;

  // Pins, the temporary chain and a slot registered here are released on every way out.
  struct Resources {
    BlockId chain = kNoBlock;
    BlockId pinned = kNoBlock;
    uint8_t slot = 255;
    bool ownSlot = false;
    ~Resources() {
      if (pinned != kNoBlock) VmUnlockBlock(pinned);
      if (chain != kNoBlock) VmFreeChain(chain);
      if (ownSlot) FileSlotFree(slot);
    }
  };
  Collected c;
  c.onLineEnd = CursorOnLineEnd();
  ResetScratch();
  bool read = false;
  ErrActivation outer;
  ErrTry(outer, ERR_OPEN_FILE, ErrReportAndUnwind, [&] {
    ErrActivation inner;
    ErrTry(inner, ERR_FILE_ALTERED, ErrReportAndUnwind, [&] {
      struct stat st {};
      // A name that is no file, or a directory, cannot be read: as any file that cannot be opened.
      if (os::Stat(full->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) ErrRaise(ERR_OPEN_FILE);
      if (!S_ISREG(st.st_mode)) {  // a FIFO or a device: what it has now, never blocking
        const std::string bytes = files::ReadSpecialFile(*full, st);
        Collect(c, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        read = true;
        return;
      }
      Resources res;
      for (int i = 0; i < 254; ++i) {
        const char* slotName = FileSlotName(static_cast<uint8_t>(i));
        if (slotName != nullptr && *full == slotName &&
            FileSlotQMode(static_cast<uint8_t>(i)) == 1) {
          res.slot = static_cast<uint8_t>(i);
          break;
        }
      }
      if (res.slot == 255) {
        res.slot = FileSlotOpen(full->c_str(), kSlotSource);
        if (res.slot == 255) return;
        res.ownSlot = true;
      }
      res.chain = VmNewChain(res.slot, st.st_size);
      for (BlockId b = res.chain; b != kNoBlock; b = VmDesc(b).next) {
        const uint8_t* data = VmLockBlock(b);
        res.pinned = b;
        Collect(c, data, VmDesc(b).length);
        VmUnlockBlock(b);
        res.pinned = kNoBlock;
      }
      read = true;
    });
  });
  FinishCopy(c);
  TriggerEvent(EVENT_FILE_READ, reinterpret_cast<intptr_t>(full->c_str()));
  return read ? 0 : -1;
}
