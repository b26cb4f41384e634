// Edits of a file's blocks against a plain string: splits that leave the part before the split
// reading from the file, copies and merges, blocks evicted to swap and read back by their length,
// undo and redo of every step, and a save of the result. Undoing scattered insertions gives back
// the file's own blocks, unchanged and reading from the file.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "storage/chain_index.h"
#include "storage/undo.h"
#include "velquill/files.h"

namespace vq {
namespace {

using test::ReadFile;
using test::WriteFile;

class FileBlocksTest : public test::BufferFixture {
 protected:
  ~FileBlocksTest() override {
    SysSwapBlocks(36);
    SetSystemFlags(0);
    ChainSetMinimumBlocks(128);
  }

  std::string Original(int blocks) {
    std::string text;
    for (int i = 0; text.size() < static_cast<size_t>(blocks) * 8192; ++i)
      text += "line " + std::to_string(i) + "\tof a file\n";
    text.resize(static_cast<size_t>(blocks) * 8192);
    return text;
  }

  // Texts of hundreds of kilobytes: only where they first differ is worth printing.
  void ExpectText(const std::string& want, int step) {
    const std::string have = Text();
    if (have == want) return;
    size_t at = 0;
    while (at < have.size() && at < want.size() && have[at] == want[at]) ++at;
    ADD_FAILURE() << "step " << step << ": sizes " << have.size() << " and " << want.size()
                  << ", first difference at " << at;
  }
};

// With and without the chain summary: blocks of a summarised chain are read back from swap by
// their length only.
class FileBlocksEditTest : public FileBlocksTest, public testing::WithParamInterface<int> {};

TEST_P(FileBlocksEditTest, RandomEditsMatchAStringThroughUndoRedoAndSave) {
  ChainSetMinimumBlocks(GetParam());
  const std::string original = Original(40);
  const std::string path = files_.file("blocks.txt");
  WriteFile(path, original);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  SysSwapBlocks(8);  // few frames: changed blocks go to swap and come back

  std::mt19937 random(11);
  std::vector<std::string> states{original};
  std::string model = original;
  for (int step = 0; step < 300; ++step) {
    const int offset = static_cast<int>(random() % (model.size() + 1));
    {
      UndoCommandScope command;
      CursorSetPos(PosFromOffset(offset), true);
      const int kind = static_cast<int>(random() % 10);
      if (kind < 6) {  // a few characters, maybe a line end
        std::string text(1 + random() % 12, static_cast<char>('a' + random() % 26));
        if (random() % 3 == 0) text += '\n';
        BufInsertStr(text.c_str());
        model.insert(static_cast<size_t>(offset), text);
      } else if (kind < 9) {  // a few characters deleted; a short line loses its line end too
        const size_t end = std::min(model.find('\n', static_cast<size_t>(offset)), model.size());
        const size_t want = 1 + random() % 40;
        const size_t count = want <= end - offset ? want : std::min(end + 1, model.size()) - offset;
        BufDelChar(static_cast<int>(want));
        model.erase(static_cast<size_t>(offset), count);
      } else {  // more than a block: copies split again
        const std::string text(9000 + random() % 3000, 'L');
        BufInsertStr(text.c_str());
        model.insert(static_cast<size_t>(offset), text);
      }
    }
    states.push_back(model);
    ExpectText(model, step);
    if (HasFailure()) return;
  }
  ExpectChainConsistent();

  // Every step back, then forward again.
  for (int step = static_cast<int>(states.size()) - 2; step >= 0; --step) {
    ASSERT_EQ(BufUndo(), 0) << step;
    ExpectText(states[static_cast<size_t>(step)], step);
    if (HasFailure()) return;
  }
  ExpectChainConsistent();
  for (size_t step = 1; step < states.size(); ++step) {
    ASSERT_EQ(BufRedo(), 0) << step;
    ExpectText(states[step], static_cast<int>(step));
    if (HasFailure()) return;
  }
  EXPECT_EQ(ReadFile(path), original);  // the source file is never written by edits
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_TRUE(ReadFile(path) == model);
}

// Scattered insertions and further edits in the same blocks, with undo, redo and saves at random
// moments between them: insertions into a file's block keep the parts around them reading from
// the file, and undo joins them again without reading them.
TEST_P(FileBlocksEditTest, ScatteredInsertionsMixedWithUndoRedoAndSavesMatchAString) {
  ChainSetMinimumBlocks(GetParam());
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);  // a save keeps the history to walk
  const std::string original = Original(40);
  const std::string path = files_.file("mixed.txt");
  WriteFile(path, original);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  SysSwapBlocks(8);

  std::mt19937 random(23);
  std::vector<std::string> states{original};
  size_t current = 0;
  int near = 0;  // where the last insertion went: later edits go into the same blocks
  auto edit = [&](int offset, std::string& model) {
    CursorSetPos(PosFromOffset(offset), true);
    if (random() % 4 == 0) {  // a few bytes deleted; a short line loses its line end too
      const size_t end = std::min(model.find('\n', static_cast<size_t>(offset)), model.size());
      const size_t want = 1 + random() % 6;
      const size_t count = want <= end - offset ? want : std::min(end + 1, model.size()) - offset;
      BufDelChar(static_cast<int>(want));
      model.erase(static_cast<size_t>(offset), count);
    } else {
      std::string text(1 + random() % 6, static_cast<char>('a' + random() % 26));
      if (random() % 5 == 0) text += '\n';
      BufInsertStr(text.c_str());
      model.insert(static_cast<size_t>(offset), text);
      near = offset;
    }
  };
  for (int step = 0; step < 400; ++step) {
    const int action = static_cast<int>(random() % 10);
    if (action < 5) {  // one command: scattered insertions, or edits beside the last one
      std::string model = states[current];
      {
        UndoCommandScope command;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < edits; ++i) {
          const bool beside = random() % 2 == 0;
          const int offset = beside ? std::clamp(near + static_cast<int>(random() % 41) - 20, 0,
                                                 static_cast<int>(model.size()))
                                    : static_cast<int>(random() % (model.size() + 1));
          edit(offset, model);
        }
      }
      states.resize(current + 1);
      states.push_back(model);
      ++current;
    } else if (action < 7 && current > 0) {
      ASSERT_EQ(BufUndo(), 0) << step;
      --current;
    } else if (action < 9 && current + 1 < states.size()) {
      ASSERT_EQ(BufRedo(), 0) << step;
      ++current;
    } else if (action == 9 && current + 1 == states.size()) {
      // The save is a step of its own, which undo passes (the buffer becomes modified again).
      ASSERT_EQ(BufWrite(), 0) << step;
      EXPECT_TRUE(ReadFile(path) == states[current]) << step;
      states.push_back(states[current]);
      ++current;
    }
    ExpectText(states[current], step);
    if (HasFailure()) return;
  }
  ExpectChainConsistent();
  // Back to the file as it was read, then forward to the last state (a step that holds only an
  // earlier save changes nothing and reports so).
  for (int i = 0; i < 1000 && BufQIsUndoAvailable(); ++i) BufUndo();
  ExpectText(original, -1);
  for (int i = 0; i < 1000 && BufQIsRedoAvailable(); ++i) BufRedo();
  current = states.size() - 1;
  ExpectText(states[current], -2);
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_TRUE(ReadFile(path) == states[current]);
}

INSTANTIATE_TEST_SUITE_P(SummaryFrom, FileBlocksEditTest, testing::Values(128, 4));

TEST_F(FileBlocksTest, UndoingScatteredInsertionsGivesBackTheFilesOwnBlocks) {
  const std::string original = Original(30);
  const std::string path = files_.file("spread.txt");  // names are 8.3 unless told otherwise
  WriteFile(path, original);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  SysSwapBlocks(8);
  const std::vector<BlockId> before = Blocks();
  const BlockId inUse = VmQBlocksInUse();

  std::string model = original;
  for (int i = 29; i >= 0; --i) {  // one insertion inside each block, from the end
    const int offset = i * 8192 + 1000 + i * 200;
    UndoCommandScope command;
    CursorSetPos(PosFromOffset(offset), true);
    BufInsertStr("<typed>");
    model.insert(static_cast<size_t>(offset), "<typed>");
  }
  ExpectText(model, 0);
  // One changed block per insertion, holding only the inserted text: the parts before and after
  // each split still read from the file.
  EXPECT_LE(VmQBlocksInUse() - inUse, 2 * 30u + 4u);
  int changed = 0;
  for (BlockId b : Blocks()) {
    if (!VmBlockFromSource(b)) {
      ++changed;
      EXPECT_EQ(VmDesc(b).length, 7) << b;
    }
  }
  EXPECT_EQ(changed, 30);

  for (int i = 0; i < 30; ++i) ASSERT_EQ(BufUndo(), 0) << i;
  ExpectText(original, 1);
  EXPECT_EQ(Blocks(), before);
  for (BlockId b : Blocks()) EXPECT_TRUE(VmBlockFromSource(b)) << b;
}

// After a save the blocks read from the new file, at other offsets: undoing the insertions past
// the save joins blocks only where the new file really continues with the bytes joined.
TEST_F(FileBlocksTest, UndoPastASaveKeepsTheTextAsBlocksAreReadFromTheNewFile) {
  const std::string original = Original(20);
  const std::string path = files_.file("saved.txt");
  WriteFile(path, original);
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  SysSwapBlocks(8);
  std::string model = original;
  for (int i = 0; i < 20; ++i) {  // the last one in the last block, which the save reads last
    const int offset = i * 8192 + 3000 + 7 * i;
    UndoCommandScope command;
    CursorSetPos(PosFromOffset(offset), true);
    BufInsertStr("<typed>");
    model.insert(static_cast<size_t>(offset), "<typed>");
  }
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_TRUE(ReadFile(path) == model);
  for (int i = 0; i < 100 && BufQIsUndoAvailable(); ++i) ASSERT_EQ(BufUndo(), 0) << i;
  ExpectText(original, 0);  // every block read again, most of them from the saved file
  ExpectText(original, 1);
}

}  // namespace
}  // namespace vq
