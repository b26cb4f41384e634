// The block store: descriptors, frames, eviction and write-back.
//
// Every block has a 24-byte descriptor in a page of 4096, found from its number in O(1). A block's
// text is resident in a frame (8192 bytes) or lies in its backing file: the source file it was read
// from or a swap slot.
//
// Frame states and their transitions:
//
//     free --VmBlockData(read)--> clean-source (1)  --VmBlockForWrite--> dirty (2)
//     free --VmBlockData/VmNewBlock--> clean-swap (4) --VmBlockForWrite--> dirty (2)
//     dirty --write-back--> clean-swap (4);  any of 1, 2, 4 --release--> free
//     heap (8): pinned for the life of the store;  reserved (16): frame 0, never used
//
// Invariants:
//  1. A descriptor names a frame exactly when that frame names the descriptor.
//  2. A block detached from its source file (file slot 254) is never read from or written to that
//     file again.
//  3. A dirty frame is written to a swap slot before it is released; when the write fails the frame
//     stays resident and dirty. No path drops a dirty block.
//  4. A frame with a non-zero lock count, a heap frame, and the most recently used frame are never
//     chosen as eviction victims.
//  5. Swap writes are whole 8192-byte slots at 8192-aligned offsets.
#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ground/errors.h"
#include "platform/os_files.h"
#include "store/seams.h"
#include "store/store_internal.h"
#include "velquill/api.h"
#include "velquill/constants.h"

namespace vq {

namespace store {

DescTable g_descTable;

StoreState& S() {
  // Never destroyed: the descriptor pages and frames it points at live until the process ends, and
  // a vector destroyed at exit would leave them unreachable (reported as leaks).
  static StoreState* state = new StoreState;
  return *state;
}

uint8_t* AllocFrameMemory(size_t size) {
  StoreState& s = S();
  if (s.frameAllocFailures != 0) {
    if (s.frameAllocSkip > 0) {
      --s.frameAllocSkip;
    } else {
      if (s.frameAllocFailures > 0) --s.frameAllocFailures;
      return nullptr;
    }
  }
  return static_cast<uint8_t*>(std::malloc(size));
}

namespace {

// Blocks whose last read failed and that hold the filler instead of their text. A later
// successful read of such a block counts its lines again.
std::unordered_set<BlockId>& Unreadable() {
  static std::unordered_set<BlockId> set;
  return set;
}

BlockDesc& Raw(BlockId id) {
  return S().pages[id >> kPageShift][id & (kPageSize - 1)];
}

// The length of a descriptor on a free list: no block in use can have it, so a block freed twice
// or used after being freed is recognised instead of corrupting the free lists.
constexpr int16_t kFreeLength = -1;

bool IsFree(const BlockDesc& d) {
  return d.fileSlot == kSlotUnused || d.length == kFreeLength;
}

bool IsSwapSlot(uint8_t slot) {
  const FileSlot* rec = slot < kMaxFileSlots ? SlotRecord(slot) : nullptr;
  return rec && rec->mode == kSlotSwap;
}

// Adds a page of descriptors to the free list (the number 0xFFFFFFFF, "none", is never made).
// False when memory is short: the caller reports the full table. The block limit is kept by
// counting the numbers in use, not here.
bool AddPage() {
  StoreState& s = S();
  const BlockId limit = kNoBlock;
  if (s.descCount >= limit) return false;
  const size_t p = s.descCount >> kPageShift;
  if (p == s.pages.size()) {
    BlockDesc* page = new (std::nothrow) BlockDesc[kPageSize];
    if (!page) return false;
    s.pages.emplace_back(page);
    s.pageTable.push_back(page);
  }
  const BlockId first = s.descCount;
  const BlockId end = std::min<BlockId>(limit, static_cast<BlockId>((p + 1) << kPageShift));
  for (BlockId id = first; id < end; ++id) {
    Raw(id) = BlockDesc{kSlotUnused,
                        kNoFrame,
                        kNewlinesUnknown,
                        kFreeLength,
                        id + 1 < end ? id + 1 : kNoBlock,
                        kNoBlock,
                        kNoBlock,
                        0};
  }
  s.descCount = end;
  g_descTable = DescTable{s.pageTable.data(), s.descCount};
  s.freeDescHead = first;
  s.freeDescs += end - first;
  return true;
}

// Pops a descriptor off the free-descriptor list, adding a page when it is empty; kNoBlock
// when the table is full.
BlockId TryAllocDesc() {
  StoreState& s = S();
  if (VmQBlocksAvailable() == 0) return kNoBlock;
  if (s.freeDescHead == kNoBlock && !AddPage()) return kNoBlock;
  const BlockId id = s.freeDescHead;
  s.freeDescHead = Raw(id).next;
  --s.freeDescs;
  return id;
}

// As TryAllocDesc, but a full table is the store-full error: the operation that needed the block
// fails and the user is told how to free blocks.
BlockId AllocDesc() {
  const BlockId id = TryAllocDesc();
  if (id == kNoBlock) ErrRaise(ERR_STORE_FULL);
  return id;
}

// Puts a descriptor that holds no frame back on a free list: on the free-swap-slot list when it
// names a swap slot (the slot is reused before the swap file grows), else on the free list.
void FreeDescriptor(BlockId id) {
  StoreState& s = S();
  BlockDesc& d = Raw(id);
  d.frame = kNoFrame;
  d.newlineCount = kNewlinesUnknown;
  d.length = kFreeLength;
  d.run = kNoRun;
  d.prev = kNoBlock;
  d.attributes = kNoBlock;
  Unreadable().erase(id);
  if (IsSwapSlot(d.fileSlot)) {
    d.next = s.freeSwapHead;
    s.freeSwapHead = id;
    ++s.freeSwaps;
    s.swapRefused = false;  // a changed block can go to this slot
  } else {
    d.fileSlot = kSlotNone;
    d.fileOffset = 0;
    d.next = s.freeDescHead;
    s.freeDescHead = id;
    ++s.freeDescs;
  }
}

void PushFreeFrame(uint8_t f) {
  StoreState& s = S();
  BlockFrame& fr = s.frames[f];
  fr.state = kFrameFree;
  fr.lockCount = 0;
  fr.block = kNoBlock;
  fr.nextFree = s.freeFrameHead;
  s.freeFrameHead = f;
}

// Keeps a frame pinned while it is being written, so that a store call made on the way (opening
// a swap file may detach a source file) cannot choose it.
struct PinFrame {
  BlockFrame& frame;
  explicit PinFrame(BlockFrame& f) : frame(f) { ++frame.lockCount; }
  ~PinFrame() { --frame.lockCount; }
};

// Copies of the text of small blocks of summarised chains, as last written to their swap slots,
// keyed by slot: reading such a block back (the few bytes of an insertion, found again by an
// undo) then costs no system call. Bounded; a write to a slot always replaces or drops its copy.
constexpr int kCopyBytes = 48;
constexpr size_t kMaxCopies = 16384;  // about 1.3 MiB
struct SwapCopy {
  uint8_t length;
  uint8_t bytes[kCopyBytes];
};
std::unordered_map<uint64_t, SwapCopy>& SwapCopies() {
  static std::unordered_map<uint64_t, SwapCopy> copies;
  return copies;
}
uint64_t CopyKey(uint8_t slot, int32_t offset) {
  return (static_cast<uint64_t>(slot) << 32) | static_cast<uint32_t>(offset);
}

// Writes one whole 8192-byte slot; false on any failure or short write. `textLength` is the
// length of a summarised chain's block, -1 for other blocks (they keep data past their length).
bool WriteSlot(uint8_t slot, int32_t offset, const uint8_t* data, int textLength) {
  auto& copies = SwapCopies();
  const uint64_t key = CopyKey(slot, offset);
  copies.erase(key);
  FileSlot* rec = FileSlotHandle(slot);
  if (!rec || rec->handle < 0) return false;
  size_t done = 0;
  while (done < static_cast<size_t>(BLOCK_SIZE)) {
    const ssize_t n = os::PWrite(rec->handle, data + done, BLOCK_SIZE - done, offset + done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  if (textLength >= 0 && textLength <= kCopyBytes && copies.size() < kMaxCopies) {
    SwapCopy& copy = copies[key];
    copy.length = static_cast<uint8_t>(textLength);
    std::memcpy(copy.bytes, data, static_cast<size_t>(textLength));
  }
  return true;
}

// Takes a slot at the end of a swap file.
void AppendSlot(BlockDesc& d, uint8_t slot) {
  FileSlot* rec = SlotRecord(slot);
  d.fileSlot = slot;
  d.fileOffset = static_cast<int32_t>(rec->swapEnd);
  rec->swapEnd += BLOCK_SIZE;
}

// Gives a block without backing a swap slot: a recycled one, else one at the end of the current
// swap file (a new file when the current one cannot grow within 32-bit offsets).
bool AssignSwapSlot(BlockDesc& d) {
  StoreState& s = S();
  if (s.freeSwapHead != kNoBlock) {
    const BlockId id = s.freeSwapHead;
    BlockDesc& slotDesc = Raw(id);
    s.freeSwapHead = slotDesc.next;
    --s.freeSwaps;
    d.fileSlot = slotDesc.fileSlot;
    d.fileOffset = slotDesc.fileOffset;
    slotDesc.fileSlot = kSlotNone;
    FreeDescriptor(id);
    return true;
  }
  uint8_t slot = CurrentSwapFile();
  if (slot != kNoSlot && SlotRecord(slot)->swapEnd > INT32_MAX - BLOCK_SIZE) slot = NewSwapFile();
  if (slot == kNoSlot) return false;
  AppendSlot(d, slot);
  return true;
}

// Writes a dirty frame to its swap slot and marks it clean. False when it could not be written:
// the frame then stays dirty and resident.
bool WriteBack(uint8_t f) {
  StoreState& s = S();
  BlockFrame& fr = s.frames[f];
  if (fr.state != kFrameDirty) return true;
  PinFrame pin(fr);
  BlockDesc& d = Raw(fr.block);
  const bool hadSlot = d.fileSlot != kSlotNone;
  if (!hadSlot && !AssignSwapSlot(d)) {
    s.swapRefused = true;
    return false;
  }
  for (;;) {
    if (WriteSlot(d.fileSlot, d.fileOffset, fr.data, d.run != kNoRun ? d.length : -1)) {
      fr.state = kFrameSwapClean;
      s.swapRefused = false;
      return true;
    }
    if (hadSlot) {
      // The slot is no longer trustworthy: the next write-back looks for a new one.
      d.fileSlot = kSlotNone;
      d.fileOffset = 0;
      s.swapRefused = true;
      for (int i = 0; i < 3; ++i) g_storeSeams.beep();
      ErrRaise(ERR_DISK_WRITE);
      return false;
    }
    g_storeSeams.triggerEvent(EVENT_TMP_SPACE_FULL, 0);
    // A slot just taken at the end of its file and not written is given back: otherwise every
    // refused write would move the file's end on, until no slot could be had even after space is
    // made again.
    if (FileSlot* rec = SlotRecord(d.fileSlot);
        rec != nullptr && d.fileOffset + int64_t{BLOCK_SIZE} == rec->swapEnd)
      rec->swapEnd -= BLOCK_SIZE;
    d.fileSlot = kSlotNone;
    d.fileOffset = 0;
    const uint8_t slot = NewSwapFile();
    if (slot == kNoSlot) {
      s.swapRefused = true;
      return false;
    }
    AppendSlot(d, slot);
  }
}

// Writes the block back if needed and frees the frame. False (frame untouched) when a dirty block
// could not be written.
bool ReleaseFrame(uint8_t f) {
  StoreState& s = S();
  if (!WriteBack(f)) return false;
  BlockFrame& fr = s.frames[f];
  if (fr.block != kNoBlock) Raw(fr.block).frame = kNoFrame;
  PushFreeFrame(f);
  return true;
}

// The least recently used unlocked frame that `eligible(f, frame)` accepts; kNoFrame when none.
template <class Eligible>
uint8_t LeastRecentlyUsed(Eligible&& eligible) {
  StoreState& s = S();
  const uint16_t now = static_cast<uint16_t>(s.clock);
  uint8_t victim = kNoFrame;
  uint16_t best = 0xFFFF;
  for (int f = 1; f < s.framesAllocated; ++f) {
    const BlockFrame& fr = s.frames[f];
    if (fr.lockCount != 0 || !eligible(f, fr)) continue;
    const uint16_t age = static_cast<uint16_t>(fr.stamp - now);
    if (age < best) {
      best = age;
      victim = static_cast<uint8_t>(f);
    }
  }
  return victim;
}

// The least recently used evictable frame, skipping those in `skip`; kNoFrame when none.
uint8_t ChooseVictim(const std::bitset<256>& skip) {
  return LeastRecentlyUsed([&skip](int f, const BlockFrame& fr) {
    return !skip[f] &&
           (fr.state == kFrameClean || fr.state == kFrameDirty || fr.state == kFrameSwapClean);
  });
}

bool EnsureFrameTable() {
  StoreState& s = S();
  if (s.frames) return true;
  for (int capacity = kInitialFrameCapacity; capacity > 0; --capacity) {
    s.frames = new (std::nothrow) BlockFrame[capacity]();
    if (s.frames) {
      s.frameCapacity = capacity;
      return true;
    }
  }
  return false;
}

// Reads the block's bytes from its backing file into the frame; false on any failure, a short
// read included.
bool ReadFromFile(const BlockDesc& d, BlockFrame& fr, uint8_t& mode) {
  FileSlot* rec = FileSlotHandle(d.fileSlot);
  if (!rec) return false;
  mode = rec->mode;
  // A source file is checked when it is opened; once seen changed, nothing more is read from it.
  if (rec->handle < 0 || (rec->mode == kSlotSource && rec->altered)) return false;
  // A swap slot holds whatever its user keeps there: a whole block's worth is asked for, except
  // for a block of a summarised buffer chain, whose text ends at its length. A source block that a
  // split shortened is read only to its length (a scattered edit or its undo reads half a block
  // on average); one never read is read whole, and keeps the file's bytes after a later split
  // (VmExtendFromSource).
  const size_t want = static_cast<size_t>(std::clamp<int>(d.length, 0, BLOCK_SIZE));
  const bool shortened = rec->mode == kSlotSource && d.newlineCount != kNewlinesUnknown;
  const size_t ask =
      (rec->mode == kSlotSwap && d.run != kNoRun) || shortened ? want : size_t{BLOCK_SIZE};
  if (ask < BLOCK_SIZE && rec->mode == kSlotSwap) {
    const auto copy = SwapCopies().find(CopyKey(d.fileSlot, d.fileOffset));
    if (copy != SwapCopies().end() && copy->second.length >= want) {
      std::memcpy(fr.data, copy->second.bytes, want);
      fr.fileBytes = 0;
      return true;
    }
  }
  size_t got = 0;
  do {
    const ssize_t n =
        os::PRead(rec->handle, fr.data + got, ask - got, d.fileOffset + static_cast<off_t>(got));
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  } while (got < want);
  fr.fileBytes = rec->mode == kSlotSource ? static_cast<uint16_t>(got) : uint16_t{0};
  return got >= want;
}

// Fills a frame from the block's backing file (steps 4 to 6 of making a block resident).
void ReadBlock(BlockId id, BlockDesc& d, BlockFrame& fr) {
  uint8_t mode = 0;
  bool ok = false;
  {
    ErrActivation self;
    ErrTry(self, ERR_OPEN_FILE, ErrIgnore, [&] { ok = ReadFromFile(d, fr, mode); });
  }
  if (mode == 0) {
    const FileSlot* rec = SlotRecord(d.fileSlot);
    mode = rec ? rec->mode : uint8_t{kSlotSource};
  }
  const uint8_t cleanState = mode == kSlotSwap ? uint8_t{kFrameSwapClean} : uint8_t{kFrameClean};
  if (!ok) {
    fr.fileBytes = 0;
    // Keep the line structure: spaces, with as many LFs as the block is known to hold.
    g_storeSeams.repaintAllWindows();
    const int length = std::clamp<int>(d.length, 0, BLOCK_SIZE);
    std::memset(fr.data, ' ', static_cast<size_t>(length));
    if (d.newlineCount != kNewlinesUnknown) {
      std::memset(fr.data, '\n', static_cast<size_t>(std::clamp<int>(d.newlineCount, 0, length)));
    } else {
      d.newlineCount = 0;
    }
    Unreadable().insert(id);
    fr.state = cleanState;
    g_storeSeams.beep();
    ErrRaise(ERR_DISK_READ);
    return;
  }
  if (d.newlineCount == kNewlinesUnknown) {
    if (g_storeSeams.currentBufferStopsAtCtrlZ()) {
      const void* ctrlZ = std::memchr(fr.data, 26, static_cast<size_t>(d.length));
      if (ctrlZ) {
        d.length = static_cast<int16_t>(static_cast<const uint8_t*>(ctrlZ) - fr.data);
        const BlockId rest = d.next;
        d.next = kNoBlock;
        VmFreeChain(rest);
      }
    }
    d.newlineCount = static_cast<int16_t>(CountNewlines(fr.data, static_cast<size_t>(d.length)));
  } else if (mode == kSlotSource && Unreadable().erase(id)) {
    d.newlineCount = static_cast<int16_t>(CountNewlines(fr.data, static_cast<size_t>(d.length)));
  }
  fr.state = cleanState;
}

}  // namespace

void ForgetSwapCopies(uint8_t slot) {
  auto& copies = SwapCopies();
  if (slot == kNoSlot) {
    copies.clear();
    return;
  }
  std::erase_if(copies, [slot](const auto& entry) { return (entry.first >> 32) == slot; });
}

uint8_t TakeFrame(uint8_t kind) {
  StoreState& s = S();
  if (!s.frames) {
    VmInit();
    if (!s.frames) return kNoFrame;
  }
  // A heap frame raises the threshold for itself; undone if no frame is had after all.
  struct HeapCount {
    bool armed;
    ~HeapCount() {
      if (armed) --S().heapFrames;
    }
  } heapCount{kind == kFrameHeap};
  if (heapCount.armed) ++s.heapFrames;

  std::bitset<256> unwritable;  // victims whose write-back failed during this call
  while (s.freeFrameHead == kNoFrame) {
    if (s.framesAllocated >= s.heapFrames + s.swapThreshold ||
        s.framesAllocated >= s.frameCapacity) {
      const uint8_t victim = ChooseVictim(unwritable);
      if (victim != kNoFrame) {
        if (!ReleaseFrame(victim)) unwritable.set(victim);
        continue;
      }
    }
    if (s.framesAllocated >= s.frameCapacity) {
      // Frames that could not be written out (the swap space is full), or every frame pinned:
      // like a full table of block numbers, the operation fails, the editor goes on, and an edit
      // has checked for its frames before it changed anything (VmEnsureBlocks).
      ErrRaise(ERR_STORE_FULL);
      return kNoFrame;
    }
    uint8_t* memory = AllocFrameMemory(BLOCK_SIZE);
    if (!memory) {
      if (--s.swapThreshold < 6) {
        ErrRaise(ERR_STORE_FULL);
        return kNoFrame;
      }
      continue;
    }
    const uint8_t f = static_cast<uint8_t>(s.framesAllocated++);
    s.frames[f] = BlockFrame{kFrameFree, kNoFrame, 0, memory, 0, kNoBlock, BLOCK_SIZE, 0};
    ++s.clock;
    PushFreeFrame(f);
  }
  const uint8_t f = s.freeFrameHead;
  BlockFrame& fr = s.frames[f];
  s.freeFrameHead = fr.nextFree;
  fr.nextFree = kNoFrame;
  fr.state = kind;
  fr.lockCount = 0;
  fr.block = kNoBlock;
  fr.fileBytes = 0;
  fr.stamp = static_cast<uint16_t>(s.clock++);
  heapCount.armed = false;
  return f;
}

void ReturnFrame(uint8_t frame) {
  if (S().frames[frame].state == kFrameHeap) --S().heapFrames;
  PushFreeFrame(frame);
}

void ReturnDescriptor(BlockId id) {
  FreeDescriptor(id);
}

}  // namespace store

using namespace store;

void VmInit() {
  StoreState& s = S();
  if (s.frames) return;
  if (!EnsureFrameTable()) {
    ErrRaise(ERR_VM_TABLE_FULL);
    return;
  }
  s.frames[0] = BlockFrame{kFrameReserved, kNoFrame, 0, nullptr, 0, kNoBlock, 0, 0};
  s.framesAllocated = 1;
  s.freeFrameHead = kNoFrame;
  for (int f = 1; f <= 5 && f < s.frameCapacity; ++f) {
    uint8_t* memory = AllocFrameMemory(BLOCK_SIZE);
    if (!memory) {
      ErrRaise(ERR_VM_TABLE_FULL);
      return;
    }
    s.frames[f] = BlockFrame{kFrameFree, kNoFrame, 0, memory, 0, kNoBlock, BLOCK_SIZE, 0};
    s.framesAllocated = f + 1;
    ++s.clock;
  }
  // Chained in the order 1, 2, 3, 4, 5.
  for (int f = s.framesAllocated - 1; f >= 1; --f) PushFreeFrame(static_cast<uint8_t>(f));
}

BlockDesc& VmDescOutOfRange(BlockId id) {
  StoreState& s = S();
  if (id >= s.descCount) {
    ErrRaise(ERR_VM_BAD_ID);
    // Only reached when the raise was ignored: hand out a scratch descriptor that names nothing.
    static BlockDesc scratch;
    scratch = BlockDesc{kSlotUnused, kNoFrame, 0, kFreeLength, kNoBlock, kNoBlock, kNoBlock, 0};
    return scratch;
  }
  return Raw(id);
}

BlockId VmNewDesc(uint8_t fileSlot, int32_t fileOffset) {
  const BlockId id = AllocDesc();
  if (id == kNoBlock) return kNoBlock;
  Raw(id) =
      BlockDesc{fileSlot, kNoFrame, kNewlinesUnknown, 0, kNoBlock, kNoBlock, kNoBlock, fileOffset};
  return id;
}

BlockId VmNewBlock() {
  StoreState& s = S();
  BlockId id;
  if (s.freeSwapHead != kNoBlock && VmQBlocksAvailable() > 0) {
    id = s.freeSwapHead;
    s.freeSwapHead = Raw(id).next;
    --s.freeSwaps;
  } else {
    id = AllocDesc();
    if (id == kNoBlock) return kNoBlock;
    Raw(id).fileSlot = kSlotNone;
    Raw(id).fileOffset = 0;
  }
  BlockDesc& d = Raw(id);
  d.frame = kNoFrame;
  d.newlineCount = 0;
  d.length = 0;
  d.next = d.prev = d.attributes = kNoBlock;
  d.run = kNoRun;
  uint8_t f;
  try {
    f = TakeFrame(0);
  } catch (...) {
    FreeDescriptor(id);
    throw;
  }
  if (f == kNoFrame) {
    FreeDescriptor(id);
    return kNoBlock;
  }
  BlockFrame& fr = s.frames[f];
  fr.state = kFrameSwapClean;
  fr.block = id;
  d.frame = f;
  return id;
}

BlockId VmNewChain(uint8_t fileSlot, int64_t size) {
  if (size < 0) {
    ErrRaise(ERR_NEGATIVE_SIZE);
    return kNoBlock;
  }
  if (size == 0) return VmNewBlock();
  if (size > INT32_MAX) {
    ErrRaise(ERR_FILE_TOO_LARGE);
    return kNoBlock;
  }
  if (!VmEnsureBlocks(static_cast<BlockId>(size / BLOCK_SIZE) + 1)) return kNoBlock;
  BlockId first = kNoBlock;
  BlockId prev = kNoBlock;
  try {
    for (int64_t offset = 0; offset < size; offset += BLOCK_SIZE) {
      const BlockId id = VmNewDesc(fileSlot, static_cast<int32_t>(offset));
      if (id == kNoBlock) {
        VmFreeChain(first);
        return kNoBlock;
      }
      BlockDesc& d = Raw(id);
      d.length = static_cast<int16_t>(std::min<int64_t>(size - offset, BLOCK_SIZE));
      d.prev = prev;
      if (prev == kNoBlock)
        first = id;
      else
        Raw(prev).next = id;
      prev = id;
    }
  } catch (...) {
    VmFreeChain(first);
    throw;
  }
  return first;
}

void VmFreeBlock(BlockId id) {
  if (id == kNoBlock) return;
  StoreState& s = S();
  BlockDesc& d = VmDesc(id);
  if (IsFree(d)) return;  // already free, never allocated, or the scratch descriptor
  if (d.frame != kNoFrame) {
    BlockFrame& fr = s.frames[d.frame];
    if (fr.state == kFrameHeap) {
      ErrRaise(ERR_VM_BAD_OPERATION);  // heap blocks live as long as the store
      return;
    }
    // The text is discarded: a freed block is never written back.
    PushFreeFrame(d.frame);
    d.frame = kNoFrame;
  }
  FreeDescriptor(id);
}

void VmFreeChain(BlockId id) {
  while (id != kNoBlock) {
    const BlockId next = VmDesc(id).next;
    VmFreeBlock(id);
    id = next;
  }
}

uint8_t* VmBlockData(BlockId id) {
  StoreState& s = S();
  BlockDesc& d = VmDesc(id);
  if (IsFree(d)) {
    ErrRaise(ERR_VM_BAD_ID);
    return nullptr;
  }
  if (d.frame != kNoFrame) {
    BlockFrame& fr = s.frames[d.frame];
    fr.stamp = static_cast<uint16_t>(s.clock++);
    return fr.data;
  }
  const uint8_t f = TakeFrame(0);
  if (f == kNoFrame) return nullptr;
  BlockFrame& fr = s.frames[f];
  fr.block = id;
  fr.stamp = static_cast<uint16_t>(s.clock++);
  d.frame = f;
  if (d.fileSlot == kSlotNone) {
    fr.state = kFrameSwapClean;
    if (d.newlineCount == kNewlinesUnknown) {
      d.newlineCount = 0;
      d.length = 0;
    }
    return fr.data;
  }
  try {
    ReadBlock(id, d, fr);
  } catch (...) {
    // An error unwound through the read: leave the block as it was, not resident.
    d.frame = kNoFrame;
    PushFreeFrame(f);
    throw;
  }
  return fr.data;
}

void VmBlockForWrite(BlockId id) {
  StoreState& s = S();
  BlockDesc& d = VmDesc(id);
  if (d.frame == kNoFrame) {
    ErrRaise(ERR_VM_BAD_ID);
    return;
  }
  BlockFrame& fr = s.frames[d.frame];
  switch (fr.state) {
    case kFrameClean:
      // Detached from the source file: from now on its text lives only in memory and swap.
      d.fileSlot = kSlotNone;
      d.fileOffset = 0;
      fr.state = kFrameDirty;
      fr.fileBytes = 0;
      break;
    case kFrameDirty:
      break;
    case kFrameSwapClean:
      fr.state = kFrameDirty;
      break;
    default:
      ErrRaise(ERR_VM_BAD_OPERATION);
  }
}

uint8_t* VmLockBlock(BlockId id) {
  uint8_t* data = VmBlockData(id);
  if (data) ++S().frames[VmDesc(id).frame].lockCount;
  return data;
}

int VmUnlockBlock(BlockId id) {
  const BlockDesc& d = VmDesc(id);
  if (d.frame == kNoFrame) return -1;
  BlockFrame& fr = S().frames[d.frame];
  if (fr.lockCount == 0) return -1;
  return --fr.lockCount;
}

bool VmBlockFromSource(BlockId id) {
  StoreState& s = S();
  const BlockDesc& d = VmDesc(id);
  if (IsFree(d) || VmBlockUnreadable(id)) return false;
  const FileSlot* rec = d.fileSlot < kMaxFileSlots ? SlotRecord(d.fileSlot) : nullptr;
  if (rec == nullptr || rec->mode != kSlotSource) return false;
  return d.frame == kNoFrame || s.frames[d.frame].state == kFrameClean;
}

bool VmSwapText(BlockId a, BlockId b) {
  StoreState& s = S();
  BlockDesc& x = VmDesc(a);
  BlockDesc& y = VmDesc(b);
  if (IsFree(x) || IsFree(y) || a == b) return false;
  if ((x.frame != kNoFrame && s.frames[x.frame].lockCount != 0) ||
      (y.frame != kNoFrame && s.frames[y.frame].lockCount != 0))
    return false;
  std::swap(x.fileSlot, y.fileSlot);
  std::swap(x.fileOffset, y.fileOffset);
  std::swap(x.frame, y.frame);
  std::swap(x.length, y.length);
  std::swap(x.newlineCount, y.newlineCount);
  if (x.frame != kNoFrame) s.frames[x.frame].block = a;
  if (y.frame != kNoFrame) s.frames[y.frame].block = b;
  const bool aUnreadable = Unreadable().erase(a) != 0;
  const bool bUnreadable = Unreadable().erase(b) != 0;
  if (aUnreadable) Unreadable().insert(b);
  if (bUnreadable) Unreadable().insert(a);
  return true;
}

bool VmExtendFromSource(BlockId id, const uint8_t* bytes, int count) {
  StoreState& s = S();
  if (count <= 0 || !VmBlockFromSource(id)) return false;
  BlockDesc& d = VmDesc(id);
  if (d.frame == kNoFrame || d.newlineCount == kNewlinesUnknown) return false;
  const BlockFrame& fr = s.frames[d.frame];
  const FileSlot* rec = SlotRecord(d.fileSlot);
  if (rec->altered || d.length + count > BLOCK_SIZE || fr.fileBytes < d.length + count ||
      std::memcmp(fr.data + d.length, bytes, static_cast<size_t>(count)) != 0)
    return false;
  d.length = static_cast<int16_t>(d.length + count);
  d.newlineCount =
      static_cast<int16_t>(d.newlineCount + CountNewlines(bytes, static_cast<size_t>(count)));
  return true;
}

bool VmJoinSource(BlockId id, BlockId next) {
  StoreState& s = S();
  if (id == next || !VmBlockFromSource(id) || !VmBlockFromSource(next)) return false;
  BlockDesc& d = VmDesc(id);
  const BlockDesc& n = VmDesc(next);
  if (d.fileSlot != n.fileSlot || d.newlineCount == kNewlinesUnknown ||
      n.newlineCount == kNewlinesUnknown || d.length < 0 || n.length <= 0 ||
      d.length + n.length > BLOCK_SIZE ||
      static_cast<int64_t>(n.fileOffset) != static_cast<int64_t>(d.fileOffset) + d.length)
    return false;
  if (SlotRecord(d.fileSlot)->altered) return false;
  if (d.frame != kNoFrame && s.frames[d.frame].fileBytes < d.length + n.length) {
    // The frame holds less than the joined block: it goes (it equals the file), and the next
    // reader reads the whole block.
    if (s.frames[d.frame].lockCount != 0) return false;
    PushFreeFrame(d.frame);
    d.frame = kNoFrame;
  }
  d.length = static_cast<int16_t>(d.length + n.length);
  d.newlineCount = static_cast<int16_t>(d.newlineCount + n.newlineCount);
  return true;
}

BlockId VmNewSourceTail(BlockId id, int offset, int lineEnds) {
  const BlockDesc& d = VmDesc(id);
  if (!VmBlockFromSource(id) || offset < 0 || offset >= d.length ||
      d.newlineCount == kNewlinesUnknown)
    return kNoBlock;
  const BlockId tail = VmNewDesc(d.fileSlot, d.fileOffset + offset);
  if (tail == kNoBlock) return kNoBlock;
  Raw(tail).length = static_cast<int16_t>(VmDesc(id).length - offset);
  Raw(tail).newlineCount = static_cast<int16_t>(lineEnds);
  // A pinned resident block's frame holds the tail's bytes as read from the file: the tail gets
  // them in a clean frame of its own, so that reading at the split reads nothing.
  StoreState& s = S();
  const uint8_t from = VmDesc(id).frame;
  if (from == kNoFrame || s.frames[from].lockCount == 0 || s.frames[from].fileBytes <= offset)
    return tail;
  uint8_t f = kNoFrame;
  try {
    f = TakeFrame(0);
  } catch (...) {
    VmFreeBlock(tail);
    throw;
  }
  if (f == kNoFrame) return tail;
  const BlockFrame& source = s.frames[VmDesc(id).frame];
  BlockFrame& fr = s.frames[f];
  fr.block = tail;
  fr.stamp = static_cast<uint16_t>(s.clock++);
  fr.fileBytes = static_cast<uint16_t>(source.fileBytes - offset);
  std::memcpy(fr.data, source.data + offset, fr.fileBytes);
  fr.state = kFrameClean;
  Raw(tail).frame = f;
  return tail;
}

void VmDetachFile(uint8_t fileSlot) {
  StoreState& s = S();
  if (fileSlot >= kMaxFileSlots) return;
  for (BlockId id = 0; id < s.descCount; ++id) {
    const BlockDesc& d = Raw(id);
    // Descriptors on the free-swap-slot list still name their file but hold no text.
    if (d.fileSlot != fileSlot || IsFree(d)) continue;
    if (!VmBlockData(id)) return;
    VmBlockForWrite(id);
  }
}

void VmDetachFileExcept(uint8_t fileSlot, BlockId chain) {
  StoreState& s = S();
  if (fileSlot >= kMaxFileSlots) return;
  std::vector<bool> keep(s.descCount);  // a bit per block: a 2 GiB chain takes 32 KiB
  for (BlockId b = chain; b != kNoBlock; b = Raw(b).next) keep[b] = true;
  for (BlockId id = 0; id < s.descCount; ++id) {
    const BlockDesc& d = Raw(id);
    if (d.fileSlot != fileSlot || IsFree(d) || keep[id]) continue;
    if (!VmBlockData(id)) return;
    VmBlockForWrite(id);
  }
}

void VmRepointBlock(BlockId id, uint8_t fileSlot, int32_t fileOffset) {
  StoreState& s = S();
  BlockDesc& d = VmDesc(id);
  if (IsFree(d)) return;
  if (IsSwapSlot(d.fileSlot)) {
    // The swap slot goes on the free-swap-slot list, carried by a spare descriptor.
    const BlockId carrier = TryAllocDesc();  // a save never fails for want of a number
    if (carrier != kNoBlock) {
      BlockDesc& c = Raw(carrier);
      c = BlockDesc{d.fileSlot, kNoFrame, kNewlinesUnknown, 0,
                    kNoBlock,   kNoBlock, kNoBlock,         d.fileOffset};
      FreeDescriptor(carrier);
    }
  }
  d.fileSlot = fileSlot;
  d.fileOffset = fileOffset;
  Unreadable().erase(id);
  if (d.frame != kNoFrame) {
    BlockFrame& fr = s.frames[d.frame];
    if (fr.state == kFrameDirty || fr.state == kFrameSwapClean || fr.state == kFrameClean)
      fr.state = kFrameClean;
    fr.fileBytes = 0;  // what the frame holds past the block is not the new file's
  }
}

void VmDetachResident(uint8_t fileSlot) {
  StoreState& s = S();
  for (int f = 1; f < s.framesAllocated; ++f) {
    const BlockFrame& fr = s.frames[f];
    if (fr.state == kFrameClean && fr.block != kNoBlock && Raw(fr.block).fileSlot == fileSlot)
      VmBlockForWrite(fr.block);
  }
}

bool VmSlotReferenced(uint8_t fileSlot) {
  StoreState& s = S();
  for (BlockId id = 0; id < s.descCount; ++id) {
    const BlockDesc& d = Raw(id);
    if (d.fileSlot == fileSlot && !IsFree(d)) return true;
  }
  return false;
}

bool VmBlockUnreadable(BlockId id) {
  return Unreadable().count(id) != 0;
}

VmFrameInfo VmQFrame(int frame) {
  const StoreState& s = S();
  if (frame < 0 || frame >= s.framesAllocated) return VmFrameInfo{kFrameFree, 0, 0, kNoBlock};
  const BlockFrame& fr = s.frames[frame];
  return VmFrameInfo{fr.state, fr.lockCount, fr.stamp, fr.block};
}

int VmQFramesAllocated() {
  return S().framesAllocated;
}
int VmQFrameCapacity() {
  return S().frames ? S().frameCapacity : kInitialFrameCapacity;
}
int VmQSwapThreshold() {
  return S().swapThreshold;
}
int VmQHeapFrames() {
  return S().heapFrames;
}

void VmSetBlockLimit(BlockId limit) {
  S().blockLimit = std::max<BlockId>(limit, 1);
}

BlockId VmQBlockLimit() {
  return S().blockLimit;
}

BlockId VmQBlocksInUse() {
  StoreState& s = S();
  return s.descCount - s.freeDescs - s.freeSwaps;
}

BlockId VmQBlocksAvailable() {
  const BlockId inUse = VmQBlocksInUse();
  return S().blockLimit > inUse ? S().blockLimit - inUse : 0;
}

namespace {

// While swap refuses changed blocks, an edit that finds too few frames first offers swap the least
// recently used changed block again: when space was made since (files deleted), swap takes it and
// changed blocks count as evictable again. Otherwise nothing changes and nothing is said.
void RetrySwap() {
  const uint8_t victim =
      LeastRecentlyUsed([](int, const BlockFrame& fr) { return fr.state == kFrameDirty; });
  if (victim == kNoFrame) return;
  ErrActivation self;
  ErrTry(self, ERR_CLASS_FILE | ERR_CLASS_COMMAND, ErrUnwindQuietly, [&] { WriteBack(victim); });
}

}  // namespace

bool VmEnsureBlocks(BlockId count) {
  if (VmQBlocksAvailable() >= count && S().swapRefused && !VmFramesObtainable(kEditFrames))
    RetrySwap();
  if (VmQBlocksAvailable() >= count && VmFramesObtainable(kEditFrames)) return true;
  ErrRaise(ERR_STORE_FULL);
  return false;
}

bool VmFramesObtainable(int count) {
  StoreState& s = S();
  if (!s.frames) return true;  // the first frames come with the store
  int found = s.frameCapacity - s.framesAllocated;
  // A changed block's frame is free to have only when swap takes the block: while swap refuses,
  // an edit that counted on it would fail half done (its text changed, its undo record not).
  for (int f = 1; f < s.framesAllocated && found < count; ++f) {
    const BlockFrame& fr = s.frames[f];
    if (fr.state == kFrameFree ||
        (fr.lockCount == 0 && (fr.state == kFrameClean || fr.state == kFrameSwapClean ||
                               (fr.state == kFrameDirty && !s.swapRefused))))
      ++found;
  }
  return found >= count;
}

void VmInjectFrameAllocFailure(int skip, int times) {
  S().frameAllocSkip = skip;
  S().frameAllocFailures = times;
}

void VmStoreReset() {
  StoreState& s = S();
  ResetHeap();
  CloseAllHandles();
  ResetSwapFiles();
  ResetFileSlots();
  for (int f = 1; f < s.framesAllocated; ++f) std::free(s.frames[f].data);
  delete[] s.frames;
  Unreadable().clear();
  g_descTable = DescTable{};
  s = StoreState{};
}

namespace {

constexpr size_t kRunBlocks = 128;  // blocks read in one go when lines are counted from a file

bool NeverRead(const BlockDesc& d) {
  if (d.newlineCount != kNewlinesUnknown || d.frame != kNoFrame) return false;
  const FileSlot* rec = SlotRecord(d.fileSlot);
  return rec != nullptr && rec->mode == kSlotSource;
}

// Counts the LF bytes of a run of neighbouring never-read blocks of one source file with one large
// read; false when the run could not be read so (nothing is learned then).
bool CountRunFromFile(const std::vector<BlockId>& run, std::unique_ptr<uint8_t[]>& scratch) {
  const BlockDesc& first = VmDesc(run.front());
  size_t want = 0;
  for (BlockId b : run)
    want += static_cast<size_t>(std::clamp<int>(VmDesc(b).length, 0, BLOCK_SIZE));
  if (!scratch) scratch.reset(new uint8_t[kRunBlocks * BLOCK_SIZE]);  // left unfilled: read over
  bool ok = false;
  ErrActivation self;
  ErrTry(self, ERR_OPEN_FILE, ErrIgnore, [&] {
    FileSlot* rec = FileSlotHandle(first.fileSlot);
    if (rec == nullptr || rec->handle < 0) return;
    CheckSourceIdentity(*rec);
    if (rec->altered) return;  // nothing more is read from a file seen changed
    size_t got = 0;
    while (got < want) {
      const ssize_t n = os::PRead(rec->handle, scratch.get() + got, want - got,
                                  first.fileOffset + static_cast<off_t>(got));
      if (n <= 0) return;
      got += static_cast<size_t>(n);
    }
    ok = true;
  });
  if (!ok) return false;
  size_t at = 0;
  for (BlockId b : run) {
    BlockDesc& d = VmDesc(b);
    const auto length = static_cast<size_t>(std::clamp<int>(d.length, 0, BLOCK_SIZE));
    d.newlineCount = static_cast<int16_t>(CountNewlines(scratch.get() + at, length));
    at += length;
  }
  return true;
}

}  // namespace

int64_t VmNewlinesFrom(BlockId from, BlockId* last) {
  // Where a buffer's text stops at a Ctrl-Z, the first read of each block finds the stop: those
  // blocks are read as usual.
  const bool direct = !g_storeSeams.currentBufferStopsAtCtrlZ();
  std::unique_ptr<uint8_t[]> scratch;  // made for the first run
  std::vector<BlockId> run;
  int64_t lines = 0;
  const auto flush = [&] {
    if (run.empty()) return;
    if (!CountRunFromFile(run, scratch)) {
      for (BlockId b : run) VmBlockData(b);
    }
    for (BlockId b : run) lines += VmDesc(b).newlineCount;
    run.clear();
  };
  *last = from;
  for (BlockId b = from; b != kNoBlock; b = VmDesc(b).next) {
    *last = b;
    const BlockDesc& d = VmDesc(b);
    if (direct && NeverRead(d)) {
      const BlockDesc* before = run.empty() ? nullptr : &VmDesc(run.back());
      if (before != nullptr && (run.size() == kRunBlocks || before->fileSlot != d.fileSlot ||
                                before->fileOffset + before->length != d.fileOffset))
        flush();
      run.push_back(b);
      continue;
    }
    flush();
    if (d.newlineCount == kNewlinesUnknown) VmBlockData(b);
    lines += VmDesc(b).newlineCount;
  }
  flush();
  return lines;
}

void VmCountNewlinesAhead(BlockId from, int maxBlocks) {
  if (g_storeSeams.currentBufferStopsAtCtrlZ() || !NeverRead(VmDesc(from))) return;
  std::vector<BlockId> run{from};
  const int limit = std::clamp(maxBlocks, 1, static_cast<int>(kRunBlocks));
  for (BlockId b = VmDesc(from).next; b != kNoBlock && static_cast<int>(run.size()) < limit;
       b = VmDesc(b).next) {
    const BlockDesc& before = VmDesc(run.back());
    const BlockDesc& d = VmDesc(b);
    if (!NeverRead(d) || d.fileSlot != before.fileSlot ||
        before.fileOffset + before.length != d.fileOffset)
      break;
    run.push_back(b);
  }
  // Kept for the next call: a walk over a whole file makes hundreds of these reads.
  static std::unique_ptr<uint8_t[]> scratch;
  CountRunFromFile(run, scratch);  // on failure the blocks are read one by one as before
}

}  // namespace vq

VQ_API void SysSwapBlocks(int count) {
  using namespace vq::store;
  if (count < 7) return;
  S().swapThreshold = std::min(count, vq::VmQFrameCapacity());
}
