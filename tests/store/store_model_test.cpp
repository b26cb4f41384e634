// Model-based test of the block store: random creation, writing, reading, pinning and freeing of
// many blocks (some read from a source file) with only six text frames, compared after every
// step that reads with a plain vector of strings. Eviction, swap-slot reuse, detaching and failed
// swap writes must never lose or mix up a byte.
#include <filesystem>
#include <random>

#include "store/store_fixture.h"

namespace vq {
namespace {

using test::ReadFile;
using test::StoreFixture;
using test::TempDir;
using test::WriteFile;

struct ModelBlock {
  BlockId id;
  std::string text;
  int pins = 0;
};

class StoreModelTest : public StoreFixture {
 protected:
  std::string RandomText(size_t size) {
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(rng_() % 5 == 0 ? '\n' : rng_());
    return text;
  }
  void Check(const ModelBlock& block) {
    ASSERT_EQ(BlockText(block.id), block.text) << "block " << block.id;
    ASSERT_EQ(VmDesc(block.id).newlineCount,
              std::count(block.text.begin(), block.text.end(), '\n'));
  }
  std::mt19937 rng_{2024};
};

TEST_F(StoreModelTest, NoByteIsEverLostThroughEvictionAndSwap) {
  TempDir second, third;
  setenv("TMPDIR", second.path().c_str(), 1);
  setenv("TMP", third.path().c_str(), 1);
  VmStoreReset();
  VmBuildTempDirList();
  VmInit();
  SysSwapBlocks(7);

  const std::string source = files_.file("source.bin");
  const std::string original = RandomText(40 * 8192 + 123);
  WriteFile(source, original);
  std::vector<ModelBlock> model;
  const uint8_t slot = FileSlotOpen(source.c_str(), kSlotSource);
  ASSERT_NE(slot, 255);
  size_t offset = 0;
  for (BlockId id = VmNewChain(slot, static_cast<int64_t>(original.size())); id != kNoBlock;
       id = VmDesc(id).next) {
    model.push_back({id, original.substr(offset, 8192)});
    offset += 8192;
  }

  int pinned = 0;
  for (int step = 0; step < 8000; ++step) {
    if (step % 2500 == 1000)
      os::InjectFault(os::Call::kWrite, static_cast<int>(rng_() % 5), 1, ENOSPC);
    const int op = static_cast<int>(rng_() % 100);
    ModelBlock* pick = model.empty() ? nullptr : &model[rng_() % model.size()];
    const std::vector<int> raised = Raised([&] {
      if (op < 15 || !pick) {
        model.push_back({VmNewBlock(), ""});
      } else if (op < 40) {
        // Rewrite a random range, as an edit would.
        std::string text = pick->text;
        const size_t at = text.empty() ? 0 : rng_() % text.size();
        const size_t cut = std::min(text.size() - at, static_cast<size_t>(rng_() % 200));
        std::string insert = RandomText(rng_() % 300);
        text.replace(at, cut, insert);
        if (text.size() > 8192) text.resize(8192);
        SetBlockText(pick->id, text);
        pick->text = text;
      } else if (op < 85) {
        Check(*pick);
      } else if (op < 92) {
        if (pick->pins > 0) {
          ASSERT_EQ(VmUnlockBlock(pick->id), pick->pins - 1);
          --pick->pins;
          --pinned;
        } else if (pinned < 3) {
          VmLockBlock(pick->id);
          ++pick->pins;
          ++pinned;
        }
      } else if (op < 99) {
        pinned -= pick->pins;
        VmFreeBlock(pick->id);
        *pick = model.back();
        model.pop_back();
      } else {
        FileSlotCloseCached();
      }
    });
    for (int code : raised) ASSERT_EQ(code, ERR_DISK_WRITE) << "step " << step;
    if (HasFatalFailure()) return;
    if (step % 1000 == 999) {
      for (const ModelBlock& block : model) {
        Check(block);
        if (HasFatalFailure()) return;
      }
    }
  }
  for (const ModelBlock& block : model) {
    Check(block);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(ReadFile(source), original);
  // Swap files only ever grow by whole slots.
  for (const std::string& dir : {swap_.path(), second.path(), third.path()}) {
    const std::string mine = dir + "/" + VmPrivateSwapDirName();
    if (!std::filesystem::exists(mine)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(mine)) {
      EXPECT_EQ(entry.file_size() % 8192, 0u) << entry.path();
    }
  }
}

}  // namespace
}  // namespace vq
