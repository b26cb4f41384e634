// The block store: frames and eviction order, the threshold, pins, descriptors, reading blocks
// from source files (Ctrl-Z, changed files, read failures), detaching edited blocks and swap-slot
// reuse.
#include <sys/stat.h>

#include <cerrno>
#include <random>

#include "store/heap.h"
#include "store/store_fixture.h"

namespace vq {
namespace {

using test::ReadFile;
using test::StoreFixture;
using test::WriteFile;

// Lines of varying length, so that block boundaries fall inside lines.
std::string Lines(size_t size, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) {
    // Lines of 0 to 89 letters end with a newline. Trimming to the exact size can end the text
    // mid-line, and the fixed seed makes every run the same.
    const int length = static_cast<int>(rng() % 90);
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + rng() % 26);
    text += '\n';
  }
  text.resize(size);
  return text;
}

class BlockStoreTest : public StoreFixture {
 protected:
  std::vector<BlockId> Chain(BlockId first) {
    std::vector<BlockId> ids;
    // Follows the next links until the end marker.
    for (BlockId id = first; id != kNoBlock; id = VmDesc(id).next) ids.push_back(id);
    return ids;
  }
  // A source file registered in the store and its chain of blocks.
  std::vector<BlockId> SourceChain(const std::string& content, std::string* pathOut = nullptr) {
    const std::string path = files_.file("source.txt");
    WriteFile(path, content);
    const uint8_t slot = FileSlotOpen(path.c_str(), kSlotSource);
    EXPECT_NE(slot, 255);
    if (pathOut) *pathOut = path;
    // The file is split into 8192-byte blocks, none of them read yet.
    return Chain(VmNewChain(slot, static_cast<int64_t>(content.size())));
  }
  std::vector<BlockId> NewBlocks(int count) {
    std::vector<BlockId> ids;
    for (int i = 0; i < count; ++i) ids.push_back(VmNewBlock());
    return ids;
  }
};

TEST_F(BlockStoreTest, InitReservesFrameZeroAndHandsOutFramesOneToFiveInOrder) {
  // Init makes six frames, and frame 0 is reserved.
  EXPECT_EQ(VmQFramesAllocated(), 6);
  EXPECT_EQ(VmQFrame(0).state, kFrameReserved);
  std::vector<int> frames;
  // The five free frames from init go first, in order, then frames 6 and 7 are added, bringing the
  // count to 8.
  for (BlockId id : NewBlocks(7)) frames.push_back(VmDesc(id).frame);
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(VmQFramesAllocated(), 8);
}

TEST_F(BlockStoreTest, DefaultThresholdHolds35TextFramesThenEvictsTheLeastRecentlyUsed) {
  const std::vector<BlockId> blocks = NewBlocks(35);
  // The default threshold of 36 frames is frame 0 plus 35 text frames, and 35 blocks fill them
  // exactly.
  EXPECT_EQ(VmQFramesAllocated(), 36);
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Touching every block except blocks[3] leaves it with the oldest stamp. The 36th block
    // therefore takes its frame and adds none.
    if (i != 3) VmBlockData(blocks[i]);  // blocks[3] becomes the least recently used
  }
  const BlockId extra = VmNewBlock();
  EXPECT_EQ(VmQFramesAllocated(), 36);
  EXPECT_TRUE(Resident(extra));
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(Resident(blocks[i]), i != 3) << i;
}

TEST_F(BlockStoreTest, HeapFramesDoNotReduceTheTextFrames) {
  MemAlloc(10);
  MemAlloc(20000);  // a second heap block of its own
  // The second heap allocation needs a frame of its own. Heap frames are counted apart: 36 plus 2
  // heap frames gives 38 before any eviction.
  EXPECT_EQ(VmQHeapFrames(), 2);
  const std::vector<BlockId> blocks = NewBlocks(35);
  EXPECT_EQ(VmQFramesAllocated(), 38);
  for (BlockId id : blocks) EXPECT_TRUE(Resident(id));
  NewBlocks(1);
  EXPECT_EQ(VmQFramesAllocated(), 38);
  EXPECT_FALSE(Resident(blocks[0]));
}

TEST_F(BlockStoreTest, TiesGoToTheLowestFrameNumber) {
  SysSwapBlocks(7);  // six text frames
  const std::vector<BlockId> b = NewBlocks(6);
  VmBlockData(b[1]);  // frame 2
  // b[1] in frame 2 is touched, then 65535 touches of b[0], then b[4] in frame 5. Its 16-bit stamp
  // wraps to the one frame 2 holds.
  for (int i = 0; i < 65535; ++i) VmBlockData(b[0]);
  VmBlockData(b[4]);  // frame 5: 65536 accesses later, the same 16-bit stamp
  ASSERT_EQ(VmQFrame(2).stamp, VmQFrame(5).stamp);
  // Touching b[2], b[3], b[5] and b[0] leaves frames 2 and 5 as the oldest, tied. The first
  // eviction takes the lower frame, 2, and the next takes 5.
  for (int i : {2, 3, 5, 0}) VmBlockData(b[i]);

  const BlockId first = VmNewBlock();
  EXPECT_FALSE(Resident(b[1]));
  EXPECT_TRUE(Resident(b[4]));
  EXPECT_EQ(VmDesc(first).frame, 2);
  VmNewBlock();
  EXPECT_FALSE(Resident(b[4]));
}

TEST_F(BlockStoreTest, PinnedAndMostRecentlyUsedFramesAreNeverChosen) {
  SysSwapBlocks(7);
  const std::vector<BlockId> b = NewBlocks(6);
  // Five of the six text frames are pinned, and the sixth is the most recently used.
  for (int i = 0; i < 5; ++i) VmLockBlock(b[i]);
  VmBlockData(b[5]);
  // The only unpinned text frame is the most recent one: a frame is added instead.
  const BlockId extra = VmNewBlock();
  EXPECT_EQ(VmQFramesAllocated(), 8);
  for (BlockId id : b) EXPECT_TRUE(Resident(id));
  // Now b[5] is older than `extra` and is the victim.
  VmNewBlock();
  EXPECT_FALSE(Resident(b[5]));
  EXPECT_TRUE(Resident(extra));

  // The second unlock finds the block no longer pinned and returns -1.
  EXPECT_EQ(VmUnlockBlock(b[0]), 0);
  EXPECT_EQ(VmUnlockBlock(b[0]), -1);
}

TEST_F(BlockStoreTest, EveryFramePinnedAtCapacityIsTheStoreFullErrorNotAnExit) {
  // 249 pinned text frames plus reserved frame 0 reach the capacity of 250, so blocks, heap memory
  // and reservations all raise the store-full error.
  for (int i = 0; i < 249; ++i) VmLockBlock(VmNewBlock());
  EXPECT_EQ(VmQFramesAllocated(), VmQFrameCapacity());
  EXPECT_FALSE(VmFramesObtainable(1));
  EXPECT_EQ(Caught([] { VmNewBlock(); }), ERR_STORE_FULL);
  EXPECT_EQ(Caught([] { MemAlloc(16); }), ERR_STORE_FULL);
  EXPECT_EQ(Caught([] { VmEnsureBlocks(1); }), ERR_STORE_FULL);
  EXPECT_EQ(VmQHeapFrames(), 0);
}

TEST_F(BlockStoreTest, FrameAllocationFailureLowersTheThresholdDownToSix) {
  // Every further frame allocation fails, so the threshold falls to the six frames init made.
  VmInjectFrameAllocFailure(0, -1);
  const std::vector<BlockId> b = NewBlocks(6);
  EXPECT_EQ(VmQSwapThreshold(), 6);
  // Five text frames hold six new blocks, so b[0] was evicted. Pinning the other five leaves
  // nothing to evict.
  EXPECT_FALSE(Resident(b[0]));
  for (int i = 1; i < 6; ++i) VmLockBlock(b[i]);
  EXPECT_EQ(Caught([] { VmNewBlock(); }), ERR_STORE_FULL);
}

TEST_F(BlockStoreTest, SwapBlocksIgnoresSixOrLessAndCapsAtTheCapacity) {
  const struct {
    int count, threshold;
  } cases[] = {{6, 36}, {0, 36}, {-5, 36}, {7, 7}, {100, 100}, {1000, 250}};
  for (const auto& c : cases) {
    // Resetting to 36 first makes an ignored value show as an unchanged 36. Values of 6 or less
    // are ignored, and 1000 is capped at 250.
    SysSwapBlocks(36);
    SysSwapBlocks(c.count);
    EXPECT_EQ(VmQSwapThreshold(), c.threshold) << c.count;
  }
}

TEST_F(BlockStoreTest, ChainsDescriptorsAndErrors) {
  EXPECT_EQ(Caught([] { VmNewChain(kSlotNone, -1); }), ERR_NEGATIVE_SIZE);

  // A zero-length chain is a single resident block with no text and no lines.
  const BlockId empty = VmNewChain(kSlotNone, 0);
  EXPECT_TRUE(Resident(empty));
  EXPECT_EQ(VmDesc(empty).length, 0);
  EXPECT_EQ(VmDesc(empty).newlineCount, 0);

  // 20000 bytes are split 8192, 8192 and 3616 at file offsets 0, 8192 and 16384. None is resident,
  // and line counts are unknown until read.
  const std::vector<BlockId> chain = Chain(VmNewChain(7, 20000));
  ASSERT_EQ(chain.size(), 3u);
  const int lengths[] = {8192, 8192, 3616};
  for (int i = 0; i < 3; ++i) {
    const BlockDesc& d = VmDesc(chain[i]);
    EXPECT_EQ(d.length, lengths[i]);
    EXPECT_EQ(d.fileOffset, i * 8192);
    EXPECT_EQ(d.fileSlot, 7);
    EXPECT_EQ(d.frame, kNoFrame);
    EXPECT_EQ(d.newlineCount, kNewlinesUnknown);
    EXPECT_EQ(d.prev, i == 0 ? kNoBlock : chain[i - 1]);
  }

  EXPECT_EQ(Caught([&] { VmBlockForWrite(chain[0]); }), ERR_VM_BAD_ID);
  const BlockId heap = VmNewHeapBlock(16);
  // Heap blocks refuse both write access and freeing. An out-of-range id raises, and freeing the
  // end marker does nothing.
  EXPECT_EQ(Caught([&] { VmBlockForWrite(heap); }), ERR_VM_BAD_OPERATION);
  EXPECT_EQ(Caught([&] { VmFreeBlock(heap); }), ERR_VM_BAD_OPERATION);
  EXPECT_EQ(Caught([] { VmDesc(0xF000); }), ERR_VM_BAD_ID);
  VmFreeBlock(kNoBlock);  // ignored
}

TEST_F(BlockStoreTest, DescriptorPagesRunOutWithTheStoreFullErrorAndNeverHandOutNone) {
  VmSetBlockLimit(65535);
  std::vector<BlockId> ids;
  // Descriptors are made until the store-full error: exactly 65535 of them, none equal to the end
  // marker.
  EXPECT_EQ(Caught([&] {
              for (;;) ids.push_back(VmNewDesc(kSlotNone, 0));
            }),
            ERR_STORE_FULL);
  EXPECT_EQ(ids.size(), 65535u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kNoBlock), 0);
  // A freed descriptor is handed out again, once, even when it was freed twice.
  VmFreeBlock(ids[1234]);
  // The second free of the same id changes nothing. The id is handed out once, and the next
  // request is full again.
  VmFreeBlock(ids[1234]);
  EXPECT_EQ(Caught([&] { VmBlockData(ids[1234]); }), ERR_VM_BAD_ID);
  EXPECT_EQ(VmNewDesc(kSlotNone, 0), ids[1234]);
  EXPECT_EQ(Caught([] { VmNewDesc(kSlotNone, 0); }), ERR_STORE_FULL);
}

TEST_F(BlockStoreTest, BlocksAreReadOnFirstAccessAndTheirLinesCounted) {
  const std::string content = Lines(3 * 8192 - 100);
  const std::vector<BlockId> chain = SourceChain(content);
  ASSERT_EQ(chain.size(), 3u);
  // Blocks are read only on first access. The read counts their lines and leaves the frame clean.
  for (BlockId id : chain) EXPECT_FALSE(Resident(id));
  for (size_t i = 0; i < 3; ++i) {
    const std::string expected = content.substr(i * 8192, 8192);
    EXPECT_EQ(BlockText(chain[i]), expected);
    EXPECT_EQ(VmDesc(chain[i]).newlineCount, std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_EQ(VmQFrame(VmDesc(chain[i]).frame).state, kFrameClean);
  }
}

TEST_F(BlockStoreTest, LinesAreCountedFromTheFileWithoutTakingFrames) {
  // 300 blocks: more than one run of large reads, with blocks already read in between.
  const std::string content = Lines(300 * 8192 - 77, 9);
  const std::vector<BlockId> chain = SourceChain(content);
  BlockText(chain[5]);
  BlockText(chain[200]);
  const int frames = VmQFramesAllocated();
  BlockId last = kNoBlock;
  // Counts lines from chain[3] to the end of the file and reports the last block, without
  // allocating frames.
  EXPECT_EQ(VmNewlinesFrom(chain[3], &last),
            std::count(content.begin() + 3 * 8192, content.end(), '\n'));
  EXPECT_EQ(last, chain.back());
  EXPECT_EQ(VmQFramesAllocated(), frames);
  for (size_t i = 0; i < chain.size(); i += 37) {
    // Every 37th block is checked: blocks from 3 on that were not read before stay out of memory.
    // Reading each still gives a line count that matches its text.
    EXPECT_FALSE(i >= 3 && i != 5 && i != 200 && Resident(chain[i])) << i;
    const std::string text = BlockText(chain[i]);
    EXPECT_EQ(VmDesc(chain[i]).newlineCount, std::count(text.begin(), text.end(), '\n')) << i;
  }
}

TEST_F(BlockStoreTest, LinesCountedWithTheCtrlZStopEndAtTheStop) {
  BlockId last = kNoBlock;
  std::string stopped = Lines(6 * 8192, 4);
  // Byte 26 is Ctrl-Z. Setting log_.ctrlZ turns on the stop, as the later test shows.
  stopped[4 * 8192 + 10] = 26;
  log_.ctrlZ = true;
  const std::vector<BlockId> second = SourceChain(stopped);
  // The count covers only the text before the stop, and the last block is the one holding it,
  // second[4].
  EXPECT_EQ(VmNewlinesFrom(second[0], &last),
            std::count(stopped.begin(), stopped.begin() + 4 * 8192 + 10, '\n'));
  EXPECT_EQ(last, second[4]);
}

TEST_F(BlockStoreTest, EditingASourceBlockDetachesItAndEvictionWritesItToSwapOnly) {
  std::string path;
  const std::string content = Lines(3 * 8192);
  const std::vector<BlockId> chain = SourceChain(content, &path);
  EXPECT_EQ(BlockText(chain[0]), content.substr(0, 8192));
  SetBlockText(chain[0], "edited\n");
  // Editing a source block detaches it from the file and makes its frame dirty.
  EXPECT_EQ(VmDesc(chain[0]).fileSlot, kSlotNone);
  EXPECT_EQ(VmQFrame(VmDesc(chain[0]).frame).state, kFrameDirty);

  SysSwapBlocks(7);
  // Eight new blocks over six text frames evict it. It is written to a swap slot at an 8192-byte
  // boundary, and the source file stays unchanged.
  NewBlocks(8);
  ASSERT_FALSE(Resident(chain[0]));
  EXPECT_EQ(FileSlotQMode(VmDesc(chain[0]).fileSlot), kSlotSwap);
  EXPECT_EQ(VmDesc(chain[0]).fileOffset % 8192, 0);
  EXPECT_EQ(ReadFile(path), content);
  EXPECT_EQ(BlockText(chain[0]), "edited\n");
  // Read back from swap, the frame is swap-clean, and the next source block still reads from the
  // file.
  EXPECT_EQ(VmQFrame(VmDesc(chain[0]).frame).state, kFrameSwapClean);
  EXPECT_EQ(BlockText(chain[1]), content.substr(8192, 8192));
}

TEST_F(BlockStoreTest, FreedSwapSlotsAreReusedMostRecentlyFreedFirst) {
  SysSwapBlocks(7);
  const std::vector<BlockId> b = NewBlocks(3);
  for (int i = 0; i < 3; ++i) SetBlockText(b[i], "block " + std::to_string(i));
  NewBlocks(6);
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(Resident(b[i]));
    // Three dirty blocks evicted in order take slots at offsets 0, 8192 and 16384.
    EXPECT_EQ(VmDesc(b[i]).fileOffset, i * 8192);
  }
  const uint8_t swapSlot = VmDesc(b[0]).fileSlot;
  struct stat st;
  ASSERT_EQ(stat(FileSlotName(swapSlot), &st), 0);
  EXPECT_EQ(st.st_size, 3 * 8192);  // whole slots only

  // Linking the three blocks lets one chain free release their slots in the order 0, 8192, 16384.
  VmDesc(b[0]).next = b[1];
  VmDesc(b[1]).next = b[2];
  VmFreeChain(b[0]);
  // The slot freed last (16384) is reused first, then 8192. A new block in a reused slot has
  // length 0.
  const BlockId again = VmNewBlock();
  EXPECT_EQ(VmDesc(again).fileSlot, swapSlot);
  EXPECT_EQ(VmDesc(again).fileOffset, 2 * 8192);
  EXPECT_EQ(VmDesc(VmNewBlock()).fileOffset, 8192);
  EXPECT_EQ(VmDesc(again).length, 0);
}

TEST_F(BlockStoreTest, CtrlZInTheThirdBlockEndsTheTextAndFreesTheRest) {
  std::string content = Lines(5 * 8192);
  content[2 * 8192 + 100] = 26;
  content[4 * 8192 + 5] = 26;
  log_.ctrlZ = true;
  const std::vector<BlockId> chain = SourceChain(content);
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(BlockText(chain[0]).size(), 8192u);
  EXPECT_EQ(BlockText(chain[1]).size(), 8192u);
  // The stop at byte 100 of the third block cuts that block to 100 bytes and ends the chain. The
  // second Ctrl-Z, in the fifth block, is never reached.
  const std::string third = BlockText(chain[2]);
  EXPECT_EQ(third, content.substr(2 * 8192, 100));
  EXPECT_EQ(VmDesc(chain[2]).newlineCount, std::count(third.begin(), third.end(), '\n'));
  EXPECT_EQ(VmDesc(chain[2]).next, kNoBlock);
  // The last two descriptors went back to the free list, the last freed on top.
  EXPECT_EQ(VmNewDesc(kSlotNone, 0), chain[4]);
  EXPECT_EQ(VmNewDesc(kSlotNone, 0), chain[3]);
}

TEST_F(BlockStoreTest, CtrlZIsIgnoredUnlessTheCurrentBufferAsksForIt) {
  std::string content = Lines(8192);
  content[10] = 26;
  const std::vector<BlockId> chain = SourceChain(content);
  // Without the flag, byte 26 is ordinary text.
  EXPECT_EQ(BlockText(chain[0]), content);
}

TEST_F(BlockStoreTest, AChangedFileRaises1036OnceAndKeepsTheNewIdentity) {
  // The file is checked when it is (re)opened, not on every read: rewritten after the cached
  // handles were closed, the change is seen at the next read; rewritten while the handle stays
  // open, at the next reopen. Once seen, no block is read from it any more (the new version would
  // be spliced into the old): the blocks not yet read get the filler.
  for (const bool closeHandles : {true, false}) {
    SCOPED_TRACE(closeHandles ? "reopened" : "kept open");
    std::string path;
    const std::string content = Lines(4 * 8192);
    const std::vector<BlockId> chain = SourceChain(content, &path);
    // The first read, made before the rewrite, raises nothing.
    EXPECT_TRUE(Raised([&] { BlockText(chain[0]); }).empty());
    if (closeHandles) FileSlotCloseCached();
    WriteFile(path, std::string(4 * 8192, 'N'));
    if (closeHandles) {
      // The read that notices the change raises both errors. The block gets filler, never the new
      // 'N' text.
      EXPECT_EQ(Raised([&] { BlockText(chain[1]); }),
                (std::vector<int>{ERR_FILE_ALTERED, ERR_DISK_READ}));
      EXPECT_EQ(BlockText(chain[1]).find('N'), std::string::npos);
      EXPECT_TRUE(VmBlockUnreadable(chain[1]));
    } else {
      // The handle stays open, so this read raises nothing. The change is seen when chain[2]
      // reopens the file.
      EXPECT_TRUE(Raised([&] { BlockText(chain[1]); }).empty());
      FileSlotCloseCached();
    }
    EXPECT_EQ(Raised([&] { BlockText(chain[2]); }),
              closeHandles ? std::vector<int>{ERR_DISK_READ}
                           : (std::vector<int>{ERR_FILE_ALTERED, ERR_DISK_READ}));
    FileSlotCloseCached();
    // Once the change is seen, each later read raises only the read error.
    EXPECT_EQ(Raised([&] { BlockText(chain[3]); }), std::vector<int>{ERR_DISK_READ});
    EXPECT_EQ(BlockText(chain[3]).find('N'), std::string::npos);
    // A fresh store lets the second pass start with unread blocks and no cached handles.
    VmStoreReset();
    VmInit();
  }
}

TEST_F(BlockStoreTest, AReadFailureFillsTheBlockKeepingItsLinesAndRaises1032) {
  std::string path;
  const std::string content = Lines(3 * 8192);
  const std::vector<BlockId> chain = SourceChain(content, &path);
  const std::string second = BlockText(chain[1]);
  const int lines = VmDesc(chain[1]).newlineCount;
  SysSwapBlocks(7);
  // Evicts the clean block, so the next access must read the file again.
  NewBlocks(8);
  ASSERT_FALSE(Resident(chain[1]));

  WriteFile(path, content.substr(0, 100));  // another program truncates the open file
  EXPECT_EQ(Raised([&] { VmBlockData(chain[1]); }), std::vector<int>{ERR_DISK_READ});
  // The filler keeps the known line count. With 180 lines it would be 180 newlines then 8012
  // spaces, 8192 bytes in all.
  EXPECT_EQ(BlockText(chain[1]),
            std::string(static_cast<size_t>(lines), '\n') + std::string(8192 - lines, ' '));
  EXPECT_EQ(VmDesc(chain[1]).newlineCount, lines);
  EXPECT_TRUE(VmBlockUnreadable(chain[1]));
  EXPECT_FALSE(VmBlockUnreadable(chain[0]));
  // The failure beeps once and asks for one repaint.
  EXPECT_EQ(log_.beeps, 1);
  EXPECT_EQ(log_.repaints, 1);

  // A block never read: all spaces, no lines.
  EXPECT_EQ(Raised([&] { VmBlockData(chain[2]); }), std::vector<int>{ERR_DISK_READ});
  EXPECT_EQ(BlockText(chain[2]), std::string(8192, ' '));
  EXPECT_EQ(VmDesc(chain[2]).newlineCount, 0);

  // Once readable again, the block's own text and line count come back.
  WriteFile(path, content);
  SysSwapBlocks(7);
  NewBlocks(8);
  ASSERT_FALSE(Resident(chain[1]));
  Raised([&] { VmBlockData(chain[1]); });
  EXPECT_EQ(BlockText(chain[1]), second);
  EXPECT_EQ(VmDesc(chain[1]).newlineCount, lines);
  EXPECT_FALSE(VmBlockUnreadable(chain[1]));
}

TEST_F(BlockStoreTest, AnUnopenableSourceGivesTheFillerToo) {
  std::string path;
  const std::vector<BlockId> chain = SourceChain(Lines(8192), &path);
  FileSlotCloseCached();
  // The cached handle is closed first, so the failing open is really attempted.
  os::InjectFault(os::Call::kOpen, 0, 1, EACCES);
  EXPECT_EQ(Raised([&] { VmBlockData(chain[0]); }), std::vector<int>{ERR_DISK_READ});
  EXPECT_EQ(BlockText(chain[0]), std::string(8192, ' '));
}

TEST_F(BlockStoreTest, DetachingAFilePullsEveryBlockIntoMemory) {
  std::string path;
  const std::string content = Lines(5 * 8192);
  const std::vector<BlockId> chain = SourceChain(content, &path);
  const uint8_t slot = FileSlotOpen(path.c_str(), kSlotSource);
  // Detaching reads every block into memory or swap before the slot is freed. Overwriting the file
  // afterwards leaves each block's text as it was.
  VmDetachFile(slot);
  FileSlotFree(slot);
  WriteFile(path, "gone");
  for (size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(VmDesc(chain[i]).fileSlot == kSlotNone ||
                  FileSlotQMode(VmDesc(chain[i]).fileSlot) == kSlotSwap,
              true);
    EXPECT_EQ(BlockText(chain[i]), content.substr(i * 8192, 8192));
  }
}

TEST(NewlineCount, MatchesAPlainCountAtEverySizeAndAlignment) {
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(9000);
  for (uint8_t& b : bytes) b = rng() % 4 == 0 ? '\n' : static_cast<uint8_t>(rng());
  // Starts 0 to 16 and sizes around multiples of 16 and 255*16 test every alignment. The largest
  // reach, 16 + 8900, stays inside the 9000 bytes.
  for (size_t start = 0; start < 17; ++start) {
    for (size_t size : {0, 1, 15, 16, 17, 255 * 16, 255 * 16 + 1, 8192, 8900}) {
      const size_t expected = static_cast<size_t>(
          std::count(bytes.begin() + start, bytes.begin() + start + size, '\n'));
      EXPECT_EQ(CountNewlines(bytes.data() + start, size), expected) << start << " " << size;
    }
  }
  std::vector<uint8_t> all(8192, '\n');
  // A block made only of newlines counts all 8192.
  EXPECT_EQ(CountNewlines(all.data(), all.size()), 8192u);
}

}  // namespace
}  // namespace vq
