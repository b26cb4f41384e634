// Cursor movement: the column kept across lines of every kind (short, tabs, CR-LF, accented, wide
// and invalid UTF-8), moves by characters across line ends, the edges, virtual lines, page and
// window moves through the windows' seam, the hex view, and moves on a text of thousands of blocks.
#include <climits>
#include <string>
#include <vector>

#include "marks/seams.h"
#include "marks_fixture.h"
#include "storage/text_attributes.h"

namespace vq {
namespace {

using test::MarksFixture;
class MovementTest : public MarksFixture {
 protected:
  ~MovementTest() override { g_marksSeams = MarksSeams{}; }
  bool PastEoln() { return (BufQSysFlags() & BUFFER_PAST_EOLN) != 0; }
};

const std::string kMixed =
    "0123456789012345678901234567890123456789012345\n"    // 1
    "short\n"                                             // 2
    "\tx\n"                                               // 3: the tab covers columns 1-8
    "abc\r\n"                                             // 4
    "h\xC3\xA9llo w\xC3\xB6rld\n"                         // 5: 11 columns, 13 bytes
    "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6\n"  // 6: four wide characters, 8 columns
    "\xFF\xFE\x80"
    "abc\n"                                              // 7: three invalid bytes, one column each
    "0123456789012345678901234567890123456789012345\n";  // 8

TEST_F(MovementTest, LineMovesKeepTheColumnOnEveryKindOfLine) {
  struct Stop {
    int column;
    int under;  // BufReadChar at the cursor
    int virtualSpace;
    bool pastEoln;
  };
  struct Case {
    int column;
    std::vector<Stop> down;  // lines 2 to 8
  };
  const Case cases[] = {
      {4,
       {{4, 'r', 0, false},
        {4, '\t', 0, false},  // inside the tab: the cursor rests on it
        {4, '\n', 0, false},  // on the CR of the pair: the line end, no virtual space
        {4, 'l', 0, false},
        {4, 0xE6, 0, false},  // inside the second wide character: it rests on it
        {4, 'a', 0, false},
        {4, '3', 0, false}}},
      {7,
       {{7, '\n', 1, true},
        {7, '\t', 0, false},
        {7, '\n', 3, true},
        {7, 'w', 0, false},
        {7, 0xE7, 0, false},
        {7, '\n', 0, false},
        {7, '6', 0, false}}},
      {40,
       {{40, '\n', 34, true},
        {40, '\n', 30, true},
        {40, '\n', 36, true},
        {40, '\n', 28, true},
        {40, '\n', 31, true},
        {40, '\n', 33, true},
        {40, '9', 0, false}}},
  };
  Lay(kMixed);
  for (const Case& c : cases) {
    MovAbs(1, c.column);
    for (size_t i = 0; i < c.down.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "column " << c.column << " line " << i + 2);
      EXPECT_EQ(MovDown(1), 1);
      const Stop& s = c.down[i];
      EXPECT_EQ(Cursor(), std::make_pair(static_cast<int>(i) + 2, s.column));
      EXPECT_EQ(BufReadChar(), s.under);
      EXPECT_EQ(BufQVirtualSpace(), s.virtualSpace);
      EXPECT_EQ(PastEoln(), s.pastEoln);
    }
    // Back up again: the same stops.
    for (size_t i = c.down.size() - 1; i-- > 0;) {
      EXPECT_EQ(MovUp(1), 1);
      EXPECT_EQ(Cursor(), std::make_pair(static_cast<int>(i) + 2, c.down[i].column));
      EXPECT_EQ(BufReadChar(), c.down[i].under);
    }
  }
}

TEST_F(MovementTest, CharacterAndColumnMovesStepOverWholeCharacters) {
  Lay(kMixed);
  struct Case {
    int line, column;
    int (*move)(int);
    int count;
    int result;
    int wantLine, wantColumn;
  };
  const Case cases[] = {
      {4, 1, MovNextChar, 3, 1, 4, 4},  // onto the CR LF pair, the line end
      {4, 4, MovNextChar, 1, 1, 5, 1},  // across the pair as one
      {5, 1, MovPrevChar, 1, 1, 4, 4},  // behind the last character of the line above
      {5, 1, MovRight, 2, 1, 5, 3},     // over the two bytes of the accented letter
      {5, 3, MovLeft, 1, 1, 5, 2},
      {6, 1, MovNextChar, 1, 1, 6, 3},  // a wide character is two columns
      {6, 5, MovPrevChar, 2, 1, 6, 1},
      {6, 2, MovRight, 1, 1, 6, 3},     // from inside a wide character, past it
      {7, 1, MovNextChar, 3, 1, 7, 4},  // one invalid byte at a time
      {3, 1, MovNextChar, 1, 1, 3, 9},  // a tab goes to its tab stop
      {3, 9, MovPrevChar, 1, 1, 3, 1},
      {2, 5, MovLeft, 100, 1, 2, 1},
      {2, 1, MovLeft, 1, 0, 2, 1},
      {1, 1, MovPrevChar, 1, 0, 1, 1},
      {2, 9, MovPrevChar, 1, 1, 2, 6},  // in virtual space: back to the line end
      {2, 9, MovNextChar, 1, 1, 3, 1},  // beyond the line end, onto the next line
      {8, 1, MovNextChar, 1000, 1, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.line << "," << c.column << " by " << c.count);
    MovAbs(c.line, c.column);
    ASSERT_EQ(Cursor(), std::make_pair(c.line, c.column));
    EXPECT_EQ(c.move(c.count), c.result);
    EXPECT_EQ(Cursor(), std::make_pair(c.wantLine, c.wantColumn));
  }
  MovAbs(4, 1);
  EXPECT_EQ(MovEOL(), 1);
  EXPECT_EQ(Cursor(), std::make_pair(4, 4));
  EXPECT_EQ(MovHome(), 1);
  EXPECT_EQ(MovAbs(0, 0), 0);
  EXPECT_EQ(MovToOffset(-5), 1);
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  EXPECT_EQ(MovToOffset(47 + 6 + 3 + 5 + 3), 1);  // the 'l' after the accented letter
  EXPECT_EQ(Cursor(), std::make_pair(5, 3));
  // An offset inside a character goes to the character's start.
  EXPECT_EQ(MovToOffset(47 + 6 + 3 + 5 + 2), 1);  // the second byte of the accented letter
  EXPECT_EQ(Cursor(), std::make_pair(5, 2));
  EXPECT_EQ(Take(BufReadStr(2)), "\xC3\xA9");
  EXPECT_EQ(MovToOffset(47 + 6 + 3 + 4), 1);  // the LF of the CR LF pair
  EXPECT_EQ(Cursor(), std::make_pair(4, 4));
  EXPECT_EQ(BufReadChar(), '\n');
  EXPECT_EQ(MovToLine(0), 1);
  EXPECT_EQ(BufQCurrentLine(), 1);
}

TEST_F(MovementTest, EdgesVirtualLinesAndUndo) {
  Lay("one\ntwo\nthree");
  BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_VIRTUAL_LINES));
  MovAbs(3, 2);
  EXPECT_EQ(MovDown(1), 0);  // the last line, no virtual lines
  BufSetSysFlags(BufQSysFlags() | BUFFER_VIRTUAL_LINES);
  BufSetMaxVirtualLines(3);
  EXPECT_EQ(MovDown(10), 1);
  EXPECT_EQ(Cursor(), std::make_pair(6, 2));
  EXPECT_TRUE(PastEoln());
  EXPECT_EQ(MovUp(4), 1);
  EXPECT_EQ(Cursor(), std::make_pair(2, 2));
  EXPECT_EQ(MovEOF(), 1);
  EXPECT_EQ(Cursor(), std::make_pair(3, 2));
  EXPECT_EQ(MovTopBuf(), 1);
  EXPECT_EQ(Cursor(), std::make_pair(1, 2));
  // Each command's moves are one step.
  Command([] { MovDown(2), MovRight(3); });
  Command([] { MovUp(1); });
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Cursor(), std::make_pair(3, 5));
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Cursor(), std::make_pair(1, 2));
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Cursor(), std::make_pair(3, 5));
  // The lowest int as a count moves as far as the text goes (it has no negation; the two character
  // moves handing it to each other never ended).
  EXPECT_EQ(MovNextChar(INT_MIN), 1);
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  EXPECT_EQ(MovPrevChar(INT_MIN), 1);
  EXPECT_EQ(Cursor(), std::make_pair(3, 6));
  EXPECT_EQ(MovUp(INT_MIN), 1);
  EXPECT_EQ(MovLeft(INT_MIN), 1);
  // A precious buffer does not move.
  CurState().sysFlags |= BUFFER_PRECIOUS;
  EXPECT_EQ(MovUp(1), 0);
  CurState().sysFlags &= ~static_cast<uint32_t>(BUFFER_PRECIOUS);
}

MoveView g_view;
int g_keptRow = -1;

TEST_F(MovementTest, PageAndWindowMovesTakeTheWindowFromTheSeam) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  Lay(text);
  // Without a window the page is 24 rows: 22 lines.
  EXPECT_EQ(MovPageDown(), 1);
  EXPECT_EQ(BufQCurrentLine(), 23);
  g_marksSeams.moveView = [](MoveView* v) {
    *v = g_view;
    return true;
  };
  g_marksSeams.keepRow = [](int row) { g_keptRow = row; };
  g_view = {25, 6, 0};
  EXPECT_EQ(MovPageDown(), 1);
  EXPECT_EQ(BufQCurrentLine(), 46);
  EXPECT_EQ(g_keptRow, 6);
  EXPECT_EQ(MovPageUp(), 1);
  EXPECT_EQ(BufQCurrentLine(), 23);
  EXPECT_EQ(MovTopWin(), 1);
  EXPECT_EQ(BufQCurrentLine(), 17);
  EXPECT_EQ(MovEndWin(), 1);
  EXPECT_EQ(BufQCurrentLine(), 17 + 25 - 6 - 2);
  g_view = {2, 0, 0};  // a tiny window still pages by two lines
  EXPECT_EQ(MovPageDown(), 1);
  EXPECT_EQ(BufQCurrentLine(), 36);
  // The hex view: rows of 16 bytes, two columns a byte.
  g_view = {10, 0, BUFFER_HEX_BIN};
  MovToOffset(0);
  EXPECT_EQ(MovDown(2), 1);
  EXPECT_EQ(BufQCurrentLine(), 5);  // offset 32: "line 5"
  EXPECT_EQ(MovRight(1), 1);        // the second digit of the same byte
  EXPECT_TRUE(BufQSysFlags() & BUFFER_HEX_LO);
  EXPECT_EQ(MovRight(31), 1);    // held within the row
  EXPECT_EQ(MovNextChar(3), 1);  // runs into the next row
  EXPECT_FALSE(BufQSysFlags() & BUFFER_HEX_LO);
  EXPECT_EQ(MovHome(), 1);  // the row's first column: offset 48
  EXPECT_EQ(Cursor(), std::make_pair(7, 7));
  EXPECT_EQ(MovPageDown(), 1);  // R - 1 rows: offset 192
  EXPECT_EQ(Cursor(), std::make_pair(26, 2));
  EXPECT_EQ(MovEOF(), 1);  // the last row, the column kept: offset 1680 of 1692
  EXPECT_EQ(Cursor(), std::make_pair(199, 7));
  EXPECT_FALSE(PastEoln());
  EXPECT_EQ(MovEOL(), 1);  // the row's last column lies past the end: the end
  EXPECT_EQ(Cursor(), std::make_pair(201, 1));
  EXPECT_TRUE(PastEoln());
}

TEST_F(MovementTest, TheCompactViewMovesFromShownLineToShownLine) {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + "\n";
  Lay(text);
  // Lines 1, 2, 5, 9 and 10 are shown.
  for (int line : {1, 2, 5, 9, 10}) {
    const int start = 7 * (line - 1);
    AttrSetRange(CurState().firstBlock, start, line == 10 ? 8 : 7, kAttrVisibility, 1);
  }
  g_marksSeams.moveView = [](MoveView* v) {
    *v = g_view;
    return true;
  };
  g_view = {5, 0, BUFFER_COMPACT};
  MovAbs(1, 3);
  for (int want : {2, 5, 9, 10}) {
    EXPECT_EQ(MovDown(1), 1);
    EXPECT_EQ(Cursor(), std::make_pair(want, 3));
  }
  for (int want : {9, 5, 2}) {
    EXPECT_EQ(MovUp(1), 1);
    EXPECT_EQ(Cursor(), std::make_pair(want, 3));
  }
  EXPECT_EQ(MovUp(5), 1);
  EXPECT_EQ(BufQCurrentLine(), 1);
  // A page of three rows: line 2, then the hidden run and line 5 as two.
  EXPECT_EQ(MovPageDown(), 1);
  EXPECT_EQ(BufQCurrentLine(), 5);
  // A line that is hidden is not a place to stand: the next shown line is.
  EXPECT_EQ(MovToLine(7), 1);
  EXPECT_EQ(BufQCurrentLine(), 9);
}

TEST_F(MovementTest, MovesOnATextOfThousandsOfBlocks) {
  std::string text;
  const int lines = 1'500'000;
  text.reserve(static_cast<size_t>(lines) * 14);
  for (int i = 1; i <= lines; ++i) text += "row " + std::to_string(10000000 + i) + "\n";
  Lay(text);
  int blocks = 0;
  for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next) ++blocks;
  ASSERT_GT(blocks, 2000);
  MovAbs(1, 6);
  EXPECT_EQ(MovEOF(), 1);
  EXPECT_EQ(Cursor(), std::make_pair(lines + 1, 6));  // the empty line after the last line end
  EXPECT_EQ(BufQVirtualSpace(), 5);
  for (int line : {lines / 2, 17, lines / 2 + 12345, lines}) {
    EXPECT_EQ(MovToLine(line), 1);
    EXPECT_EQ(BufQCurrentCol(), 6);
    MovHome();
    EXPECT_EQ(Take(BufReadStr(12)), "row " + std::to_string(10000000 + line));
    MovAbs(0, 6);
  }
  EXPECT_EQ(MovTopBuf(), 1);
  EXPECT_EQ(BufQCurrentLine(), 1);
}

}  // namespace
}  // namespace vq
