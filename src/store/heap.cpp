// The small-object heap behind MemAlloc, carved out of pinned heap blocks of the block store.
//
// Layout of a heap block of B bytes (B = 8192, or the even size asked for + 16):
//
//     0: u16 offset of the first free chunk (0: none)
//     2: i16 0, a guard that reads as "not free" when the first chunk looks at its predecessor
//     4: chunks ... each [i16 size][payload][i16 size], size counting both words, at least 8;
//        positive = free, negative = in use; a free chunk keeps the offset of the next free chunk
//        in its first payload word
//   B-2: i16 0, the terminating size word
//
// Invariants: the free list is in address order; no two free chunks are adjacent (freeing
// coalesces); the walk from offset 4 over the sizes ends exactly at B-2. A request of n bytes
// takes a chunk of 8 bytes if n < 4, else n rounded up to even + 4; a free chunk is split when at
// least 8 bytes would remain. Requests too large for 16-bit chunk sizes are served from separate
// system allocations, counted like chunks.
#include "store/heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "ground/errors.h"
#include "ground/system_flags.h"
#include "store/store_internal.h"

namespace vq {
namespace {

constexpr size_t kSmallBlockBytes = BLOCK_SIZE;
constexpr size_t kLargeBlockFrom = 8177;  // sizes from here on get a block of their own size
constexpr size_t kNewBlockMinimum = 16368;
constexpr size_t kMaxBlockBytes = 32766;  // the block length and chunk sizes are 16-bit signed
constexpr size_t kMaxChunk = kMaxBlockBytes - 16;
constexpr size_t kMinChunk = 8;
constexpr size_t kFirstChunk = 4;

struct HeapState {
  std::map<uintptr_t, BlockId> blocksByAddress;  // start of each heap block's memory
  std::unordered_map<void*, size_t> large;       // requests beyond 16-bit chunks
  int allocations = 0;
  size_t bytes = 0;
};

HeapState& H() {
  static HeapState state;
  return state;
}

int16_t Get(const uint8_t* base, size_t offset) {
  int16_t v;
  std::memcpy(&v, base + offset, 2);
  return v;
}
void Put(uint8_t* base, size_t offset, int v) {
  const int16_t w = static_cast<int16_t>(v);
  std::memcpy(base + offset, &w, 2);
}
uint16_t GetLink(const uint8_t* base, size_t offset) {
  return static_cast<uint16_t>(Get(base, offset));
}

void SetChunk(uint8_t* base, size_t offset, size_t size, bool free) {
  const int word = free ? static_cast<int>(size) : -static_cast<int>(size);
  Put(base, offset, word);
  Put(base, offset + size - 2, word);
}

size_t BlockBytes(BlockId id) {
  return static_cast<size_t>(VmDesc(id).length);
}
uint8_t* BlockBase(BlockId id) {
  return store::S().frames[VmDesc(id).frame].data;
}

// The chunk walk of the consistency check: raises 258 on any inconsistency.
void Verify(const uint8_t* base, size_t blockBytes) {
  bool ok = Get(base, 2) == 0;
  size_t expectedFree = GetLink(base, 0);
  size_t offset = kFirstChunk;
  while (ok) {
    if (offset > blockBytes - 2) {
      ok = false;
      break;
    }
    const int word = Get(base, offset);
    if (word == 0) break;
    const size_t size = static_cast<size_t>(word < 0 ? -word : word);
    if ((size & 1) || size < kMinChunk || offset + size > blockBytes - 2 ||
        Get(base, offset + size - 2) != word) {
      ok = false;
      break;
    }
    if (word > 0) {
      if (offset != expectedFree) ok = false;
      expectedFree = GetLink(base, offset + 2);
    }
    offset += size;
  }
  if (!ok || offset != blockBytes - 2 || expectedFree != 0) ErrRaise(ERR_HEAP_CORRUPT);
}

void VerifyIfAsked(BlockId id) {
  if (QInternalSystemFlags() & INTERNAL_FLAG_HEAP_CHECK) Verify(BlockBase(id), BlockBytes(id));
}

// First fit in one block's free list; the payload, or nullptr.
void* TakeChunk(uint8_t* base, size_t chunk) {
  size_t link = 0;  // where the offset of `current` is stored
  for (size_t current = GetLink(base, 0); current != 0; current = GetLink(base, current + 2)) {
    const size_t size = static_cast<size_t>(Get(base, current));
    if (size >= chunk) {
      const size_t next = GetLink(base, current + 2);
      if (size - chunk >= kMinChunk) {
        const size_t rest = current + chunk;
        SetChunk(base, rest, size - chunk, true);
        Put(base, rest + 2, static_cast<int>(next));
        Put(base, link, static_cast<int>(rest));
      } else {
        chunk = size;
        Put(base, link, static_cast<int>(next));
      }
      SetChunk(base, current, chunk, false);
      std::memset(base + current + 2, 0, chunk - 4);
      H().allocations += 1;
      H().bytes += chunk;
      return base + current + 2;
    }
    link = current + 2;
  }
  return nullptr;
}

void* LargeAlloc(size_t size) {
  void* p = std::calloc(1, size);
  if (!p) {
    ErrRaise(ERR_NO_MEMORY);
    return nullptr;
  }
  H().large.emplace(p, size);
  H().allocations += 1;
  H().bytes += size;
  return p;
}

// The heap block holding `p`, or kNoBlock.
BlockId BlockOf(const void* p) {
  const auto& blocks = H().blocksByAddress;
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  auto it = blocks.upper_bound(address);
  if (it == blocks.begin()) return kNoBlock;
  --it;
  if (address >= it->first + BlockBytes(it->second)) return kNoBlock;
  return it->second;
}

// The usable bytes of a live allocation; 0 when `p` is not one.
size_t PayloadOf(void* p) {
  if (auto it = H().large.find(p); it != H().large.end()) return it->second;
  const BlockId id = BlockOf(p);
  if (id == kNoBlock) return 0;
  const int word = Get(static_cast<uint8_t*>(p) - 2, 0);
  return word < 0 ? static_cast<size_t>(-word) - 4 : 0;
}

}  // namespace

size_t MemChunkSize(size_t size) {
  if (size < 4) return kMinChunk;
  if (size > kMaxChunk) return size;  // not a heap chunk: served separately
  return ((size + 1) & ~size_t{1}) + 4;
}

BlockId VmNewHeapBlock(size_t size) {
  using namespace store;
  size_t bytes = kSmallBlockBytes;
  if (size >= kLargeBlockFrom) bytes = ((size + 1) & ~size_t{1}) + 16;
  if (bytes > kMaxBlockBytes) {
    ErrRaise(ERR_NO_MEMORY);
    return kNoBlock;
  }
  const BlockId id = VmNewDesc(kSlotNone, 0);
  if (id == kNoBlock) return kNoBlock;
  uint8_t f;
  try {
    f = TakeFrame(kFrameHeap);
  } catch (...) {
    ReturnDescriptor(id);
    throw;
  }
  if (f == kNoFrame) {
    ReturnDescriptor(id);
    return kNoBlock;
  }
  BlockFrame& fr = S().frames[f];
  if (bytes != fr.size) {
    uint8_t* memory = AllocFrameMemory(bytes);
    if (!memory) {
      ReturnFrame(f);
      ReturnDescriptor(id);
      ErrRaise(ERR_WINDOWS_MEMORY);
      return kNoBlock;
    }
    std::free(fr.data);
    fr.data = memory;
    fr.size = static_cast<uint32_t>(bytes);
  }
  fr.block = id;
  BlockDesc& d = VmDesc(id);
  d.frame = f;
  d.newlineCount = 0;
  d.length = static_cast<int16_t>(bytes);
  d.next = S().heapChain;
  if (d.next != kNoBlock) VmDesc(d.next).prev = id;
  S().heapChain = id;

  // One free chunk between the guard word and the terminating word.
  uint8_t* base = fr.data;
  std::memset(base, 0, bytes);
  Put(base, 0, static_cast<int>(kFirstChunk));
  SetChunk(base, kFirstChunk, bytes - 6, true);
  Put(base, kFirstChunk + 2, 0);
  H().blocksByAddress[reinterpret_cast<uintptr_t>(base)] = id;
  return id;
}

void* MemAlloc(size_t size) {
  const size_t chunk = MemChunkSize(size);
  if (size > kMaxChunk || chunk > kMaxChunk) return LargeAlloc(size);
  for (BlockId id = store::S().heapChain; id != kNoBlock; id = VmDesc(id).next) {
    VerifyIfAsked(id);
    if (void* p = TakeChunk(BlockBase(id), chunk)) return p;
  }
  const BlockId id = VmNewHeapBlock(std::max(chunk, kNewBlockMinimum));
  if (id == kNoBlock) {
    ErrRaise(ERR_NO_MEMORY);
    return nullptr;
  }
  return TakeChunk(BlockBase(id), chunk);
}

void* MemCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    ErrRaise(ERR_NO_MEMORY);
    return nullptr;
  }
  return MemAlloc(count * size);
}

void* MemReAlloc(void* block, size_t size) {
  if (!block || size < 1) return nullptr;
  const size_t payload = PayloadOf(block);
  if (payload >= size) return block;
  void* fresh = MemAlloc(size);
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, payload);
  MemFree(block);
  return fresh;
}

void MemFree(void* block) {
  if (!block) return;
  HeapState& h = H();
  if (auto it = h.large.find(block); it != h.large.end()) {
    h.allocations -= 1;
    h.bytes -= it->second;
    std::free(block);
    h.large.erase(it);
    return;
  }
  const BlockId id = BlockOf(block);
  if (id == kNoBlock) return;  // not heap memory: nothing to do
  VerifyIfAsked(id);
  uint8_t* base = BlockBase(id);
  const size_t blockBytes = BlockBytes(id);
  const size_t offset = static_cast<size_t>(static_cast<uint8_t*>(block) - base) - 2;
  const int word =
      offset >= kFirstChunk && offset < blockBytes - 2 && (offset & 1) == 0 ? Get(base, offset) : 0;
  if (word > 0) {
    ErrReportText(ReportKind::kFatal, "Error", "Freeing memory block twice.");
    return;
  }
  const size_t size = static_cast<size_t>(-word);
  if (word == 0 || (size & 1) || offset + size > blockBytes - 2 ||
      Get(base, offset + size - 2) != word) {
    ErrRaise(ERR_HEAP_CORRUPT);  // not the start of a chunk, or a damaged one
    return;
  }
  h.allocations -= 1;
  h.bytes -= size;

  // The free chunks around it, in address order.
  size_t link = 0;
  size_t after = GetLink(base, 0);
  while (after != 0 && after < offset) {
    link = after + 2;
    after = GetLink(base, after + 2);
  }
  const int before = Get(base, offset - 2);  // the guard word reads 0 for the first chunk
  const bool mergeBefore = before > 0;
  const bool mergeAfter = after != 0 && after == offset + size;
  size_t start = offset;
  size_t total = size;
  size_t next = after;
  if (mergeAfter) {
    total += static_cast<size_t>(Get(base, after));
    next = GetLink(base, after + 2);
  }
  if (mergeBefore) {
    start = offset - static_cast<size_t>(before);
    total += static_cast<size_t>(before);
  } else {
    Put(base, link, static_cast<int>(start));
  }
  SetChunk(base, start, total, true);
  Put(base, start + 2, static_cast<int>(next));
}

int MemNumAllocations() {
  return H().allocations;
}
size_t MemSizeAllocations() {
  return H().bytes;
}

namespace store {

void ResetHeap() {
  HeapState& h = H();
  for (auto& [p, size] : h.large) std::free(p);
  h = HeapState{};
}

}  // namespace store
}  // namespace vq
