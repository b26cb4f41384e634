// The marks subsystem's inside: the mark entry, the per-buffer stores (local marks, the position
// stack, the selection stack), the process-wide global and system marks, finding places in the
// text, and the cursor commit that movement, marks and selections share.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/buffer.h"

namespace vq::marks {

// Flags of a mark entry.
enum : uint8_t {
  kMarkAdjust = 1,   // column adjustment: the mark follows every change by its byte offset
  kMarkCurrent = 2,  // line and column agree with the offset
  kMarkOffset = 4,   // the offset is held
};

// One mark. A free entry has no buffer.
struct MarkEntry {
  HBUFFER buffer = nullptr;
  int32_t line = 1;
  int32_t column = 1;
  uint8_t kind = 0;  // selection type (first mark) or end state (second mark)
  uint8_t flags = 0;
  int32_t offset = 0;
  bool used() const { return buffer != nullptr; }
};

// The 18-byte form of an entry kept in undo records; the buffer is named by a tag that outlives
// it (0 for none, and for a buffer that was deleted since).
inline constexpr int kEntryBytes = 18;
void PackEntry(const MarkEntry& e, uint8_t* out);
MarkEntry UnpackEntry(const uint8_t* in);
uint32_t BufferTag(HBUFFER buffer);
HBUFFER BufferOfTag(uint32_t tag);

// Mark identifiers.
enum : int {
  kClassLocal = 0x0000,
  kClassGlobal = 0x2000,
  kClassPosition = 0x4000,
  kClassSelection = 0x6000,
  kClassSystem = 0x8000,
  kClassMask = 0xE000,
  kIndexMask = 0x0FFF,
  kInvalidId = 0x00FF,
};
inline bool IsCursorId(int id) {
  return id == 0 || id == kClassGlobal;
}

// The marks of one buffer (the buffer record's `marks` field).
struct BufferMarks {
  std::vector<MarkEntry> local;       // by index, grown ten at a time
  std::vector<MarkEntry> stack;       // the position stack, bottom first
  std::vector<MarkEntry> selections;  // pairs: first mark, second mark; the top pair is current
};
BufferMarks& MarksOf(HBUFFER buffer);  // made on first use
BufferMarks* FindMarksOf(HBUFFER buffer);

// The entry an identifier names, or null. `create` makes local, global and system entries that
// do not exist yet (filled with the cursor's place in the current buffer).
MarkEntry* Lookup(int id, bool create);
// Brings a column-adjusted mark's line and column up to date from its offset.
void Refresh(MarkEntry& e);
// Line and column of a mark, the cursor's for the cursor identifiers. False for no mark.
bool PlaceOf(int id, int* line, int* column, HBUFFER* buffer);
// Starts column adjustment of an entry: its offset is taken from its line and column.
void TakeOffset(MarkEntry& e);
bool ClassDefaultAdjust(int classBits);

// Records for undo: a mark or stack entry before it changes.
void RecordMark(int id, const MarkEntry& old);

// --- Places in the text of the current buffer ----------------------------------------------------
// The start of a line, found from the nearer of the cursor and the start of the text; when the
// text has fewer lines, the start of its last line and *exists false.
TextPos LineStart(int line, bool* exists = nullptr);
// The same, with the number of the line reached (the last line when the text is shorter).
TextPos LineStartReached(int line, bool* exists, int* reached);
// The position at (line, column): the character at that display column, the line end when the
// line is shorter (then *short receives the missing columns), the end of the text past the last
// line.
TextPos PosAt(int line, int column, int* missing = nullptr);
int OffsetAt(int line, int column);
// The position of a selection edge at (line, column): as PosAt, except that a double-width
// character the column cuts belongs to the side where its first cell lies.
TextPos EdgeAt(int line, int column);

// --- Selections
// ------------------------------------------------------------------------------------ A selection
// in one of its forms.
struct Extent {
  int type = 0;
  int firstLine = 0, firstColumn = 0, lastLine = 0, lastColumn = 0;
};
// The current selection converted to the exclusive (form 0) or inclusive (form 1) form; type 0
// without one.
Extent SelectionExtent(int form);
// Calls `piece(from, to, line)` for each byte range the exclusive extent selects, in text order
// (one range, or one per line of a column block). A line selection that does not end with a line
// end reports it through *needsLineEnd.
template <class Fn>
void EachPiece(const Extent& x, Fn&& piece, bool* needsLineEnd = nullptr);
void EachPieceImpl(const Extent& x, void (*fn)(void*, TextPos, TextPos, int), void* context,
                   bool* needsLineEnd);
template <class Fn>
void EachPiece(const Extent& x, Fn&& piece, bool* needsLineEnd) {
  EachPieceImpl(
      x,
      [](void* c, TextPos from, TextPos to, int line) { (*static_cast<Fn*>(c))(from, to, line); },
      &piece, needsLineEnd);
}
// The line end this buffer writes itself: CR LF, or LF with BUFFER_UNIX_EOL.
const char* LineEndOf();
// Deletes [from, to) at the cursor's place with its undo record and notifications; the cursor
// must stand at `from` (line, column).
void DeleteHere(TextPos from, TextPos to);

// --- The cursor ----------------------------------------------------------------------------------
// A complete cursor state; movement computes one and commits it.
struct Cursor {
  int line = 1;
  int column = 1;
  TextPos position = 0;
  int linesPastEnd = 0;
  int columnsPastEnd = 0;
  uint32_t sysFlags = 0;
};
Cursor ScratchCursor();
// Copies a cursor state into the buffer; with `record`, a moved cursor is recorded for undo.
// True when line or column changed.
bool Commit(const Cursor& c, bool record);
// Moves the cursor to a line and column of the text view (virtual space where the text is
// short), recorded or not. True when it moved.
bool GoTo(int line, int column, bool record);

// Stacks of the current buffer; selection helpers.
BufferMarks* CurrentMarks();

// Start and reset of the subsystem (listeners, scraps, undo kinds).
void MarksStart();
void MarksReset();
void SelectionsStart();
void SelectionsReset();
void ScrapStart();
void ScrapReset();

// Called by the marks when a buffer is emptied or goes (its selections and stacks go with it).
void ForgetBuffer(HBUFFER buffer, bool deleted);

}  // namespace vq::marks
