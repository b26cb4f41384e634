// The small-object heap: chunk sizes, first fit, splitting, coalescing, zero fill, double frees,
// the consistency walk, reallocation, large requests, and a random workload against a model.
#include "store/heap.h"

#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "store/store_fixture.h"

namespace vq {
namespace {

using test::StoreFixture;

class HeapTest : public StoreFixture {
 protected:
  static char* Alloc(size_t size) { return static_cast<char*>(MemAlloc(size)); }
};

// Each case pairs a request with the chunk it takes: the request plus 4, rounded up to an even
// size, and never under 8. For example, 5 becomes 9, which rounds to 10, and 0 gives 8. Freeing
// the only chunk must bring the counted size back to 0.
TEST_F(HeapTest, RequestSizesBecomeChunkSizes) {
  const struct {
    size_t request, chunk;
  } cases[] = {{0, 8}, {1, 8}, {3, 8}, {4, 8}, {5, 10}, {6, 10}, {7, 12}, {100, 104}};
  for (const auto& c : cases) {
    EXPECT_EQ(MemChunkSize(c.request), c.chunk) << c.request;
    void* p = MemAlloc(c.request);
    EXPECT_EQ(MemSizeAllocations(), c.chunk);
    EXPECT_EQ(MemNumAllocations(), 1);
    MemFree(p);
    EXPECT_EQ(MemSizeAllocations(), 0u);
  }
}

TEST_F(HeapTest, FirstFitTakesSmallRemaindersAndSplitsLargeOnes) {
  char* a = Alloc(10);  // chunk 14
  char* b = Alloc(20);  // chunk 24
  char* c = Alloc(10);
  EXPECT_EQ(b, a + 14);
  EXPECT_EQ(c, b + 24);
  MemFree(a);
  EXPECT_EQ(Alloc(8), a);  // chunk 12 in a chunk of 14: 2 bytes left, taken whole
  MemFree(b);
  EXPECT_EQ(Alloc(4), b);       // chunk 8 of 24: split
  EXPECT_EQ(Alloc(12), b + 8);  // chunk 16: exactly the remainder
  EXPECT_EQ(MemNumAllocations(), 4);
  // The four live chunks are a (14 taken whole), c (14), and the two halves split from b (8 and
  // 16).
  EXPECT_EQ(MemSizeAllocations(), 14u + 14 + 8 + 16);
}

// b is freed last so that its single free has to merge with a free chunk on each side. guard keeps
// c's chunk from merging with the rest of the block.
TEST_F(HeapTest, FreeingCoalescesWithBothNeighbours) {
  char* a = Alloc(10);
  char* b = Alloc(20);
  char* c = Alloc(10);
  char* guard = Alloc(10);
  MemFree(a);
  MemFree(c);
  MemFree(b);
  // A request of 48 needs a chunk of 48 + 4 = 52, and only the merged run of a, b and c is that
  // large.
  EXPECT_EQ(Alloc(48), a);  // 14 + 24 + 14 = 52 = chunk of 48
  EXPECT_EQ(guard, a + 52);
}

TEST_F(HeapTest, NewMemoryIsZeroFilled) {
  char* p = Alloc(32);
  // The chunk is filled with nonzero bytes before it is freed, so zeros at the same address
  // afterwards show that allocation clears memory.
  std::memset(p, 0xAB, 32);
  MemFree(p);
  char* q = Alloc(32);
  ASSERT_EQ(q, p);
  EXPECT_EQ(std::count(q, q + 32, 0), 32);
}

TEST_F(HeapTest, FreeingTwiceShowsAMessageAndChangesNothing) {
  char* a = Alloc(10);
  char* b = Alloc(10);
  std::strcpy(b, "intact");
  MemFree(a);
  const int count = MemNumAllocations();
  // The second free must only report. The count, the neighbouring chunk's text and the reuse of
  // a's chunk all show that the free list was left as it was.
  MemFree(a);
  ASSERT_EQ(reporter_.reports().size(), 1u);
  EXPECT_EQ(reporter_.reports()[0].kind, ReportKind::kFatal);
  EXPECT_EQ(reporter_.reports()[0].text, "Freeing memory block twice.");
  EXPECT_EQ(MemNumAllocations(), count);
  EXPECT_STREQ(b, "intact");
  EXPECT_EQ(Alloc(10), a);
}

TEST_F(HeapTest, TheConsistencyWalkRaises258OnADamagedChunk) {
  const struct {
    const char* what;
    std::function<void(char* used, char* freed)> damage;
  } cases[] = {
      {"end size word of a chunk in use", [](char* used, char*) { used[10] = 0x55; }},
      {"odd size of a free chunk", [](char*, char* freed) { freed[-2] = 15; }},
      {"free-list link",
       [](char*, char* freed) {
         freed[0] = 0;
         freed[1] = 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each damage case starts from a fresh store, so harm done by one case cannot carry into the
    // next.
    VmStoreReset();
    VmInit();
    SetInternalSystemFlags(INTERNAL_FLAG_HEAP_CHECK);
    char* used = Alloc(10);
    char* freed = Alloc(10);
    // The third chunk sits after freed, so a later request for 20 has to walk past freed's
    // free-list entry.
    Alloc(10);
    MemFree(freed);
    EXPECT_EQ(Caught([] { MemAlloc(20); }), 0);  // fits only after the third chunk
    // used[10] is just past the 10 data bytes of a 14-byte chunk. freed[-2] lies before the data,
    // and freed[0..1] is where the link is kept.
    c.damage(used, freed);
    // With INTERNAL_FLAG_HEAP_CHECK set, the walk now fails on both an allocation and a free.
    EXPECT_EQ(Caught([] { MemAlloc(4); }), ERR_HEAP_CORRUPT);
    EXPECT_EQ(Caught([&] { MemFree(used); }), ERR_HEAP_CORRUPT);
    SetInternalSystemFlags(0);
  }
}

TEST_F(HeapTest, FreeingSomethingThatIsNotAChunkStartRaises258) {
  char* a = Alloc(10);
  // A pointer inside a chunk raises and frees nothing, while an address outside any heap block and
  // nullptr are passed over silently.
  EXPECT_EQ(Caught([&] { MemFree(a + 4); }), ERR_HEAP_CORRUPT);
  EXPECT_EQ(MemNumAllocations(), 1);
  int outside = 0;
  MemFree(&outside);  // not heap memory at all: ignored
  MemFree(nullptr);
}

TEST_F(HeapTest, ReallocKeepsLargeEnoughChunksAndCopiesIntoNewOnes) {
  char* p = Alloc(10);
  // Sizes that still fit the current chunk keep the same pointer.
  EXPECT_EQ(MemReAlloc(p, 10), p);
  EXPECT_EQ(MemReAlloc(p, 3), p);
  std::memcpy(p, "abcdefghij", 10);
  // Growing the block moves it, copies the old 10 bytes and clears the rest; the old chunk is
  // released, so the count stays at 1.
  char* q = static_cast<char*>(MemReAlloc(p, 100));
  ASSERT_NE(q, p);
  EXPECT_EQ(std::string(q, 10), "abcdefghij");
  EXPECT_EQ(std::count(q + 10, q + 100, 0), 90);
  EXPECT_EQ(MemNumAllocations(), 1);
  EXPECT_EQ(MemReAlloc(nullptr, 5), nullptr);
  EXPECT_EQ(MemReAlloc(q, 0), nullptr);
  char* big = static_cast<char*>(MemReAlloc(q, 50000));
  EXPECT_EQ(std::string(big, 10), "abcdefghij");
  MemFree(big);
  EXPECT_EQ(MemNumAllocations(), 0);
}

TEST_F(HeapTest, NewHeapBlocksGoToTheHeadOfTheChain) {
  char* x = Alloc(16000);  // first block: 16384 bytes
  char* y = Alloc(1000);   // does not fit what is left: a second block at the head
  char* z = Alloc(100);    // first fit starts at the head
  EXPECT_EQ(VmQHeapFrames(), 2);
  // y's chunk is 1004 bytes, so z follows it directly in the newer block instead of falling into
  // the older one.
  EXPECT_EQ(z, y + 1004);
  MemFree(y);
  EXPECT_EQ(Alloc(1000), y);
  EXPECT_NE(x, nullptr);
}

TEST_F(HeapTest, ALargeHeapBlockWithoutMemoryRaises257AndLeavesNoTrace) {
  // The next frame allocation fails, so the failed large request must leave no block or chunk
  // behind, and a retry then succeeds.
  VmInjectFrameAllocFailure(0, 1);
  EXPECT_EQ(Caught([] { MemAlloc(20000); }), ERR_WINDOWS_MEMORY);
  EXPECT_EQ(VmQHeapFrames(), 0);
  EXPECT_EQ(MemNumAllocations(), 0);
  EXPECT_NE(MemAlloc(20000), nullptr);
  EXPECT_EQ(VmQHeapFrames(), 1);
}

TEST_F(HeapTest, LargeRequestsAreServedAndCounted) {
  char* medium = Alloc(20000);  // a heap block of its own size
  EXPECT_EQ(VmQHeapFrames(), 1);
  EXPECT_EQ(MemSizeAllocations(), 20004u);
  // A 1 MiB request is counted at exactly its size, with no 4 bytes added; writing its last byte
  // checks that the full length is usable.
  char* huge = Alloc(1 << 20);  // beyond 16-bit chunks
  huge[(1 << 20) - 1] = 1;
  EXPECT_EQ(MemNumAllocations(), 2);
  EXPECT_EQ(MemSizeAllocations(), 20004u + (1 << 20));
  MemFree(huge);
  MemFree(medium);
  EXPECT_EQ(MemNumAllocations(), 0);
  EXPECT_EQ(MemSizeAllocations(), 0u);
  // SIZE_MAX / 2 times 4 overflows size_t, and that must raise ERR_NO_MEMORY rather than allocate
  // a wrapped size.
  EXPECT_EQ(Caught([] { MemCalloc(SIZE_MAX / 2, 4); }), ERR_NO_MEMORY);
  char* zeros = static_cast<char*>(MemCalloc(3, 7));
  EXPECT_EQ(std::count(zeros, zeros + 21, 0), 21);
}

TEST_F(HeapTest, RandomWorkloadKeepsEveryAllocationIntact) {
  SetInternalSystemFlags(INTERNAL_FLAG_HEAP_CHECK);
  std::mt19937 rng(42);
  // Maps each live pointer to its size and the byte it was filled with.
  std::map<char*, std::pair<size_t, char>> live;
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || (live.size() < 300 && rng() % 2 == 0)) {
      // One request in eight is up to 20000 bytes, and the rest are under 300.
      const size_t size = rng() % 8 == 0 ? rng() % 20000 : rng() % 300;
      char* p = Alloc(size);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(std::count(p, p + size, 0), static_cast<long>(size));
      const char fill = static_cast<char>(rng());
      std::memset(p, fill, size);
      // If emplace fails, the same address was handed out while still live.
      ASSERT_TRUE(live.emplace(p, std::make_pair(size, fill)).second) << "handed out twice";
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      const auto [size, fill] = it->second;
      ASSERT_EQ(std::count(it->first, it->first + size, fill), static_cast<long>(size));
      if (rng() % 4 == 0) {
        // Growing by 50 must keep the first size bytes. The model entry is then moved to the new
        // address.
        char* moved = static_cast<char*>(MemReAlloc(it->first, size + 50));
        ASSERT_EQ(std::count(moved, moved + size, fill), static_cast<long>(size));
        std::memset(moved, fill, size + 50);
        live.erase(it);
        live.emplace(moved, std::make_pair(size + 50, fill));
      } else {
        MemFree(it->first);
        live.erase(it);
      }
    }
    // The heap's live count must match the model after every single step.
    ASSERT_EQ(MemNumAllocations(), static_cast<int>(live.size()));
  }
  for (auto& [p, info] : live) MemFree(p);
  EXPECT_EQ(MemNumAllocations(), 0);
  EXPECT_EQ(MemSizeAllocations(), 0u);
  EXPECT_TRUE(reporter_.reports().empty());
}

}  // namespace
}  // namespace vq
