// The position iterator: one global cursor over the current buffer's text. It holds a TextPos, a
// pointer into the resident block and the character under it; every reader of text (the buffer
// queries, editing, movement, search, rendering) walks text through it. The exported functions
// are declared in include/velquill/storage.h; this header adds the internal operations.
#pragma once

#include <cstdint>

#include "store/block_store.h"
#include "velquill/storage.h"

namespace vq {

inline constexpr int kCharEnd = 256;   // past the last byte, or before the first
inline constexpr int kCharLF = 257;    // an LF line end (line-end-aware steps)
inline constexpr int kCharCRLF = 258;  // the CR of a CR-LF pair (line-end-aware steps)

// What the iterator needs to know about the current buffer. The buffer registry points `first`
// and `cursor` at its current-state record when a buffer becomes current, and clears `first`
// when none is.
struct TextSource {
  const BlockId* first = nullptr;            // first block of the chain; null = no current buffer
  const TextPos* cursor = nullptr;           // the buffer's current position
  bool isModel = false;                      // the current buffer is the model buffer
  int (*nextTabStop)(int column) = nullptr;  // next tab stop after a 1-based column
  int maxTabColumn = 32767;                  // beyond it tabs count as one column
};
void PosSetSource(const TextSource& source);
const TextSource& PosSource();

// Column flags of the last PosToColumn.
inline constexpr int kColumnOnLineEnd = 1;  // stopped on a line end or at the end of text
inline constexpr int kColumnAtEnd = 2;      // stopped at the end of text

// Reading the iterator's state.
TextPos PosCurrent();
int PosChar();
int PosColumnFlags();

int PosSeek(TextPos pos);
int PosSet(TextPos pos);
int PosLineMove(int n);
// The character under the iterator as the screen shows it: its bytes (a UTF-8 sequence with the
// marks joined to it, a tab, one invalid byte) and its width in cells when it starts at a column
// (a tab reaches the next tab stop). Line ends and the end of the text come back as lineEnd.
struct Shown {
  int length = 0;
  int width = 0;
  bool lineEnd = false;
};
Shown PosShownHere(int column);

// Moves forward on the line to display column `col` (from the line's start, where the iterator
// stands) and returns the column reached: `col`, or less when the line ends first or `col` lies
// inside a tab or a double-width character (the iterator then stands on it).
int PosToColumn(int col);
int PosColumnOf(TextPos pos);
int PosForwardInLine(int n);
TextPos PosAdvance(TextPos pos, int n, bool raw);
int PosDistance(TextPos from, TextPos to, bool raw);
// Offsets and line numbers come from the chain summary (storage/chain_index.h) when the chain
// has one; the ...ByWalk forms walk the chain and are the reference the summary is tested against.
TextPos PosFromOffset(int offset);
int PosOffsetOf(TextPos pos);
int PosLineOf(TextPos pos);
TextPos PosFromOffsetByWalk(int offset);
int PosOffsetOfByWalk(TextPos pos);
int PosLineOfByWalk(TextPos pos);
int PosLinesAfter();
int PosBytesAfter();
int PosBufferSize();
// What a scroll bar may ask on every repaint without reading a file: the current buffer's number
// of lines when no text must be read to know it (0 otherwise), and its size in bytes when known
// without reading (-1 otherwise). A chain short enough is read to answer.
int PosLineCountIfKnown();
int64_t PosSizeIfKnown();
int PosPeekNext();
int PosPeekNextNL();
int PosPeekPrev();
int PosPeekPrevNL();

// Bulk reading: returns a pointer to the bytes at the iterator and sets *count to how many may be
// read there (at most `remaining`, never past the block); the iterator moves past them, into the
// next block when this one is used up. At the end of the chain raises 514.
const uint8_t* PosStreamNext(int remaining, int* count);

// Visibility and colour attribute of the byte under the iterator (0 where a block has none).
int PosVisibility();

int PosSkipInvisibleForward();
int PosSkipInvisibleBack();

}  // namespace vq
