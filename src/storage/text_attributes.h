// Attribute arrays that follow the text bytes. A block's attribute chain holds one descriptor per
// kind (0x1000 colour, 0x2000 visibility): either a uniform value for the whole block (newline
// count 8193, value in the low byte of prev) or a block of one attribute byte per text byte.
// These functions keep the arrays in step when text bytes are inserted, deleted, split off into
// a new block or merged into the previous one.
#pragma once

#include <cstdint>

#include "store/block_store.h"

namespace vq {

inline constexpr uint16_t kAttrColour = 0x1000;
inline constexpr uint16_t kAttrVisibility = 0x2000;

// The attribute of one byte; 0 when the block's chain has no such kind.
int AttrAt(BlockId block, int offset, uint16_t kind);
// True when the block has any attribute descriptor.
bool AttrAny(BlockId block);

// n bytes were inserted at `offset` of a block that held `oldLength` bytes; they take the given
// values (0 = none).
void AttrInsert(BlockId block, int offset, int n, int oldLength, int colour, int visibility);
// n bytes at `offset` were removed from a block that held `oldLength` bytes.
void AttrDelete(BlockId block, int offset, int n, int oldLength);
// The bytes from `offset` of `from` (which held oldLength bytes) moved to the empty block `to`.
void AttrSplit(BlockId from, int offset, int oldLength, BlockId to);
// The bytes of `absorbed` were appended to `survivor` at survivorLength.
void AttrMerge(BlockId survivor, int survivorLength, BlockId absorbed, int absorbedLength);
// Frees the block's attribute chain.
void AttrFreeChain(BlockId block);

// Gives a range of a block a value of a kind (for tests and the attribute functions).
void AttrSetRange(BlockId block, int offset, int n, uint16_t kind, int value);

// --- Planes over a chain ------------------------------------------------------------------------
// The first and the last byte whose attribute a change altered. A block covered whole whose
// per-byte array is in swap counts as changed from its first to its last byte: the array is not
// read back only to narrow a repaint.
struct AttrChange {
  bool changed = false;
  TextPos first = 0;
  TextPos last = 0;
};
// Gives the bytes [from, to) of one chain a value of a kind (`from` must not lie after `to`; both
// in normal form or the end of the text). A block the range covers whole becomes uniform, or
// loses the kind for 0; a block it covers in part gets a per-byte array. Nothing else changes.
AttrChange AttrSetSpan(TextPos from, TextPos to, uint16_t kind, int value);

// Searches from the byte at `start` (included) forward to the end or backward to the start of
// the chain for the first byte whose attribute of `kind` equals `value` (equal) or differs from
// it (!equal). True with *found set on a match; the position is always a byte of the text.
bool AttrFind(TextPos start, uint16_t kind, int value, bool forward, bool equal, TextPos* found);

// The colour and visibility of the byte at `offset` of a block, and how many bytes from there on
// (at most maxBytes, never past the block's end) share both.
struct AttrRun {
  int colour = 0;
  int visibility = 0;
  int length = 0;
};
AttrRun AttrRunAt(BlockId block, int offset, int maxBytes);

// What the attribute planes of a chain hold in the store.
struct AttrUsage {
  int64_t perByteArrays = 0;  // 8 KiB each
  int64_t uniformDescriptors = 0;
};
AttrUsage AttrChainUsage(BlockId first);

}  // namespace vq
