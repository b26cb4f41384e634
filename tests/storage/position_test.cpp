// The position iterator over chains built block by block, so that line ends, CR-LF pairs and
// lines can be placed across block boundaries on purpose.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "storage/position.h"
#include "store/block_store.h"
#include "support/storage_support.h"
#include "support/test_support.h"
#include "velquill/util.h"

namespace vq {
namespace {

using test::ChainFixture;

class PositionTest : public ChainFixture {};

TEST_F(PositionTest, CrLfReadsAsOneLineEndInOneBlockAndAcrossBlocks) {
  for (const auto& blocks :
       {std::vector<std::string>{"a\r\nb"}, std::vector<std::string>{"a\r", "\nb"}}) {
    SCOPED_TRACE(blocks.size());
    Use(blocks);
    ASSERT_EQ(_PosInit(0), 1);
    EXPECT_EQ(_PosNextCharNL(), kCharCRLF);
    EXPECT_EQ(_PosNextCharNL(), 'b');
    EXPECT_EQ(_PosPrevCharNL(), kCharCRLF);
    EXPECT_EQ(PosOffsetOf(PosCurrent()), 1);  // rests on the CR
    EXPECT_EQ(_PosPrevCharNL(), 'a');
    EXPECT_EQ(_PosPrevCharNL(), kCharEnd);
    EXPECT_EQ(PosDistance(PosFromOffset(0), PosFromOffset(4), false), 3);
    EXPECT_EQ(PosDistance(PosFromOffset(0), PosFromOffset(4), true), 4);
    EXPECT_EQ(PosOffsetOf(PosAdvance(PosFromOffset(0), 2, false)), 3);
    EXPECT_EQ(PosOffsetOf(PosAdvance(PosFromOffset(4), -2, false)), 1);
    EXPECT_EQ(PosOffsetOf(PosAdvance(PosFromOffset(4), -2, true)), 2);
  }
}

TEST_F(PositionTest, NextLineMovesAndCounts) {
  // Lines: "one", "two", "" (empty), "four"; the LFs sit at block edges and inside blocks.
  Use({"on", "e\ntw", "o\n", "", "\nfo", "ur"});
  struct Case {
    int startOffset, count, moved, endOffset;
  } cases[] = {
      {0, 1, 1, 4},    // start of "two"
      {1, 0, 0, 3},    // n = 0 rests on the line end
      {0, 2, 2, 8},    // the empty line
      {0, 3, 3, 9},    // "four", across an empty block
      {0, 5, 3, 13},   // only three more lines: the end of the text
      {10, 0, 0, 13},  // last line without a line end: the end of the text
      {13, 1, 0, 13},  // at the end already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startOffset << " +" << c.count);
    _PosInit(c.startOffset);
    EXPECT_EQ(_PosNextLine(c.count), c.moved);
    EXPECT_EQ(_PosQOffset(), c.endOffset);
  }
  Use({"a\nb\n"});
  _PosInit(0);
  EXPECT_EQ(_PosNextLine(5), 2);
  EXPECT_EQ(_PosQOffset(), 4);
  EXPECT_EQ(_PosCurrentChar(), kCharEnd);
}

TEST_F(PositionTest, PrevLineMovesAndCounts) {
  Use({"on", "e\ntw", "o\n", "", "\nfo", "ur"});
  struct Case {
    int startOffset, count, moved, endOffset;
  } cases[] = {
      {13, 0, 0, 9},                 // the end of the text: start of the last line
      {11, 0, 0, 9},                 // inside "four"
      {9, 1, 1, 8},                  // to the empty line
      {10, 2, 2, 4}, {10, 9, 3, 0},  // only three lines above
      {3, 0, 0, 0},                  // on the line end of "one"
      {8, 0, 0, 8},                  // on the empty line's line end
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startOffset << " -" << c.count);
    _PosInit(c.startOffset);
    EXPECT_EQ(_PosPrevLine(c.count), c.moved);
    EXPECT_EQ(_PosQOffset(), c.endOffset);
  }
}

TEST_F(PositionTest, InitQueriesAndNormalisation) {
  Use({"ab", "c\nd"});
  EXPECT_EQ(_PosInit(-2), 0);
  EXPECT_EQ(_PosInit(99), 0);
  EXPECT_EQ(_PosQOffset(), 5);
  EXPECT_EQ(_PosQLine(), 2);
  // Offset equal to a block's length reads as offset 0 of the next block.
  EXPECT_EQ(PosSeek(MakeTextPos(chain_[0], 2)), 1);
  EXPECT_EQ(TextPosBlock(PosCurrent()), chain_[1]);
  EXPECT_EQ(_PosCurrentChar(), 'c');
  EXPECT_EQ(PosFromOffset(2), MakeTextPos(chain_[1], 0));
  EXPECT_EQ(PosLineOf(PosFromOffset(4)), 2);
  EXPECT_EQ(PosBufferSize(), 5);
  SetCursor(PosFromOffset(1));
  EXPECT_EQ(PosBytesAfter(), 4);
  EXPECT_EQ(PosLinesAfter(), 1);
  EXPECT_EQ(BufQOffset(), 1);
  EXPECT_EQ(BufQLineLength(), 2);
  EXPECT_EQ(BufReadChar(), 'b');
  char* s = BufReadStr(0);
  EXPECT_STREQ(s, "bc");
  StrFree(s);
  s = BufReadStr(1);
  EXPECT_STREQ(s, "b");
  StrFree(s);
  // Peeking leaves the iterator where it was.
  PosSeek(PosFromOffset(3));
  EXPECT_EQ(PosPeekNextNL(), 'd');
  EXPECT_EQ(PosPeekPrev(), 'c');
  EXPECT_EQ(_PosCurrentChar(), '\n');
}

TEST_F(PositionTest, EmptyLineAndNoBuffer) {
  Use({"x\n\ny"});
  SetCursor(PosFromOffset(2));
  char* s = BufReadStr(0);
  EXPECT_STREQ(s, "");
  StrFree(s);
  EXPECT_EQ(BufReadChar(), '\n');
  EXPECT_EQ(BufQOffset(), 2);
  Unuse();
  EXPECT_EQ(_PosInit(0), 0);
  EXPECT_EQ(BufReadChar(), -1);
  EXPECT_EQ(BufReadStr(0), nullptr);
  EXPECT_EQ(BufQLineLength(), 0);
}

int Stops59(int column) {
  if (column < 5) return 5;
  if (column < 9) return 9;
  return column + 4 - (column - 9) % 4;
}

TEST_F(PositionTest, ColumnsWithTabStops) {
  Use({"\tX\n", "ab\tc"});
  SetTabs(Stops59, 200);
  struct Case {
    int line, col, reached, offset, flags;
  } cases[] = {
      {1, 3, 1, 0, 0},  // stops on the tab, before it
      {1, 5, 5, 1, 0},  // right after the tab
      {1, 7, 6, 2, kColumnOnLineEnd},
      {2, 4, 3, 5, 0},  // the tab at column 3 straddles 4
      {2, 5, 5, 6, 0},
      {2, 6, 6, 7, kColumnOnLineEnd | kColumnAtEnd},
      {2, 9, 6, 7, kColumnOnLineEnd | kColumnAtEnd},
      {2, 1, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " col " << c.col);
    _PosInit(0);
    if (c.line > 1) _PosNextLine(c.line - 1);
    EXPECT_EQ(PosToColumn(c.col), c.reached);
    EXPECT_EQ(_PosQOffset(), c.offset);
    EXPECT_EQ(PosColumnFlags(), c.flags);
  }
  EXPECT_EQ(PosColumnOf(PosFromOffset(1)), 5);
  EXPECT_EQ(PosColumnOf(PosFromOffset(6)), 5);
  // Past the maximum tab column a tab is one column.
  SetTabs(Stops59, 2);
  EXPECT_EQ(PosColumnOf(PosFromOffset(7)), 5);
}

TEST_F(PositionTest, StreamingReadsEveryByteThenRaisesAtTheEnd) {
  Use({"abc", "", "de"});
  _PosInit(0);
  std::string read;
  int count = 0;
  while (read.size() < 5) {
    const uint8_t* p = PosStreamNext(100, &count);
    read.append(reinterpret_cast<const char*>(p), static_cast<size_t>(count));
  }
  EXPECT_EQ(read, "abcde");
  ErrActivation self;
  EXPECT_EQ(ErrTry(self, ERR_EOF, ErrUnwindQuietly, [&] { PosStreamNext(1, &count); }), ERR_EOF);
}

// A random chain of random text; every reading function is compared with a plain string model.
TEST_F(PositionTest, AgreesWithAStringModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> blocks;
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
      std::string b;
      const int len = static_cast<int>(rng() % 9);
      for (int k = 0; k < len; ++k) b += "ab\r\n\t"[rng() % 5];
      blocks.push_back(b);
      text += b;
    }
    Use(blocks);
    for (int off = 0; off <= static_cast<int>(text.size()); ++off) {
      SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text) << " off " << off);
      const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + off, '\n'));
      EXPECT_EQ(PosLineOf(PosFromOffset(off)), line);
      EXPECT_EQ(PosOffsetOf(PosFromOffset(off)), off);
      // The start of the line holding off (an LF belongs to the line it ends).
      const size_t lf = off == 0 ? std::string::npos : text.rfind('\n', off - 1);
      _PosInit(off);
      _PosPrevLine(0);
      EXPECT_EQ(_PosQOffset(), lf == std::string::npos ? 0 : static_cast<int>(lf) + 1);
      _PosInit(off);
      const size_t nextLf = text.find('\n', off);
      _PosNextLine(1);
      EXPECT_EQ(_PosQOffset(), nextLf == std::string::npos ? static_cast<int>(text.size())
                                                           : static_cast<int>(nextLf) + 1);
    }
  }
}

}  // namespace
}  // namespace vq
