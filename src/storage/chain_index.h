// The summary of a buffer's block chain that answers offset and line questions without walking
// the chain: the chain is cut into runs of consecutive blocks, each run knows its bytes and line
// ends, and a Fenwick tree over the runs gives the bytes or line ends before any run in O(log n).
// A position is then found by a short walk inside one run. Editing keeps the runs true through
// the hooks below; a chain without a summary (small, or not yet asked about) is walked instead.
#pragma once

#include <cstdint>

#include "store/block_store.h"

namespace vq {

// --- Hooks of the editing operations (each keeps the summary of the block's chain true) --------
// `added` was just linked right after `before`; its bytes came from `before` (a split).
void ChainLinked(BlockId before, BlockId added);
// `absorbed` (the block after `survivor`) is about to leave the chain; its bytes and line ends
// have just been added to `survivor`.
void ChainMerged(BlockId survivor, BlockId absorbed);
// A block's length and LF count changed by these amounts.
void ChainResized(BlockId block, int bytes, int lines);
// The chain starting at `first` is being emptied or freed: its summary goes.
void ChainDropped(BlockId first);

// --- Queries (false: no summary for this chain, the caller walks) ------------------------------
// Bytes in the chain before `block`.
bool ChainBytesBefore(BlockId first, BlockId block, int64_t* bytes);
// LF bytes in the chain before `block` (blocks never read are read to count them).
bool ChainLinesBefore(BlockId first, BlockId block, int64_t* lines);
// The block holding byte `offset` as the walk from the first block finds it (an offset equal to
// a block's length lies in the next block; past the end: the last block), and the bytes before it.
bool ChainBlockAt(BlockId first, int64_t offset, BlockId* block, int64_t* before);

// The bytes of the whole chain, and its line ends when every block's are known without reading
// any (blocks counted behind the summary's back are taken into account). -1: no summary for this
// chain; 0: the bytes are known, the line ends are not (`lines` untouched); 1: both are known.
int ChainTotals(BlockId first, int64_t* bytes, int64_t* lines);

// Where the walk from the first block passing `lineEnds` LF bytes ends (_PosNextLine from the
// start): just after the last of them, or the end of the text when there are fewer; `passed` gets
// how many were passed. Blocks never read are read to count them.
bool ChainLineStart(BlockId first, int64_t lineEnds, TextPos* position, int64_t* passed);

// Chains of fewer blocks are walked; tests lower it to summarise small chains.
void ChainSetMinimumBlocks(int blocks);
// Forgets every summary (the store was reset).
void ChainIndexReset();

}  // namespace vq
