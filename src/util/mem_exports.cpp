// The heap as extension libraries see it: the same allocator the editor uses, plus a count of
// the blocks handed out through these functions and not yet given back.
#include "store/heap.h"
#include "util/str.h"

namespace vq {
namespace {
int g_exportedBlocks = 0;
}
int MemQExportedBlocks() {
  return g_exportedBlocks;
}
}  // namespace vq

void* MemAlloc(unsigned size) {
  void* block = vq::MemAlloc(size);
  if (block) ++vq::g_exportedBlocks;
  return block;
}

void* MemCalloc(unsigned count, unsigned size) {
  void* block = vq::MemCalloc(count, size);
  if (block) ++vq::g_exportedBlocks;
  return block;
}

void* MemReAlloc(void* block, unsigned size) {
  return vq::MemReAlloc(block, size);
}

void MemFree(void* block) {
  if (block == nullptr || block == vq::g_emptyString) return;
  vq::MemFree(block);
  --vq::g_exportedBlocks;
}

int MemNumAllocations() {
  return vq::MemNumAllocations();
}

int MemSizeAllocations() {
  return static_cast<int>(vq::MemSizeAllocations());
}
