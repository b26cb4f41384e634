// The paged block store: every buffer's text, undo logs, scrap and the small-object heap live in
// fixed-size blocks named by 32-bit numbers. Only a bounded number of blocks is resident at once;
// the rest stay in the file they were read from or in a swap file. This header is the store's
// internal interface for the storage subsystem (iterator, buffers, editing, files, undo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

// Block numbers and positions are wide enough for files up to 2 GiB and far more text in all
// buffers together (docs/ARCHITECTURE.md, "Block numbers and positions", gives the reasons).
using BlockId = uint32_t;
inline constexpr BlockId kNoBlock = 0xFFFFFFFF;
inline constexpr int BLOCK_SIZE = 8192;

// A position in a buffer's text: low 32 bits the block, high 32 bits the signed byte offset in it
// (negative and overlong offsets are normalised by the iterator).
using TextPos = int64_t;
constexpr TextPos MakeTextPos(BlockId block, int offset) {
  return static_cast<TextPos>(static_cast<uint64_t>(block) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(offset)) << 32));
}
constexpr BlockId TextPosBlock(TextPos pos) {
  return static_cast<BlockId>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu);
}
constexpr int TextPosOffset(TextPos pos) {
  return static_cast<int32_t>(static_cast<uint64_t>(pos) >> 32);
}

// File-slot numbers with a meaning of their own.
inline constexpr uint8_t kSlotNone = 254;    // no backing file (memory only, or no swap slot yet)
inline constexpr uint8_t kSlotUnused = 255;  // descriptor never used / no slot
inline constexpr uint8_t kNoFrame = 255;
inline constexpr int16_t kNewlinesUnknown = 8193;  // block never read (attribute: uniform value)

inline constexpr BlockId kNoRun = 0xFFFFFFFF;

// Block descriptor; fields in this order, 28 bytes. For an attribute descriptor `prev` holds the
// attribute kind bits and the uniform value instead of a link. `run` belongs to the summary of the
// buffer chain the block is in (storage/chain_index.h); the store only resets it.
struct BlockDesc {
  uint8_t fileSlot;
  uint8_t frame;
  int16_t newlineCount;
  int16_t length;
  BlockId next;
  BlockId prev;
  BlockId attributes;
  int32_t fileOffset;
  BlockId run = kNoRun;
};
static_assert(sizeof(BlockDesc) == 28);

// Frame states.
enum FrameState : uint8_t {
  kFrameFree = 0,
  kFrameClean = 1,  // equals the block in its source file
  kFrameDirty = 2,
  kFrameSwapClean = 4,  // equals its swap slot, or has no backing yet
  kFrameHeap = 8,       // pinned heap frame
  kFrameReserved = 16,  // frame 0
};

// --- Store operations ----------------------------------------------------------------------------
// Reserves frame 0 and allocates frames 1-5 (on the free list in that order); 261 on failure.
void VmInit();
// Reads the swap-directory list from the environment and removes swap directories left behind
// by editors whose process has ended; 265 when the list is empty.
void VmBuildTempDirList();
// A descriptor for a block at an offset of a backing file, not resident and not yet read.
BlockId VmNewDesc(uint8_t fileSlot, int32_t fileOffset);
// True when `count` more blocks can be had, and the frames an edit works in (kEditFrames: free or
// evictable). Otherwise raises the store-full error (1040, command class) and returns false: an
// edit checks this before it changes anything, so a full table, or frames all pinned, never leave
// a half-done edit.
inline constexpr int kEditFrames = 8;
bool VmEnsureBlocks(BlockId count);
// True when `count` frames can be had for text without failing: free, evictable, or not yet
// allocated.
bool VmFramesObtainable(int count);
// A new empty resident block (it reuses a freed swap slot when there is one).
BlockId VmNewBlock();
// The chain of descriptors for `size` bytes of a backing file (one empty resident block for 0);
// 268 for a negative size.
BlockId VmNewChain(uint8_t fileSlot, int64_t size);
// Frees a block (its text is discarded, its swap slot kept for reuse); 0xFFFF and blocks that are
// already free are ignored.
void VmFreeBlock(BlockId id);
// Frees a block and every block after it along the next links.
void VmFreeChain(BlockId id);
// Makes the block resident (reading it on first use and counting its lines) and returns its
// 8192-byte frame. The pointer stays valid only until the next store call, unless pinned.
uint8_t* VmBlockData(BlockId id);
// Marks a resident block as changed: it becomes dirty, and a block read from a source file is
// detached from it (file slot 254) so that it is only ever written to swap. 259 when the block is
// not resident, 260 for a frame that holds no text block.
void VmBlockForWrite(BlockId id);
// As VmBlockData, and pins the frame against eviction until VmUnlockBlock.
uint8_t* VmLockBlock(BlockId id);
// Drops one pin; returns the remaining count, or -1 when there was none.
int VmUnlockBlock(BlockId id);
// The bytes of a block from `offset` on as a new descriptor that reads them from the same source
// file (`lineEnds` LF bytes), when the block still equals its part of a source file; kNoBlock
// when it does not (changed, in memory or swap, or its read failed). When the block is resident
// and pinned, the tail gets a clean frame with a copy of its bytes (no read); otherwise it is not
// resident. A split of such a block then writes nothing: the tail stays in the file, and only the
// part that is edited becomes a changed block.
BlockId VmNewSourceTail(BlockId id, int offset, int lineEnds);
// True while a block still equals its part of a source file (read from it, or never read).
bool VmBlockFromSource(BlockId id);
// Exchanges the text of two blocks with all that holds it (file slot and offset, frame, length,
// LF count), leaving chain links, attributes and summary runs alone: a block that is about to be
// emptied into another takes the other's text without copying or reading it. False (nothing
// changed) while either block is pinned.
bool VmSwapText(BlockId a, BlockId b);
// Lengthens a block that reads from a source file by `count` bytes when they are the file's very
// next bytes, as its frame still holds them from its read (a block shortened by a split, whose
// other part comes back unchanged): the block stays unchanged and reading from the file. False
// (nothing changed) otherwise.
bool VmExtendFromSource(BlockId id, const uint8_t* bytes, int count);
// Lengthens a block that reads from a source file by the text of another such block that names
// the file's very next bytes (both unchanged, line ends known), without reading either: the first
// block then names both parts. False (nothing changed) otherwise, or when a resident frame of the
// first block does not hold those bytes of the file. The second block is left to the caller.
bool VmJoinSource(BlockId id, BlockId next);
// Pulls every block of a backing file into memory (or swap) as changed blocks.
void VmDetachFile(uint8_t fileSlot);
// As VmDetachFile, but leaves the blocks of one chain alone (a save is about to point them at the
// file it wrote).
void VmDetachFileExcept(uint8_t fileSlot, BlockId chain);
// Points a block at an offset of a source file that holds exactly its text (after a save): a swap
// slot it held is given back for reuse, and a resident frame becomes clean (it equals the file).
void VmRepointBlock(BlockId id, uint8_t fileSlot, int32_t fileOffset);
// Makes the resident blocks that still equal their part of a source file changed blocks (kept in
// memory and swap): the file was changed by another program, and their text could not be read
// from it again.
void VmDetachResident(uint8_t fileSlot);
// True while some live block is read from the backing file.
bool VmSlotReferenced(uint8_t fileSlot);
// Closes every backing file and deletes every swap file of this run and its directory.
void VmDeleteSwapFiles();

// The descriptor table as the inline lookup below sees it; kept by the store whenever a page is
// added or the store is reset.
namespace store {
struct DescTable {
  BlockDesc* const* pages = nullptr;
  BlockId count = 0;  // descriptors that exist
};
extern DescTable g_descTable;
}  // namespace store

// VmDesc for a number that names no allocated descriptor: raises 259.
BlockDesc& VmDescOutOfRange(BlockId id);

// The descriptor of a block (O(1): page table, then page). Raises 259 for a number that names no
// allocated descriptor. Inline: every walk over a chain takes each descriptor through it.
inline BlockDesc& VmDesc(BlockId id) {
  const store::DescTable& t = store::g_descTable;
  if (id < t.count) [[likely]]
    return t.pages[id >> 12][id & 4095];
  return VmDescOutOfRange(id);
}

// True while a block holds the filler that replaced text that could not be read from its file
// (spaces keeping its line ends). A save must not write such a block as if it were the text.
bool VmBlockUnreadable(BlockId id);

// Number of LF bytes in `size` bytes (vectorised).
size_t CountNewlines(const uint8_t* data, size_t size);

// The LF bytes of the chain from block `from` to its end, in one walk; *last receives the chain's
// last block. Blocks never read are counted straight from their source file, runs of neighbouring
// blocks in one large read each, without taking frames; they keep the count as if they had been
// read. A run that cannot be read this way is read block by block as usual.
int64_t VmNewlinesFrom(BlockId from, BlockId* last);
// Counts the line ends of `from` and of up to maxBlocks - 1 never-read blocks after it that lie
// next to it in the same source file, in one large read, without taking frames (a walk that skips
// whole blocks by their counts reads a file as fast as a plain line count). Does nothing for a
// block already read; a run that cannot be read so is left to be read block by block.
void VmCountNewlinesAhead(BlockId from, int maxBlocks);

// --- Inspection, for tests and diagnostics ------------------------------------------------------
struct VmFrameInfo {
  uint8_t state;
  uint16_t lockCount;
  uint16_t stamp;
  BlockId block;
};
VmFrameInfo VmQFrame(int frame);
int VmQFramesAllocated();  // frame 0 included
int VmQFrameCapacity();
int VmQSwapThreshold();
int VmQHeapFrames();
// Frees every block, frame and heap block, closes every backing file, deletes the swap files and
// their directories, and returns the store to its state before VmInit (the swap-directory list
// is forgotten as well). Tests start from here.
void VmStoreReset();
// The most block numbers the store hands out (16,777,216 unless set): a test fills the table on a
// small store. Lowering it below the numbers already in use takes effect for new pages only.
void VmSetBlockLimit(BlockId limit);
// Block numbers in use (text, undo, heap), how many more can be had, and the limit.
BlockId VmQBlocksInUse();
BlockId VmQBlocksAvailable();
BlockId VmQBlockLimit();
// Makes frame-memory allocation fail: after `skip` more allocations, the next `times` fail.
void VmInjectFrameAllocFailure(int skip, int times);

// --- Backing files -------------------------------------------------------------------------------
enum : uint8_t { kSlotSource = 1, kSlotSwap = 2 };
uint8_t FileSlotOpen(const char* name, int mode);  // slot number or 255
void FileSlotFree(uint8_t slot);
// Closes the cached open handles (the editor lost the focus: let other programs change files).
// With file locking on, handles stay open.
void FileSlotCloseCached();
const char* FileSlotName(uint8_t slot);  // full path; nullptr for an unused slot
// The slot registered under this (normalised) name, or 255; registers nothing.
uint8_t FileSlotFind(const char* name);
// Gives a source slot a new file (after a save replaced the file its blocks now come from): the
// handle is closed, and name, attributes and identity are taken afresh.
void FileSlotReplace(uint8_t slot, const char* name);
// Closes the slot's handle (not the slot): the file may then be renamed or deleted.
void FileSlotClose(uint8_t slot);
int FileSlotQMode(uint8_t slot);  // 1 source, 2 swap, 0 unused
int FileSlotQOpenHandles();       // backing files open right now

// The name of this process's private swap directory inside a directory of the swap list.
std::string VmPrivateSwapDirName();

}  // namespace vq

extern "C" {
// Sets the swap threshold (the number of frames text may use); counts of 6 or less are ignored.
void SysSwapBlocks(int count);
// A non-zero count keeps every backing file open (raising the handle limit to count); 0 returns to
// the two-handle cache.
int SysSetFileLocking(int count);
}
