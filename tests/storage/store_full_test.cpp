// A full store is an error, never an exit: on a small table of block numbers, scattered edits of
// a file run the table full; the edit that does not fit fails with the store-full error and
// changes nothing (text, cursor, undo log), the buffer saves byte-exact, and undo still walks back
// to the original file.
#include <filesystem>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "storage/undo.h"
#include "velquill/files.h"

namespace vq {
namespace {

using test::ReadFile;
using test::WriteFile;

class StoreFullTest : public test::BufferFixture {
 protected:
  ~StoreFullTest() override {
    SetSystemFlags(0);
    while (UndoQGroupDepth() > 0) UndoEndCommand();
  }

  // Texts of half a megabyte: only where they first differ is worth printing.
  void ExpectText(const std::string& want) {
    const std::string have = Text();
    if (have == want) return;
    size_t at = 0;
    while (at < have.size() && at < want.size() && have[at] == want[at]) ++at;
    ADD_FAILURE() << "sizes " << have.size() << " and " << want.size() << ", first difference at "
                  << at << ": \"" << have.substr(at, 40) << "\" instead of \""
                  << want.substr(at, 40) << "\"";
  }

  // One command: an undo step under the command-error trap, as batch mode runs it.
  template <class Body>
  int Command(Body&& body) {
    return Caught([&] {
      UndoCommandScope step;
      body();
    });
  }
};

TEST_F(StoreFullTest, TheEditThatDoesNotFitFailsAloneAndTheBufferStillSavesAndUndoes) {
  // 64 full blocks of numbered lines.
  std::string original;
  for (int i = 0; original.size() < 64 * 8192; ++i) original += "line " + std::to_string(i) + "\n";
  original.resize(64 * 8192);
  const std::string path = files_.file("big.txt");
  WriteFile(path, original);
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);  // the history outlives the save
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  VmSetBlockLimit(VmQBlocksInUse() + 60);

  // Scattered inserts, one per block, and a deletion across blocks now and then, until one fails.
  std::string model = original;
  const std::string piece = "<" + std::string(298, 'e') + ">";  // its undo copy goes to the store
  int code = 0;
  int edits = 0;
  std::string before;
  for (int i = 0; code == 0 && i < 1000; ++i) {
    const int offset = static_cast<int>((i * 9973L) % static_cast<long>(model.size()));
    before = Text();
    if (i % 6 == 5) {
      const int lines = 1000;  // about 10 KB: its undo copy needs blocks of its own
      code = Command([&] {
        CursorSetPos(PosFromOffset(offset), true);
        BufDelLine(lines);
      });
      if (code == 0) {
        size_t start = offset == 0 ? std::string::npos : model.rfind('\n', offset - 1);
        start = start == std::string::npos ? 0 : start + 1;
        size_t end = start;
        for (int k = 0; k < lines && end < model.size(); ++k) {
          end = model.find('\n', end);
          end = end == std::string::npos ? model.size() : end + 1;
        }
        model.erase(start, end - start);
      }
    } else {
      code = Command([&] {
        CursorSetPos(PosFromOffset(offset), true);
        BufInsertStr(piece.c_str());
      });
      if (code == 0) model.insert(static_cast<size_t>(offset), piece);
    }
    if (code == 0) ++edits;
    if (code != 0) {
      ExpectText(before);  // the cursor moved, the text did not change
    }
  }
  ASSERT_EQ(code, ERR_STORE_FULL);
  EXPECT_GT(edits, 20);
  ExpectText(model);

  // An insertion on its own that does not fit leaves text and undo log exactly as they were.
  before = Text();
  const int undoBefore = BufQUndoIndex();
  EXPECT_EQ(Command([] { BufInsertStr(std::string(20 * 8192, 'x').c_str()); }), ERR_STORE_FULL);
  ExpectText(before);
  EXPECT_EQ(BufQUndoIndex(), undoBefore);

  // Saving needs no block numbers, in place or not.
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_TRUE(ReadFile(path) == model);

  // Undo walks back, past the save, to the file as it was opened.
  int undos = 0;
  for (; undos < 2000 && BufQIsUndoAvailable(); ++undos) ASSERT_EQ(BufUndo(), 0) << undos;
  EXPECT_GT(undos, edits);
  ExpectText(original);
}

TEST_F(StoreFullTest, WithEveryFramePinnedAnEditFailsAloneAndTheBufferGoesOnOnceTheyAreFree) {
  std::string original;
  for (int i = 0; original.size() < 8 * 8192; ++i) original += "line " + std::to_string(i) + "\n";
  const std::string path = files_.file("pinned.txt");
  WriteFile(path, original);
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  ExpectText(original);
  EXPECT_EQ(Command([] { BufInsertStr("first "); }), 0);
  const std::string edited = "first " + original;
  const int undoBefore = BufQUndoIndex();

  // Frames pinned by others (scraps, selections, extensions) until an edit could not have its own.
  std::vector<BlockId> pinned;
  while (VmFramesObtainable(kEditFrames)) {
    pinned.push_back(VmNewBlock());
    VmLockBlock(pinned.back());
  }
  EXPECT_EQ(Command([] { BufInsertStr("second "); }), ERR_STORE_FULL);
  EXPECT_EQ(Command([] { BufUndo(); }), ERR_STORE_FULL);
  EXPECT_EQ(BufQUndoIndex(), undoBefore);
  EXPECT_EQ(Command([] { BufDelLine(3); }), ERR_STORE_FULL);
  // What needs a frame to read a block fails the same way, and the editor goes on.
  for (int i = 0; i < kEditFrames; ++i) {
    pinned.push_back(VmNewBlock());
    VmLockBlock(pinned.back());
  }
  EXPECT_EQ(Caught([this] { Text(); }), ERR_STORE_FULL);

  for (BlockId b : pinned) {
    VmUnlockBlock(b);
    VmFreeBlock(b);
  }
  ExpectText(edited);
  EXPECT_EQ(Command([] {
              CursorSetPos(PosFromOffset(0), true);
              BufInsertStr("second ");
            }),
            0);
  ExpectText("second " + edited);
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_TRUE(ReadFile(path) == "second " + edited);
  for (int undos = 0; undos < 20 && BufQIsUndoAvailable(); ++undos) ASSERT_EQ(BufUndo(), 0);
  ExpectText(original);
}

TEST_F(StoreFullTest, AnUndoThatMeetsAFullStoreLeavesUndoAndRedoWorkingOnceThereIsRoom) {
  std::string original;
  for (int i = 0; original.size() < 64 * 8192; ++i) original += "line " + std::to_string(i) + "\n";
  const std::string path = files_.file("deleted.txt");
  WriteFile(path, original);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  // A deletion of about 40 KB: putting it back takes blocks of its own.
  ASSERT_EQ(Command([] {
              CursorSetPos(PosFromOffset(20000), true);
              BufDelLine(4000);
            }),
            0);
  const std::string deleted = Text();
  ASSERT_LT(deleted.size(), original.size() - 30000);
  const BlockId limit = VmQBlockLimit();

  // The undo meets the full store, says so and changes no text; the failure does not leave a walk
  // marked as running, which would refuse every later undo and redo of the session.
  VmSetBlockLimit(VmQBlocksInUse());
  EXPECT_EQ(Command([] { BufUndo(); }), ERR_STORE_FULL);
  EXPECT_EQ(BufQIsUndoInProgress(), 0);
  ExpectText(deleted);

  VmSetBlockLimit(limit);
  ASSERT_EQ(Command([] { BufUndo(); }), 0);
  ExpectText(original);
  ASSERT_EQ(Command([] { BufRedo(); }), 0);
  ExpectText(deleted);
  ASSERT_EQ(Command([] { BufUndo(); }), 0);
  ExpectText(original);
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_TRUE(ReadFile(path) == original);
}

TEST_F(StoreFullTest, ACommandEndsCleanlyWhenItsUndoLogCannotBeReadBack) {
  const std::string path = files_.file("log.txt");
  WriteFile(path, "some text\n");
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);
  ASSERT_EQ(Command([] { BufInsertStr("first "); }), 0);
  // Every frame pinned by others: the log's last block went to swap and cannot come back.
  std::vector<BlockId> pinned;
  while (VmFramesObtainable(1)) {
    pinned.push_back(VmNewBlock());
    VmLockBlock(pinned.back());
  }
  // Batch mode ends a command after its trap is gone, where an error is reported and execution
  // goes on: closing the step must not raise (nor read through the block it could not have).
  EXPECT_EQ(Raised([] { UndoCommandScope step; }), std::vector<int>{});
  for (BlockId b : pinned) {
    VmUnlockBlock(b);
    VmFreeBlock(b);
  }
  ASSERT_EQ(Command([] { BufUndo(); }), 0);
  ExpectText("some text\n");
}

TEST_F(StoreFullTest, ACommandStartsAndEndsCleanlyWhenItsBufferCannotHaveAnUndoLog) {
  const std::string path = files_.file("new.txt");
  WriteFile(path, "some text\n");
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);  // outside a command: no undo log yet
  std::vector<BlockId> pinned;
  while (VmFramesObtainable(1)) {
    pinned.push_back(VmNewBlock());
    VmLockBlock(pinned.back());
  }
  // Batch mode starts a command before its trap is set: the full store is reported there and
  // execution goes on, without a log and without an exit.
  EXPECT_EQ(Raised([] { UndoCommandScope step; }), std::vector<int>{ERR_STORE_FULL});
  for (BlockId b : pinned) {
    VmUnlockBlock(b);
    VmFreeBlock(b);
  }
  ASSERT_EQ(Command([] { BufInsertStr("first "); }), 0);
  ASSERT_EQ(Command([] { BufUndo(); }), 0);
  ExpectText("some text\n");
}

TEST_F(StoreFullTest, WithSwapFullTheEditThatDoesNotFitFailsAloneAndTheBufferStillSavesAndUndoes) {
  std::string original;
  for (int i = 0; original.size() < 400 * 8192; ++i) original += "line " + std::to_string(i) + "\n";
  const std::string path = files_.file("swapfull.txt");
  WriteFile(path, original);
  SetSystemFlags(SYSFLAG_UNDO_PAST_SAVE);
  ASSERT_NE(BufEditFile(path.c_str()), nullptr);

  // Swap takes nothing: changed blocks stay in their frames until an edit finds none to work in.
  // One insertion per block of the file, each a changed block of its own.
  os::InjectFault(os::Call::kWrite, 0, -1, ENOSPC);
  std::string model = original;
  int code = 0;
  int edits = 0;
  int offset = 0;
  for (int i = 0; code == 0 && i < 2000; ++i) {
    offset = static_cast<int>((i * 8200L) % static_cast<long>(model.size()));
    code = Command([&] {
      CursorSetPos(PosFromOffset(offset), true);
      BufInsertStr("<inserted>");
    });
    if (code == 0) {
      model.insert(static_cast<size_t>(offset), "<inserted>");
      ++edits;
    }
  }
  ASSERT_EQ(code, ERR_STORE_FULL);
  EXPECT_GT(edits, 100);
  // An insertion on its own that does not fit leaves the undo log exactly as it was.
  const int undoBefore = BufQUndoIndex();
  EXPECT_EQ(Command([] { BufInsertStr("<inserted>"); }), ERR_STORE_FULL);
  EXPECT_EQ(BufQUndoIndex(), undoBefore);

  // With room in swap again, the next edit goes through without a save first, and the text shows
  // that neither failed edit changed it.
  os::ClearFaults();
  ASSERT_EQ(Command([] { BufInsertStr("<inserted>"); }), 0);
  model.insert(static_cast<size_t>(offset), "<inserted>");
  ExpectText(model);
  // The refused writes took no room in the swap files (each moved a file's end on by a slot, until
  // no slot could be had even with space again).
  int64_t swapBytes = 0;
  for (const std::string& dir : {swap_.path(), state_.path()}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_regular_file()) swapBytes += static_cast<int64_t>(e.file_size());
  }
  EXPECT_LT(swapBytes, 300 * 8192);  // the blocks written, not a slot per refused write
  ASSERT_EQ(BufWrite(), 0);
  EXPECT_TRUE(ReadFile(path) == model);
  int undos = 0;
  for (; undos < 3000 && BufQIsUndoAvailable(); ++undos) ASSERT_EQ(BufUndo(), 0) << undos;
  EXPECT_GT(undos, edits);
  ExpectText(original);
}

}  // namespace
}  // namespace vq
