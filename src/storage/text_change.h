// The block-level editing operations on the current buffer: insert bytes at the cursor, delete
// the bytes between two positions, fill virtual space, move the cursor and recompute its line and
// column. Every exported editing function is built on these. Callers test BUFFER_READ_ONLY first.
#pragma once

#include <cstdint>

#include "store/block_store.h"
#include "velquill/api.h"

namespace vq {

// What the operation in progress has inserted and deleted so far (reset per exported operation).
struct ChangeScratch {
  int inserted = 0;
  int firstByte = -1;
  int lastByte = -1;
  int lastDeleted = -1;
};
ChangeScratch& Scratch();
void ResetScratch();

// Fill flags of TextFillVirtual.
enum : int {
  kFillLines = 1,        // lines past the end of text
  kFillColumns = 2,      // columns past the end of the line
  kFillTabs = 4,         // tabs may be used
  kFillTrailSpaces = 8,  // spaces allowed after the last whole tab
};

struct InsertResult {
  int chars = 0;     // characters inserted (a CR-LF pair is one unless raw)
  int lineEnds = 0;  // LF bytes inserted
  int bytes = 0;
  TextPos start = 0;  // where the bytes went
  int line = 1;       // cursor line and column at the start (after any virtual fill)
  int column = 1;
};

// Inserts bytes at the cursor and advances the cursor's position (not its line and column) past
// them. `attribute` -1: the inserted bytes take the attributes of the byte that follows them;
// otherwise their colour is `attribute`.
InsertResult TextInsert(const uint8_t* bytes, int count, bool raw, bool fillVirtual, int attribute);
// Deletes [from, to); returns the bytes deleted. `lineEnds` receives the LFs deleted.
int TextDeleteRange(TextPos from, TextPos to, int* lineEnds);
// Deletes count characters from `from` (a CR-LF pair is one unless raw, and is never split).
int TextDeleteCount(TextPos from, int count, bool raw, bool fillVirtual, int* lineEnds);
// Turns virtual space at the cursor into text; returns the bytes inserted.
int TextFillVirtual(int flags, int attribute);

// Moves the cursor count characters (negative: back) and recomputes line and column.
void CursorAdvance(int count, bool raw, bool recordUndo);
// Puts the cursor at a position, recomputing line and column; virtual offsets are cleared.
void CursorSetPos(TextPos pos, bool recordUndo);
// The same when the caller knows the line and column of the position.
void CursorSetPosAt(TextPos pos, int line, int column, bool recordUndo);
// Moves the cursor to a display column of its line; short lines leave the rest as virtual space.
void CursorToColumn(int column);
// Sets or clears BUFFER_PAST_EOLN from where the cursor stands.
void RefreshPastEoln();

// The normal form of a position (offset inside its block, or the end of the text).
TextPos NormalizePos(TextPos pos);
// The position `count` bytes after a normalised position (at most the end of the text), found
// by block lengths: no block is read on the way, and the result stays at the end of its block
// instead of moving to the next one.
TextPos AdvanceBytes(TextPos from, int count);
// Joins the block of a position to the block before it when that costs no copy: the text between
// two parts of a split block of a source file went again, and the parts read from the file as one
// block once more. Positions in the joined block move as with any merge (key-0 notice).
void TextJoinBack(TextPos at);
// The end of the current buffer's text.
TextPos EndOfText();
// True when the position is the end of the text.
bool IsEndOfText(TextPos pos);

// Sets BUFFER_MODIFIED and BUFFER_NOT_SAVED through the flag setter (undo and notification only
// when they change).
void SetModifiedFlags();

// Line notifications after inserting or deleting c line ends at (line, column), and the
// text-change notification.
void NotifyInserted(int line, int column, int lineEnds, bool cursorOnLineEnd);
void NotifyDeleted(int line, int column, int lineEnds);
void NotifyTextChange(TextPos pos, int line, int column, int bytes, int lineEnds);

// Frees every block of the current buffer but the first, every attribute chain, and empties the
// first block.
void TextClearChain(BlockId first);

// For code inside the editor (editing.cpp), without the argument defaults of a call by name:
// inserts counted bytes at the cursor as BufInsertStrN does, and copies `count` bytes of another
// buffer from an absolute offset (clamped to its text) to the cursor as BufTransferBytes does.
void InsertBytesHere(const uint8_t* bytes, int count);
int TransferBytesHere(HBUFFER source, int offset, int count);

}  // namespace vq
