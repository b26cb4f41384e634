// The chain summary against the walk it replaces: a file of a few hundred blocks, most never read,
// takes random insertions and deletions (splits, merges, runs cut in two and emptied), and after
// every change offsets, positions, line numbers and line starts agree exactly with walking the
// chain.
#include <random>
#include <string>

#include "buffer_fixture.h"
#include "storage/buffer.h"
#include "storage/chain_index.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "velquill/files.h"

namespace vq {
namespace {

using test::WriteFile;

class ChainIndexTest : public test::BufferFixture {
 protected:
  ChainIndexTest() { ChainSetMinimumBlocks(4); }
  ~ChainIndexTest() override { ChainSetMinimumBlocks(128); }
};

TEST_F(ChainIndexTest, OffsetsPositionsAndLinesAgreeWithTheWalkThroughRandomEdits) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 300 * 8192) {
    text += std::string(random() % 120, 'a' + static_cast<char>(random() % 26));
    text += '\n';
  }
  const std::string path = files_.file("chain.txt");
  WriteFile(path, text);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);

  auto check = [&](int round) {
    const int size = PosBufferSize();
    BlockId block = kNoBlock;
    int64_t before = 0;
    ASSERT_TRUE(ChainBlockAt(CurState().firstBlock, 0, &block, &before));  // summarised
    for (int probe = 0; probe < 8; ++probe) {
      const int offset = static_cast<int>(random() % static_cast<unsigned>(size + 20));
      const TextPos pos = PosFromOffsetByWalk(offset);
      ASSERT_EQ(PosFromOffset(offset), pos) << "round " << round << " offset " << offset;
      ASSERT_EQ(PosOffsetOf(pos), PosOffsetOfByWalk(pos)) << "round " << round;
      ASSERT_EQ(PosLineOf(pos), PosLineOfByWalk(pos)) << "round " << round;
      // A line's start, as _PosNextLine from the first block finds it.
      const int lines = static_cast<int>(random() % 50000);
      PosSeek(MakeTextPos(CurState().firstBlock, 0));
      const int moved = _PosNextLine(lines);
      const TextPos walked = NormalizePos(PosCurrent());
      TextPos start = 0;
      int64_t passed = 0;
      ASSERT_TRUE(ChainLineStart(CurState().firstBlock, lines, &start, &passed));
      ASSERT_EQ(passed, moved) << "round " << round << " lines " << lines;
      ASSERT_EQ(NormalizePos(start), walked) << "round " << round << " lines " << lines;
    }
  };
  check(-1);
  for (int round = 0; round < 400; ++round) {
    const int size = PosBufferSize();
    CursorSetPos(PosFromOffsetByWalk(static_cast<int>(random() % static_cast<unsigned>(size + 1))),
                 false);
    switch (random() % 4) {
      case 0:  // a short insertion
        BufInsertStr("xy\nz");
        break;
      case 1:  // a long one: new blocks in the middle of a run
        BufInsertStr(std::string(20000 + random() % 20000, 'L').c_str());
        break;
      case 2:  // a long deletion: blocks emptied and merged, maybe a whole run
        BufDelLine(static_cast<int>(random() % 600));
        break;
      default:
        BufDelChar(static_cast<int>(random() % 50));
    }
    check(round);
  }
}

}  // namespace
}  // namespace vq
