// The small-object heap: small zero-filled allocations carved out of pinned heap blocks of the
// block store. Chunks carry 16-bit size words at both ends (positive free, negative in use);
// free chunks form an address-ordered list linked by 16-bit offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/block_store.h"

namespace vq {

// A pinned heap block able to hold a chunk of `size` bytes, formatted as one free chunk and
// pushed on the heap chain. Raises 257 when its memory cannot be had.
BlockId VmNewHeapBlock(size_t size);

// Zero-filled memory; raises 262 when the heap cannot grow (and returns nullptr if that returns).
void* MemAlloc(size_t size);
void* MemCalloc(size_t count, size_t size);
// Same pointer when the chunk is already large enough; nullptr for a null pointer or size 0.
void* MemReAlloc(void* block, size_t size);
// Ignores null; freeing a chunk twice shows "Freeing memory block twice." and changes nothing.
void MemFree(void* block);
int MemNumAllocations();
size_t MemSizeAllocations();

// The bytes a heap chunk takes for a request of `size` bytes, size words included.
size_t MemChunkSize(size_t size);

}  // namespace vq
