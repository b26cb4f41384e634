// Marks and the position stack: identifiers and their classes, marks that follow edits (by lines,
// and by byte offset with column adjustment, checked against a plain string model over a text of
// many blocks), the position stack against a vector model, and undo of both.
#include <random>
#include <string>
#include <vector>

#include "ground/system_flags.h"
#include "marks/seams.h"
#include "marks_fixture.h"

namespace vq {
namespace {

using test::MarksFixture;
class MarksTest : public MarksFixture {};

TEST_F(MarksTest, IdentifiersAllocationAndSetting) {
  Lay("one\ntwo\nthree\nfour\n");
  EXPECT_EQ(MarkAllocLocal(), 1);
  EXPECT_EQ(MarkAllocLocal(), 2);
  EXPECT_EQ(MarkFree(1), 0);
  EXPECT_EQ(MarkAllocLocal(), 1);  // the lowest free index again
  EXPECT_EQ(MarkAllocGlobal(), MARK_GLOBAL | 1);
  EXPECT_EQ(MarkCreateLocal(17), 17);
  EXPECT_EQ(MarkQLocalCount(), 3);
  MovAbs(3, 4);
  EXPECT_EQ(MarkSet(3, 0, 0), 0);  // the cursor's place
  EXPECT_EQ(std::make_pair(MarkQLine(3), MarkQColumn(3)), std::make_pair(3, 4));
  EXPECT_EQ(MarkSet(3, 1, 1), 0);
  EXPECT_EQ(std::make_pair(MarkQLine(3), MarkQColumn(3)), std::make_pair(1, 1));
  EXPECT_EQ(MarkSet(0, 2, 2), 0);  // identifier 0 is the cursor
  EXPECT_EQ(Cursor(), std::make_pair(2, 2));
  EXPECT_EQ(MarkQLine(MARK_GLOBAL), 2);
  EXPECT_EQ(MarkSet(MARK_INVALID, 1, 1), -1);
  EXPECT_EQ(MarkSet(MARK_POSITION | 4, 1, 1), -1);  // no such stack entry
  EXPECT_EQ(MarkFree(0), -1);
  EXPECT_EQ(MarkFree(MARK_SYSTEM | 1), -1);
  EXPECT_EQ(MarkQType(17), MARK_LOCAL);
  EXPECT_EQ(MarkQType(99), -1);
  EXPECT_EQ(MarkQIsGlobal(MARK_GLOBAL | 5), 1);
  EXPECT_EQ(MarkQBufferHandle(MARK_GLOBAL | 1), buffer_);
  // Order, distance, nearest marks from the cursor at (2, 2): mark 1 at (1, 1), 17 at (1, 1),
  // mark 2 at (1, 1), 3 at (1, 1).
  MarkSet(2, 4, 2);
  MarkSet(17, 3, 1);
  EXPECT_EQ(MarkCompare(2, 17), 1);
  EXPECT_EQ(MarkCompare(17, 0), 1);
  EXPECT_EQ(MarkQNextLocal(), 17);
  EXPECT_EQ(MarkQPrevLocal(), 1);         // 1 and 3 tie at (1, 1): the lowest index
  EXPECT_EQ(MarkQDistance(17, 2, 1), 7);  // "three\n" and "f"
  MovAbs(4, 1);
  EXPECT_EQ(MarkSwap(0, 17), 0);  // the cursor and a mark exchange places
  EXPECT_EQ(Cursor(), std::make_pair(3, 1));
  EXPECT_EQ(MarkQLine(17), 4);
  EXPECT_EQ(MarkFreeAllLocal(), 4);
  EXPECT_EQ(MarkQLocalCount(), 0);
  EXPECT_EQ(MarkQNextLocal(), -1);
  // Local index 255 is MARK_INVALID: allocation passes over it and goes on to 256.
  for (int i = 1; i <= 254; ++i) ASSERT_EQ(MarkAllocLocal(), i);
  EXPECT_EQ(MarkAllocLocal(), 256);
}

TEST_F(MarksTest, LineMarksFollowLineInsertionsAndDeletions) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + "\n";
  Lay(text);
  // Marks on lines 6, 9 and 10 (column 4).
  for (int line : {6, 9, 10}) MarkSet(line, line, 4);
  MovAbs(10, 1);
  BufInsertStr("typed ");  // on line 10 before the mark: its column stays
  EXPECT_EQ(MarkQColumn(10), 4);
  MovAbs(5, 1);
  BufDelLine(3);  // lines 5 to 7 go: 6 -> 5, 9 -> 6
  EXPECT_EQ(MarkQLine(6), 5);
  EXPECT_EQ(MarkQLine(9), 6);
  MovAbs(2, 1);
  Command([] { BufInsertStr("a\nb\n"); });  // two lines before every mark
  EXPECT_EQ(MarkQLine(6), 7);
  EXPECT_EQ(MarkQLine(10), 9);
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(MarkQLine(6), 5);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(MarkQLine(6), 7);
}

// Line and column of a byte offset in the model text (columns are bytes here: ASCII, no tabs).
std::pair<int, int> PlaceOf(const std::string& text, size_t offset) {
  int line = 1;
  size_t start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  return {line, static_cast<int>(offset - start) + 1};
}

TEST_F(MarksTest, ColumnAdjustedMarksFollowEveryChangeLikeOffsetsInAString) {
  std::mt19937 rng(7);
  std::string model;
  for (int i = 0; i < 6000; ++i) model += "row " + std::to_string(i) + (i % 7 ? " text\n" : "\n");
  Lay(model);
  MarkSetColumnAdjust(1, 1, 1);  // the local class default: new marks adjust
  std::vector<size_t> offsets;
  for (int id = 1; id <= 12; ++id) {
    const size_t offset = rng() % model.size();
    offsets.push_back(offset);
    MovToOffset(static_cast<int>(offset));
    ASSERT_EQ(MarkCreateLocal(id), id);
  }
  for (int step = 0; step < 300; ++step) {
    const size_t at = rng() % model.size();
    MovToOffset(static_cast<int>(at));
    if (rng() % 2) {
      std::string bytes = std::string(rng() % 30, 'x') + (rng() % 3 ? "\n" : "") + "y";
      if (step % 50 == 0) bytes = std::string(9000, 'z') + "\n";  // splits blocks
      BufInsertStr(bytes.c_str());
      for (size_t& o : offsets)
        if (o >= at) o += bytes.size();
      model.insert(at, bytes);
    } else {
      const size_t n = std::min<size_t>(rng() % 40, model.size() - at);
      MarkBeginSel(SELECTION_EXCLUSIVE);
      MovToOffset(static_cast<int>(at + n));
      BufDelSelection();
      for (size_t& o : offsets) {
        if (o >= at + n) {
          o -= n;
        } else if (o > at) {
          o = at;
        }
      }
      model.erase(at, n);
    }
    if (step % 25 == 0) {
      for (int id = 1; id <= 12; ++id) {
        const auto [line, column] = PlaceOf(model, offsets[static_cast<size_t>(id - 1)]);
        ASSERT_EQ(MarkQLine(id), line) << "step " << step << " mark " << id;
        ASSERT_EQ(MarkQColumn(id), column) << "step " << step << " mark " << id;
      }
    }
  }
  ASSERT_EQ(Text(), model);
}

TEST_F(MarksTest, PositionStackAgainstAVectorModelWithUndo) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += std::string(static_cast<size_t>(i), '.') + "\n";
  Lay(text);
  EXPECT_EQ(MarkRestorePos(), -1);
  EXPECT_EQ(MarkSwapPos(1), -1);
  std::vector<std::pair<int, int>> model;
  std::mt19937 rng(3);
  for (int step = 0; step < 400; ++step) {
    const std::string before = std::to_string(step);
    Command([&] {
      switch (rng() % 6) {
        case 0:
        case 1:
          MovAbs(static_cast<int>(rng() % 30) + 1, static_cast<int>(rng() % 20) + 1);
          MarkSavePos();
          model.push_back(Cursor());
          break;
        case 2: {
          const int r = MarkRestorePos();
          ASSERT_EQ(r, model.empty() ? -1 : 0);
          if (!model.empty()) {
            ASSERT_EQ(Cursor(), model.back());
            model.pop_back();
          }
          break;
        }
        case 3: {
          const int n = static_cast<int>(rng() % 3);
          const int r = MarkSwapPos(n);
          ASSERT_EQ(r, n < static_cast<int>(model.size()) ? 0 : -1);
          if (r == 0 && n > 0) std::swap(model.back(), model[model.size() - 1 - n]);
          break;
        }
        case 4:
          if (MarkRotatePos() == 0) std::rotate(model.rbegin(), model.rbegin() + 1, model.rend());
          break;
        case 5: {
          const int n = static_cast<int>(rng() % 3) + 1;
          const int r = MarkDupPos(n);
          ASSERT_EQ(r, n <= static_cast<int>(model.size()) ? 0 : -1);
          if (r == 0) {
            const size_t from = model.size() - static_cast<size_t>(n);
            for (size_t i = 0; i < static_cast<size_t>(n); ++i) model.push_back(model[from + i]);
          }
          break;
        }
      }
    });
    ASSERT_EQ(MarkQPosDepth(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
      const int id = MARK_POSITION | static_cast<int>(i);
      ASSERT_EQ(std::make_pair(MarkQLine(id), MarkQColumn(id)), model[i]) << step;
    }
  }
  EXPECT_EQ(MarkQPosID(), model.empty() ? MARK_INVALID : MARK_POSITION | (int(model.size()) - 1));
  // Undoing everything empties the stack; redoing everything brings it back.
  while (BufUndo() == 0) {
  }
  EXPECT_EQ(MarkQPosDepth(), 0);
  while (BufRedo() == 0) {
  }
  ASSERT_EQ(MarkQPosDepth(), static_cast<int>(model.size()));
  for (size_t i = 0; i < model.size(); ++i) {
    const int id = MARK_POSITION | static_cast<int>(i);
    EXPECT_EQ(std::make_pair(MarkQLine(id), MarkQColumn(id)), model[i]);
  }
  EXPECT_EQ(MarkDropPos(100000), 0);
  EXPECT_EQ(MarkQPosDepth(), 0);
}

TEST_F(MarksTest, MarkChangesAreUndoneAndMarksGoWithTheirBuffer) {
  Lay("a\nb\nc\n");
  Command([] { MarkSet(MARK_GLOBAL | 2, 2, 1); });
  Command([] { MarkSet(MARK_GLOBAL | 2, 3, 1); });
  Command([] { MarkFree(MARK_GLOBAL | 2); });
  EXPECT_EQ(MarkQInUse(MARK_GLOBAL | 2), 0);
  BufUndo();
  EXPECT_EQ(MarkQLine(MARK_GLOBAL | 2), 3);
  BufUndo();
  EXPECT_EQ(MarkQLine(MARK_GLOBAL | 2), 2);
  BufRedo();
  BufRedo();
  EXPECT_EQ(MarkQInUse(MARK_GLOBAL | 2), 0);
  BufUndo();
  // A global mark of a buffer that goes goes with it.
  HBUFFER other = BufCreate("other", nullptr, 0);
  BufSetCurrentBuffer(other);
  MarkSet(MARK_GLOBAL | 3, 1, 1);
  EXPECT_EQ(MarkQGlobalCount(), 2);
  BufDelBuffer(other);
  BufSetCurrentBuffer(buffer_);
  EXPECT_EQ(MarkQGlobalCount(), 1);
  EXPECT_EQ(MarkGoto(MARK_GLOBAL | 2), 0);
  EXPECT_EQ(Cursor(), std::make_pair(3, 1));
  // With one buffer per window, a window that shows the mark's buffer is activated.
  HBUFFER third = BufCreate("third", nullptr, 0);
  BufSetCurrentBuffer(third);
  SetSystemFlags(QSystemFlags() | SYSFLAG_ONE_BUF_PER_WIN);
  static HBUFFER activated = nullptr;
  g_marksSeams.activateWindowOf = [](HBUFFER b) {
    activated = b;
    return BufSetCurrentBuffer(b) == 0;
  };
  EXPECT_EQ(MarkGoto(MARK_GLOBAL | 2), 0);
  EXPECT_EQ(activated, buffer_);
  EXPECT_EQ(BufQCurrentBuffer(), buffer_);
  SetSystemFlags(QSystemFlags() & ~static_cast<uint32_t>(SYSFLAG_ONE_BUF_PER_WIN));
}

}  // namespace
}  // namespace vq
