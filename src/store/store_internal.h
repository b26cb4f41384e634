// Private state of the block store, shared by its translation units (descriptors and frames,
// backing files, swap files, the small-object heap). Nothing outside src/storage/ includes this.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/block_store.h"

namespace vq::store {

// Descriptors live in pages of 4096; a block number is page << 12 | index. The table holds at most
// the block limit (VmSetBlockLimit), 16,777,216 blocks (128 GiB of text) unless a test lowers it.
inline constexpr int kPageShift = 12;  // VmDesc (block_store.h) inlines 12 and 4095
inline constexpr int kPageSize = 1 << kPageShift;
inline constexpr BlockId kDefaultBlockLimit = 1u << 24;
inline constexpr int kInitialFrameCapacity = 250;
inline constexpr int kDefaultSwapThreshold = 36;
inline constexpr int kMaxFileSlots = 254;
inline constexpr uint8_t kNoSlot = 255;

struct BlockFrame {
  uint8_t state;
  uint8_t nextFree;
  uint16_t lockCount;
  uint8_t* data;
  uint16_t stamp;
  BlockId block;
  uint32_t size;  // bytes behind data: 8192, more for a large heap frame
  // Bytes of the source file from the block's file offset that data holds (0 unless read from a
  // source file): may reach past the block's length after a split shortened it.
  uint16_t fileBytes = 0;
};

// What identifies the contents of a file on disk: any difference means another program changed it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileSlot {
  bool used = false;
  uint8_t number = 0;
  uint8_t mode = 0;
  int handle = -1;
  uint32_t attributes = 0;
  uint8_t nextSwapFile = kNoSlot;
  uint8_t nextFree = kNoSlot;  // link of the free-slot list while unused
  bool identityKnown = false;
  FileIdentity identity;
  // Seen changed by another program since it was opened: no block is read from it any more (the
  // new version would be spliced into the old), until the slot is given the file afresh.
  bool altered = false;
  // The version on disk that the user chose not to reload (the buffer's text was kept): it is not
  // asked about again, while `identity` stays the version the text was read from, so that a save
  // still sees the file as changed by another program.
  bool declinedKnown = false;
  FileIdentity declined;
  std::string name;     // full path
  int64_t swapEnd = 0;  // swap files: offset of the next slot appended at the end
};

struct StoreState {
  // Descriptors.
  std::vector<std::unique_ptr<BlockDesc[]>> pages;  // owned: freed with the store
  std::vector<BlockDesc*> pageTable;                // the same pages, for g_descTable
  BlockId descCount = 0;  // descriptors that exist (allocated pages, the last one maybe partly)
  BlockId blockLimit = kDefaultBlockLimit;
  BlockId freeDescHead = kNoBlock;
  BlockId freeSwapHead = kNoBlock;
  BlockId freeDescs = 0;  // descriptors on the two free lists
  BlockId freeSwaps = 0;
  // Frames.
  BlockFrame* frames = nullptr;
  int frameCapacity = 0;
  int framesAllocated = 0;
  uint8_t freeFrameHead = kNoFrame;
  int swapThreshold = kDefaultSwapThreshold;
  int heapFrames = 0;
  uint32_t clock = 0;
  BlockId heapChain = kNoBlock;
  // Backing files.
  std::vector<FileSlot> slots;
  uint8_t freeSlotHead = kNoSlot;
  int slotsInUse = 0;
  uint8_t cached[2] = {kNoSlot, kNoSlot};
  int cachedCurrent = 0;
  bool fileLocking = false;
  // Swap files.
  uint8_t swapChainHead = kNoSlot;  // the current swap file; its record links to the older ones
  std::vector<std::string> tempDirs;
  size_t tempDirCursor = 0;
  bool tempDirListBuilt = false;
  std::vector<std::string> privateDirs;  // made by this run, removed at exit
  bool swapExhaustedWarned = false;
  // Swap refused the last block written back and no slot was freed since: a changed block's frame
  // cannot be counted on to become free.
  bool swapRefused = false;
  // Fault injection for frame memory (tests): skip this many allocations, then fail `times`.
  int frameAllocSkip = 0;
  int frameAllocFailures = 0;
};

StoreState& S();

// Frame memory: 8192 bytes (or `size`), nullptr on failure (including injected failures).
uint8_t* AllocFrameMemory(size_t size);

// Takes a frame for a text block (kind 0) or a heap block (kind kFrameHeap), evicting the least
// recently used unpinned block when the threshold is reached. Raises 261 when none can be had
// and returns kNoFrame if that raise returns.
uint8_t TakeFrame(uint8_t kind);
// Gives back a frame taken by TakeFrame that never became a block's (no write-back).
void ReturnFrame(uint8_t frame);
// Puts a descriptor that holds no frame back on its free list.
void ReturnDescriptor(BlockId id);

// Backing files.
FileSlot* SlotRecord(uint8_t slot);  // nullptr for a slot not in use
// The slot's record with an open handle, reopening it as needed; raises 263 / 513 / 1036.
// Returns nullptr when the open failed and the raise returned.
FileSlot* FileSlotHandle(uint8_t slot);
void CloseAllHandles();
bool ReadIdentity(int fd, FileIdentity& out);
FileIdentity IdentityOf(const struct stat& st);
// For a source file already open: compares the open file's identity with the stored one; when it
// changed, stores the new one, marks the slot altered and raises 1036. Called when the file is
// (re)opened and before a save copies from it, not on every block read.
void CheckSourceIdentity(FileSlot& rec);
void ResetFileSlots();

// Swap files.
// The current swap file, creating the first one if there is none; kNoSlot when none can be made.
uint8_t CurrentSwapFile();
// Creates a swap file in the next directory of the list; kNoSlot when the list is exhausted
// (the first time, the message of 265 is shown as a warning: the blocks stay in memory).
uint8_t NewSwapFile();
void ResetSwapFiles();

// Heap.
void ResetHeap();

// Forgets the in-memory copies of small blocks kept for one swap file's slots (every file's when
// `slot` is kNoSlot): the file is going, or its slot number is about to name another file.
void ForgetSwapCopies(uint8_t slot);

}  // namespace vq::store
