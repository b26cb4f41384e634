// The property table of the current buffer: names, flags, tab settings, virtual-space limits and
// the auto-indent mode. Setters write their undo record before the change and announce it on the
// notification bus; every one of them tolerates the absence of a current buffer.
#include <algorithm>
#include <cstring>

#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/tab_stops.h"
#include "storage/text_change.h"
#include "storage/undo_record.h"
#include "util/str.h"

namespace vq {
namespace {

// Two null pointers count as equal, but a null and a non-null pointer never do, even when the
// string is empty. So replacing a null name with "" counts as a change and is announced.
bool Equal(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

// Reads the global current-state copy, which is authoritative while a buffer is current.
uint32_t Cur() {
  return CurState().sysFlags;
}
// Gives 0 when no buffer is current, rather than reporting the bits of the registry's default
// state.
int Bit(uint32_t mask) {
  return HaveCurrent() && (Cur() & mask) ? 1 : 0;
}

// The optional "on" argument of the flag setter `setter`: missing means the default. Only a call
// of the setter itself by name can miss it; a call from code, also from inside an extension's
// function that runs by name, always gives it.
bool On(int (*setter)(int), int on, bool missing) {
  // ArgGivenTo is asked about argument 0 of this particular setter. For example, BufSetReadOnly
  // run by name with no argument receives missing = true and so sets the flag.
  return ArgGivenTo(reinterpret_cast<const void*>(setter), 0) ? on != 0 : missing;
}

// Pulls the cursor up from virtual lines below the end of text so that at most `keep` remain.
void PullCursorUp(int keep) {
  // Example: linesPastEnd 7 and keep 3 give excess 4, so line drops by 4 and linesPastEnd becomes
  // 3.
  BufferState& s = CurState();
  const int excess = s.linesPastEnd - keep;
  if (excess <= 0) return;
  const int column = s.column;
  s.line -= excess;
  s.linesPastEnd = keep;
  // The line number is still lowered here, and the cursor then moves to the end of the text. The
  // saved column is restored because the end position alone would lose it.
  if (keep == 0) {  // onto the last line of the text, at the same display column
    CursorSetPos(EndOfText(), false);
    CursorToColumn(column);
  }
}

}  // namespace

// Without a current buffer the default state's flags still change, but no undo record or
// notification is made. An unchanged value also records nothing.
void BufChangeFlags(uint32_t mask, bool on) {
  BufferState& s = CurState();
  const uint32_t old = s.sysFlags;
  const uint32_t next = on ? old | mask : old & ~mask;
  if (!HaveCurrent() || old == next) {
    s.sysFlags = next;
    return;
  }
  // The undo record is written before the flags change, so it holds the old value together with
  // the mask.
  UndoRecord(kUndoFlags, {static_cast<int32_t>(old), static_cast<int32_t>(mask)});
  s.sysFlags = next;
  BufNotify(kNoteSysFlags, CurBuffer(), static_cast<int32_t>(mask));
}

}  // namespace vq

using namespace vq;

// --- Names
// --------------------------------------------------------------------------------------------

const char* BufQName() {
  // Never returns null, unlike BufQFilename.
  if (!HaveCurrent()) return g_emptyString;
  const char* name = CurBuffer()->name;
  return name ? name : g_emptyString;
}

int BufSetName(const char* name) {
  if (!HaveCurrent()) return -1;
  HBUFFER b = CurBuffer();
  // Setting the name it already has sends no kNoteName notice.
  if (Equal(b->name, name)) return 0;
  StrFree(b->name);
  b->name = name ? StrNew(name) : nullptr;
  BufNotify(kNoteName, b);
  return 0;
}

const char* BufQFilename() {
  return HaveCurrent() ? CurBuffer()->fileName : nullptr;
}

const char* BufQOutputName() {
  return HaveCurrent() ? CurBuffer()->outputName : nullptr;
}

int BufSetOutputName(const char* name) {
  if (!HaveCurrent() || CurBuffer()->kind == kBufferModel) return -1;
  // An empty name is stored as null, which the header treats as no output name. The model buffer
  // is refused outright.
  if (name != nullptr && *name == '\0') name = nullptr;
  HBUFFER b = CurBuffer();
  if (Equal(b->outputName, name)) return 0;
  StrFree(b->outputName);
  b->outputName = name ? StrNew(name) : nullptr;
  BufNotify(kNoteOutputName, b);
  return 0;
}

const char* BufQBackupSpec() {
  return HaveCurrent() ? CurBuffer()->backupSpec : nullptr;
}

// Makes no equality check, writes no undo record and sends no notice. A null or empty spec leaves
// null, meaning the global spec applies.
int BufSetBackupSpec(const char* spec) {
  if (!HaveCurrent()) return -1;
  HBUFFER b = CurBuffer();
  StrFree(b->backupSpec);
  b->backupSpec = (spec == nullptr || *spec == '\0') ? nullptr : StrNew(spec);
  return 0;
}

const char* BufQGlobalBackupSpec() {
  return GlobalBackupSpec();
}

int BufSetGlobalBackupSpec(const char* spec) {
  SetGlobalBackupSpec(spec);
  return 0;
}

// --- Flags
// -----------------------------------------------------------------------------------------------

uint32_t BufQSysFlags() {
  return HaveCurrent() ? Cur() : 0;
}

uint32_t BufSetSysFlags(uint32_t flags) {
  // Called without an argument, it returns 0 and changes nothing.
  if (!ArgGiven(0) || !HaveCurrent()) return 0;
  BufferState& s = CurState();
  const uint32_t old = s.sysFlags;
  // Only the low 16 bits can be replaced. Example: old 0x00030001 and flags 0x12345 give
  // 0x00032345.
  const uint32_t next = (old & ~0xFFFFu) | (flags & 0xFFFFu);
  if (next == old) return old;
  // Turning virtual lines off first pulls the cursor back onto the text, before the change is
  // recorded.
  if (!(next & BUFFER_VIRTUAL_LINES)) PullCursorUp(0);
  // The XOR gives every bit that flipped; the notice carries it in `a`, and it is also the undo
  // mask.
  const uint32_t changed = old ^ next;
  UndoRecord(kUndoFlags, {static_cast<int32_t>(old), static_cast<int32_t>(changed)});
  s.sysFlags = next;
  BufNotify(kNoteSysFlags, CurBuffer(), static_cast<int32_t>(changed));
  return next;
}

uint32_t BufToggleSysFlags(uint32_t mask) {
  if (!ArgGiven(0) || !HaveCurrent()) return 0;
  // Going through BufSetSysFlags gives the toggle the same undo record and notice. Mask bits above
  // 16 are dropped.
  return BufSetSysFlags(Cur() ^ (mask & 0xFFFFu));
}

uint32_t BufQUserFlags() {
  return HaveCurrent() ? CurState().userFlags : 0;
}

// Returns the old flags, whereas BufSetSysFlags returns the new ones.
uint32_t BufSetUserFlags(uint32_t flags) {
  if (!HaveCurrent()) return 0;
  BufferState& s = CurState();
  const uint32_t old = s.userFlags;
  if (old != flags) {
    UndoRecord(kUndoUserFlags, {static_cast<int32_t>(old), static_cast<int32_t>(old ^ flags)});
    s.userFlags = flags;
  }
  return old;
}

uint32_t BufToggleUserFlags(uint32_t mask) {
  if (!HaveCurrent()) return 0;
  // Writes no undo record and returns the new value.
  return CurState().userFlags ^= mask;
}

int BufQInsertMode() {
  // Insert mode is the absence of BUFFER_OVERTYPE_MODE.
  return HaveCurrent() && !(Cur() & BUFFER_OVERTYPE_MODE) ? 1 : 0;
}
int BufSetInsertMode(int on) {
  // A missing argument means insert, which clears the overtype bit.
  BufChangeFlags(BUFFER_OVERTYPE_MODE, !On(&BufSetInsertMode, on, true));
  return 0;
}

// Each pair reads its bit through Bit and writes it through BufChangeFlags. A setter run by name
// without an argument sets the bit.
#define VQ_FLAG_PROPERTY(Query, Setter, mask)      \
  int Query() {                                    \
    return Bit(mask);                              \
  }                                                \
  int Setter(int on) {                             \
    BufChangeFlags((mask), On(&Setter, on, true)); \
    return 0;                                      \
  }
VQ_FLAG_PROPERTY(BufQTabUsage, BufSetTabUsage, BUFFER_USE_TABS)
VQ_FLAG_PROPERTY(BufQIsReadOnly, BufSetReadOnly, BUFFER_READ_ONLY)
VQ_FLAG_PROPERTY(BufQUnixEOL, BufSetUnixEOL, BUFFER_UNIX_EOL)
VQ_FLAG_PROPERTY(BufQCtrlzEOF, BufSetCtrlzEOF, BUFFER_CTRL_Z_EOF)
VQ_FLAG_PROPERTY(BufQCtrlzAppend, BufSetCtrlzAppend, BUFFER_WRITE_CTRL_Z)
VQ_FLAG_PROPERTY(BufQAutoIndent, BufSetAutoIndent, BUFFER_AUTO_INDENT)
VQ_FLAG_PROPERTY(BufQModified, BufSetModified, BUFFER_MODIFIED)
#undef VQ_FLAG_PROPERTY

int BufQSaved() {
  return HaveCurrent() && !(Cur() & BUFFER_NOT_SAVED) ? 1 : 0;
}

int BufSetSaved(int saved) {
  // The stored bit means "not saved", so saved = 1 clears it. The flags are written directly, with
  // no undo record and no notice.
  if (On(&BufSetSaved, saved, true)) {
    CurState().sysFlags &= ~static_cast<uint32_t>(BUFFER_NOT_SAVED);
  } else {
    CurState().sysFlags |= BUFFER_NOT_SAVED;
  }
  return 0;
}

// --- Auto-indent, virtual space and tabs
// -------------------------------------------------------------

int BufQAutoIndentMode() {
  return HaveCurrent() ? CurState().autoIndentMode : -1;
}

int BufSetAutoIndentMode(int mode) {
  // Only the low byte is checked against the range 0 to 4. Example: 0x104 is accepted and stored
  // whole, while 0x105 returns -1. On success the previous mode is returned.
  if (!HaveCurrent() || (mode & 0xFF) > 4) return -1;
  const int previous = CurState().autoIndentMode;
  CurState().autoIndentMode = mode;
  return previous;
}

int BufQMaxTabCol() {
  return HaveCurrent() ? CurState().maxTabColumn : 0;
}

int BufSetMaxTabCol(int column) {
  // A missing column resets the limit to 200.
  if (!ArgGiven(0)) column = 200;
  if (!HaveCurrent()) return 0;
  BufferState& s = CurState();
  if (s.maxTabColumn == column) return column;
  UndoRecord(kUndoMaxTabColumn, {s.maxTabColumn});
  s.maxTabColumn = column;
  // The iterator holds its own copy of maxTabColumn, so it must be re-pointed. The result is 1
  // only if every listener agrees.
  SyncIteratorSource();
  return BufNotify(kNoteTabs, CurBuffer()) ? 1 : 0;
}

int BufQMaxVirtualLines() {
  return HaveCurrent() ? CurState().maxVirtualLines : 0;
}

int BufSetMaxVirtualLines(int lines) {
  // A missing argument resets the limit to 25.
  if (!ArgGiven(0)) lines = 25;
  if (!HaveCurrent()) return -1;
  BufferState& s = CurState();
  if (s.maxVirtualLines == lines) return 0;
  // Lowering the limit below the current virtual lines pulls the cursor up, but only while virtual
  // lines are on. A negative limit pulls it all the way onto the text.
  if ((s.sysFlags & BUFFER_VIRTUAL_LINES) && s.linesPastEnd > lines)
    PullCursorUp(std::max(lines, 0));
  UndoRecord(kUndoMaxVirtual, {s.maxVirtualLines});
  s.maxVirtualLines = lines;
  BufNotify(kNoteVirtualLines, CurBuffer());
  return 0;
}

const char* BufQTabStr() {
  return HaveCurrent() ? CurState().tabString : g_emptyString;
}

int BufSetTabStr(const char* tabs) {
  // A missing argument gives "5 9", and null is treated as an empty string.
  if (!ArgGiven(0)) tabs = "5 9";
  if (tabs == nullptr) tabs = "";
  if (!HaveCurrent()) return -1;
  BufferState& s = CurState();
  if (Equal(s.tabString, tabs)) return 0;
  uint16_t* stops = TabStopsParse(tabs);
  // A string that cannot be parsed is replaced by kDefaultTabString and the default stops, so the
  // string and stops always agree.
  const char* stored = stops ? tabs : kDefaultTabString;
  if (stops == nullptr) stops = TabStopsDefault();
  // The undo record takes the old and new strings before the old one is freed.
  UndoRecord(kUndoTabString, {0, 0, 0, s.tabString, stored});
  StrFree(s.tabString);
  TabStopsFree(s.tabStops);
  s.tabString = StrNew(stored);
  s.tabStops = stops;
  BufNotify(kNoteTabs, CurBuffer());
  return 0;
}

const char* BufQTabExpStr() {
  return HaveCurrent() ? CurState().tabExpString : nullptr;
}

// Null clears tab expansion. No undo record or notice is made.
int BufSetTabExpStr(const char* tabs) {
  if (!HaveCurrent()) return -1;
  BufferState& s = CurState();
  StrFree(s.tabExpString);
  TabStopsFree(s.tabExpStops);
  s.tabExpString = nullptr;
  s.tabExpStops = nullptr;
  if (tabs != nullptr) {
    s.tabExpStops = TabStopsParse(tabs);
    s.tabExpString = StrNew(s.tabExpStops ? tabs : kDefaultTabString);
    if (s.tabExpStops == nullptr) s.tabExpStops = TabStopsDefault();
  }
  return 0;
}

int BufQNextTab(int column) {
  if (!HaveCurrent()) return 0;
  const BufferState& s = CurState();
  // Column 0 or below means the cursor's own column.
  if (column <= 0) column = s.column;
  return TabNext(s.tabStops, s.maxTabColumn, column);
}

int BufQPrevTab(int column) {
  if (!HaveCurrent()) return 0;
  const BufferState& s = CurState();
  if (column <= 0) column = s.column;
  return TabPrev(s.tabStops, s.maxTabColumn, column);
}

// --- Cursor
// -------------------------------------------------------------------------------------------

int BufQCurrentLine() {
  return HaveCurrent() ? CurState().line : 0;
}
int BufQCurrentCol() {
  return HaveCurrent() ? CurState().column : 0;
}

int BufQPastEOF() {
  if (!HaveCurrent()) return 0;
  const BufferState& s = CurState();
  int result = s.linesPastEnd;
  // At the end of the text, the cursor stands on one more line when the buffer is empty or its
  // last character is a line end. Example: with text "ab\n" and linesPastEnd 0, the result is 1.
  if (PosSeek(s.position) == 0) {  // at the end of the text
    const int before = PosPeekPrev();
    if (PosBufferSize() == 0 || before == '\n') ++result;
  }
  return result;
}

int BufQPastEOL() {
  if (!HaveCurrent()) return 0;
  // Columns past the end are reported only while BUFFER_PAST_EOLN is set; BufQVirtualSpace reports
  // them regardless.
  return (Cur() & BUFFER_PAST_EOLN) ? CurState().columnsPastEnd : 0;
}

int BufQVirtualSpace() {
  return HaveCurrent() ? CurState().columnsPastEnd : 0;
}
