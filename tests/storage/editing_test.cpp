// The editing primitives: block splits and merges, CR-LF pairs, attributes that follow their
// bytes, virtual space, overtype, backspace, auto-indent, the exact notifications of each kind of
// change, and a model-based random test against a std::string.
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "buffer_fixture.h"
#include "storage/text_attributes.h"

namespace vq {
namespace {

using test::BufferFixture;
using Rows = std::vector<std::vector<int>>;

// Helpers that put the current buffer into the state a test needs by writing the fields of
// CurState() directly, so setting up a cursor position or a flag this way leaves no undo record or
// notification of its own.
class EditingTest : public BufferFixture {
 protected:
  // Both modified flags set, so that the changes under test write no flag records.
  void Edited() {
    // TheFirstChangeSetsBothModifiedFlags shows that a change to an unedited buffer adds a
    // kUndoFlags record and a kNoteSysFlags note first. Setting the flags here keeps those out of
    // the records that the tests index.
    CurState().sysFlags |= BUFFER_EDITED;
    Forget();
  }
  // Cursor in virtual space `v` columns past the end of the line that ends at `offset`.
  void Virtual(int offset, int v) {
    // At(offset) must be given the offset of a line end. The column, columnsPastEnd and
    // BUFFER_PAST_EOLN are then changed together. For example, Virtual(10, 9) on "0123456789\nend"
    // moves from column 11 to column 20.
    At(offset);
    BufferState& s = CurState();
    s.column += v;
    s.columnsPastEnd = v;
    s.sysFlags |= BUFFER_PAST_EOLN;
  }
  // Reads the colour attribute of the byte at `offset` by seeking to its position first.
  int ColourAt(int offset) {
    PosSeek(PosFromOffset(offset));
    return _PosQColor();
  }
};

// The 8192 bytes fill one block exactly, as the single 8192 block at 55 shows. A newline every 100
// bytes lets the line number be checked after the split.
TEST_F(EditingTest, InsertIntoAFullBlockSplitsIt) {
  std::string text(8192, 'a');
  for (int i = 0; i < 8192; i += 100) text[i] = '\n';
  Lay(text);
  At(1000);
  BufInsertStr("0123456789");
  // The split goes through the insertion point, and the inserted bytes stay with the first part:
  // 1000 + 10 = 1010, and 8192 - 1000 = 7192.
  EXPECT_EQ(BlockLengths(), (std::vector<int>{1010, 7192}));
  EXPECT_EQ(Text(), text.substr(0, 1000) + "0123456789" + text.substr(1000));
  ExpectChainConsistent();
  EXPECT_EQ(Offset(), 1010);
  EXPECT_EQ(BufQCurrentLine(), 11);

  // At offset 0 of a full block the whole content moves on; at its end a new block follows.
  Lay(text);
  BufInsertStr("xy");
  EXPECT_EQ(BlockLengths(), (std::vector<int>{2, 8192}));
  Lay(text);
  At(8192);
  BufInsertStr("z");
  EXPECT_EQ(BlockLengths(), (std::vector<int>{8192, 1}));
  ExpectChainConsistent();
}

TEST_F(EditingTest, InsertAtTheStartOfABlockAppendsToItsPredecessor) {
  LayBlocks({"abc", "def"});
  At(3);
  EXPECT_EQ(TextPosBlock(CurState().position), Blocks()[1]);
  BufInsertStr("X");
  EXPECT_EQ(BlockLengths(), (std::vector<int>{4, 3}));
  EXPECT_EQ(Text(), "abcXdef");
  // After "abcX" the cursor is in column 5.
  EXPECT_EQ(BufQCurrentCol(), 5);
}

// 20000 bytes are more than two full blocks, so the inserted text runs over several new blocks
// between "head" and "tail". The offset 20004 is 4 + 20000.
TEST_F(EditingTest, LargeInsertionsFillBlocksInOrder) {
  LayBlocks({"head", "tail"});
  At(4);
  const std::string big(20000, 'q');
  BufInsertStr(big.c_str());
  EXPECT_EQ(Text(), "head" + big + "tail");
  ExpectChainConsistent();
  EXPECT_EQ(Offset(), 20004);
}

// Deleting "bbb" empties the middle block. The third block's bytes then move into it, so blocks[2]
// is the one that goes.
TEST_F(EditingTest, DeletingTheMiddleBlockMergesTheNextIntoIt) {
  LayBlocks({"aaa", "bbb", "ccc"});
  const std::vector<BlockId> blocks = Blocks();
  At(3);
  // Edited() is needed so that notes_[0] is the merge note and not a modified-flag note.
  Edited();
  BufDelChar(3);
  EXPECT_EQ(Text(), "aaaccc");
  EXPECT_EQ(Blocks(), (std::vector<BlockId>{blocks[0], blocks[1]}));
  EXPECT_EQ(BlockLengths(), (std::vector<int>{3, 3}));
  ASSERT_FALSE(notes_.empty());
  EXPECT_EQ(notes_[0].key, 0);
  EXPECT_EQ(notes_[0].code, kNoteBlockMerged);
  EXPECT_EQ(notes_[0].a, blocks[2]);
  EXPECT_EQ(notes_[0].b, blocks[1]);
  EXPECT_EQ(notes_[0].bytes, 0);
}

// Removing offsets 1 and 2 leaves "aa" in the first block, and "bb" is then merged into it. The
// cursor at block 1 offset 1 becomes block 0 offset 2 + 1 = 3, which is still the second b.
TEST_F(EditingTest, MergesMoveTheCursorWithTheAbsorbedBlock) {
  LayBlocks({"aaaa", "bb", "cccc"});
  const std::vector<BlockId> blocks = Blocks();
  // Delete "aa" in the first block while the cursor stands on the second b: the second block is
  // absorbed, the walk stops after it.
  At(5);
  TextDeleteRange(PosFromOffset(1), PosFromOffset(3), nullptr);
  EXPECT_EQ(Text(), "aabbcccc");
  EXPECT_EQ(Blocks(), (std::vector<BlockId>{blocks[0], blocks[2]}));
  EXPECT_EQ(CurState().position, MakeTextPos(blocks[0], 3));
  EXPECT_EQ(BufReadChar(), 'b');
}

TEST_F(EditingTest, ARangeEndingBeforeItsStartDeletesNothing) {
  LayBlocks({"abc", "def", "ghi"});
  // A reversed range removes nothing and returns 0 bytes.
  EXPECT_EQ(TextDeleteRange(PosFromOffset(7), PosFromOffset(1), nullptr), 0);
  EXPECT_EQ(Text(), "abcdefghi");
}

TEST_F(EditingTest, CrLfPairsAreNeverSplit) {
  LayBlocks({"ab\r", "\ncd"});
  At(4);  // on the c
  Edited();
  BufBackspace(1);
  EXPECT_EQ(Text(), "abcd");
  EXPECT_EQ(BufQCurrentLine(), 1);
  EXPECT_EQ(BufQCurrentCol(), 3);

  LayBlocks({"ab\r", "\ncd"});
  int lineEnds = 0;
  // Two bytes from offset 1 would end between the CR and the LF, so the LF goes as well. The call
  // returns 3 bytes and counts one line end.
  EXPECT_EQ(TextDeleteCount(PosFromOffset(1), 2, true, false, &lineEnds), 3);
  EXPECT_EQ(Text(), "acd");
  EXPECT_EQ(lineEnds, 1);

  Lay("x\r\ny");
  At(1);
  // With the cursor on the CR, the pair reads as a single '\n'.
  EXPECT_EQ(BufReadChar(), '\n');
  BufDelChar(1);  // at the line end: joins the lines
  EXPECT_EQ(Text(), "xy");
}

// A new byte takes the colour of the byte after it. Worked through below: c and d start at offsets
// 2 and 3 and move to 4 and 5 after "XY". After "Ya" is deleted, "XbcZdef" has colour 7 on c, Z
// and d at offsets 2 to 4.
TEST_F(EditingTest, AttributesFollowTheirBytes) {
  Lay("abcdef");
  const BlockId block = Blocks()[0];
  AttrSetRange(block, 2, 2, kAttrColour, 7);  // c, d
  At(0);
  BufInsertStr("XY");  // before the coloured bytes: inherits the a's colour (0)
  EXPECT_EQ(ColourAt(0), 0);
  EXPECT_EQ(ColourAt(4), 7);
  EXPECT_EQ(ColourAt(5), 7);
  EXPECT_EQ(ColourAt(6), 0);
  At(5);  // between c and d: the inserted byte takes d's colour
  BufInsertStr("Z");
  EXPECT_EQ(Text(), "XYabcZdef");
  EXPECT_EQ(ColourAt(5), 7);
  At(1);
  BufDelChar(2);  // "Ya" goes
  EXPECT_EQ(Text(), "XbcZdef");
  EXPECT_EQ(ColourAt(1), 0);
  EXPECT_EQ(ColourAt(2), 7);
  EXPECT_EQ(ColourAt(4), 7);
  EXPECT_EQ(ColourAt(5), 0);

  // Through a split and a merge.
  std::string full(8192, 'f');
  // Here the colour runs over offsets 5000 to 5009 of a full block. Inserting 3 bytes at 4000
  // splits the block and moves the run to 5003 to 5012. Deleting them moves it back to 5000 to
  // 5009 in one block.
  Lay(full);
  AttrSetRange(Blocks()[0], 5000, 10, kAttrColour, 3);
  At(4000);
  BufInsertStr("123");
  ASSERT_EQ(Blocks().size(), 2u);
  EXPECT_EQ(ColourAt(5003), 3);
  EXPECT_EQ(ColourAt(5012), 3);
  EXPECT_EQ(ColourAt(5013), 0);
  At(4000);
  BufDelChar(3);  // the blocks fit together again
  EXPECT_EQ(Blocks().size(), 1u);
  EXPECT_EQ(ColourAt(4999), 0);
  EXPECT_EQ(ColourAt(5000), 3);
  EXPECT_EQ(ColourAt(5009), 3);
  EXPECT_EQ(ColourAt(5010), 0);
}

// With stops "9 17", the line end of "0123456789" is column 11. Using tabs, a TAB reaches 17 and
// three spaces reach 20. Without tabs, nine spaces do it. A typed TAB at 20 goes to the next stop,
// 25, so the fill ends with the tab to 17.
TEST_F(EditingTest, TypingInVirtualSpaceFillsWithTabsAndSpaces) {
  struct Case {
    bool useTabs;
    int character;
    std::string text;
    int column;
  } cases[] = {
      {true, 'x', "0123456789\t   x\nend", 21},
      {false, 'x', "0123456789         x\nend", 21},
      {true, '\t', "0123456789\t\t\nend", 25},  // no spaces after the last whole tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lay("0123456789\nend");
    BufSetTabStr("9 17");
    BufSetTabUsage(c.useTabs ? 1 : 0);
    Virtual(10, 9);  // column 20
    ASSERT_EQ(BufQCurrentCol(), 20);
    BufInsertChar(c.character);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(BufQCurrentCol(), c.column);
    EXPECT_EQ(BufQVirtualSpace(), 0);
    EXPECT_EQ(BufQSysFlags() & BUFFER_PAST_EOLN, 0u);
  }
}

TEST_F(EditingTest, TypingBelowTheEndFillsLinesFirst) {
  Lay("ab");
  At(2);
  BufferState& s = CurState();
  s.linesPastEnd = 2;
  s.line = 3;
  s.column = 3;
  s.columnsPastEnd = 2;
  BufInsertChar('x');
  EXPECT_EQ(Text(), "ab\n\n  x");
  EXPECT_EQ(BufQCurrentLine(), 3);
  EXPECT_EQ(BufQCurrentCol(), 4);
  // The line end of an EOL fills the lines only.
  Lay("ab");
  At(2);
  s.linesPastEnd = 1;
  s.line = 2;
  s.column = 4;
  s.columnsPastEnd = 3;
  BufInsertEOL();
  EXPECT_EQ(Text(), "ab\n\n");
  EXPECT_EQ(BufQCurrentLine(), 3);
}

TEST_F(EditingTest, LimitsOnVirtualLinesPullTheCursorUp) {
  Lay("one\nlast");
  At(9);
  BufferState& s = CurState();
  s.linesPastEnd = 3;
  s.line = 5;
  s.column = 3;
  s.columnsPastEnd = 2;
  BufSetMaxVirtualLines(1);
  EXPECT_EQ(BufQCurrentLine(), 3);
  EXPECT_EQ(BufQPastEOF(), 1);
  // Once virtual lines are turned off, the cursor moves onto the last real line and keeps its
  // column. Column 3 of "last" is offset 4 + 2 = 6.
  BufSetSysFlags(BufQSysFlags() & ~static_cast<uint32_t>(BUFFER_VIRTUAL_LINES));
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 3);
  EXPECT_EQ(Offset(), 6);  // on the s
  EXPECT_EQ(BufQPastEOF(), 0);
}

TEST_F(EditingTest, TabsExpandToSpacesWithoutUseTabs) {
  Lay("ab");
  BufSetTabUsage(0);
  At(2);  // column 3
  Forget();
  // From column 3 the tab reaches column 5 as two spaces. The buffer was not yet edited, so a
  // flags record follows the insertion.
  BufInsertChar('\t');
  EXPECT_EQ(Text(), "ab  ");
  EXPECT_EQ(BufQCurrentCol(), 5);
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoInsert, kUndoCursor, kUndoFlags}));
  // The tab-expansion stops take precedence.
  BufSetTabExpStr("7");
  BufInsertChar('\t');
  EXPECT_EQ(Text(), "ab    ");
  EXPECT_EQ(BufQCurrentCol(), 7);
  EXPECT_EQ(EventNumbers().back(), EVENT_CHAR_INSERTED);
}

TEST_F(EditingTest, Overtype) {
  Lay("abc\r\ndef");
  BufSetInsertMode(0);
  At(1);
  // In overtype the X replaces the b, and the cursor moves past it to column 3.
  BufInsertChar('X');
  EXPECT_EQ(Text(), "aXc\r\ndef");
  EXPECT_EQ(BufQCurrentCol(), 3);
  At(3);  // on the CR: inserted, not overwritten
  BufInsertChar('Y');
  EXPECT_EQ(Text(), "aXcY\r\ndef");
  At(0);  // a TAB is inserted and the following character deleted
  BufInsertChar('\t');
  EXPECT_EQ(Text(), "\tXcY\r\ndef");
  // A line end in overtype changes nothing and goes to column 1 of the next line.
  At(2);
  Forget();
  BufInsertEOL();
  EXPECT_EQ(Text(), "\tXcY\r\ndef");
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 1);
  EXPECT_TRUE(TextNotes().empty());
}

TEST_F(EditingTest, BackspaceInInsertMode) {
  Lay("abc");
  EXPECT_EQ(BufBackspace(1), 0);  // line 1, column 1
  EXPECT_EQ(Text(), "abc");
  EXPECT_TRUE(notes_.empty());

  At(3);
  // The buffer is not yet modified, so the backspace writes a flags record, a cursor record and a
  // delete record.
  BufBackspace(1);  // not yet modified: the ordinary path
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoFlags, kUndoCursor, kUndoDelete}));
  Forget();
  // The fast path writes one kUndoBackspace record, and its second element holds the removed byte.
  BufBackspace(1);  // the fast path
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoBackspace}));
  EXPECT_EQ(undo_[0][1], 'b');
  EXPECT_EQ(Text(), "a");
  EXPECT_EQ(BufQCurrentCol(), 2);

  Lay("one\ntwo");
  At(6);
  Edited();
  BufBackspace(4);
  EXPECT_EQ(Text(), "ono");
  EXPECT_EQ(BufQCurrentLine(), 1);
  EXPECT_EQ(BufQCurrentCol(), 3);
}

TEST_F(EditingTest, BackspaceInVirtualSpaceMovesByTabStops) {
  Lay("abc\nx");
  // The line end of "abc" is column 4, so 8 more columns gives column 12. Each backspace goes back
  // to the previous stop (9, then 5), and then to the line end at column 4. Only after that does a
  // backspace delete the c.
  Virtual(3, 8);  // column 12
  struct Step {
    int column, virtualSpace;
  } steps[] = {{9, 5}, {5, 1}, {4, 0}};
  for (const Step& step : steps) {
    BufBackspace(1);
    EXPECT_EQ(BufQCurrentCol(), step.column);
    EXPECT_EQ(BufQVirtualSpace(), step.virtualSpace);
  }
  EXPECT_EQ(Text(), "abc\nx");
  BufBackspace(1);
  EXPECT_EQ(Text(), "ab\nx");

  // Below the end of text: up one line per count.
  Lay("ab");
  At(2);
  BufferState& s = CurState();
  s.linesPastEnd = 2;
  s.line = 3;
  s.column = 1;
  BufBackspace(1);
  EXPECT_EQ(BufQCurrentLine(), 2);
  BufBackspace(1);
  EXPECT_EQ(BufQCurrentLine(), 1);
  EXPECT_EQ(BufQCurrentCol(), 3);
  EXPECT_EQ(Text(), "ab");
}

TEST_F(EditingTest, BackspaceInOvertypeBlanksInsteadOfDeleting) {
  Lay("a b\nc");
  BufSetInsertMode(0);
  At(3);
  // Backspacing over the b replaces it with a space and keeps the length of the line.
  BufBackspace(1);
  EXPECT_EQ(Text(), "a  \nc");
  EXPECT_EQ(BufQCurrentCol(), 3);
  BufBackspace(1);  // over a space: only moves
  EXPECT_EQ(BufQCurrentCol(), 2);
  BufBackspace(1);
  EXPECT_EQ(Text(), "   \nc");
  EXPECT_EQ(BufQCurrentCol(), 1);
  At(4);  // line 2 column 1: to the end of line 1
  BufBackspace(1);
  EXPECT_EQ(BufQCurrentLine(), 1);
  EXPECT_EQ(BufQCurrentCol(), 4);
  EXPECT_EQ(Text(), "   \nc");
}

TEST_F(EditingTest, DeleteCharLineAndLineTail) {
  Lay("hello\nworld\nagain");
  At(2);
  // The count stops after the line end: only "llo\n" is deleted.
  BufDelChar(100);  // to and including the line end only
  EXPECT_EQ(Text(), "heworld\nagain");
  BufDelToEOL();
  EXPECT_EQ(Text(), "he\nagain");
  EXPECT_EQ(BufDelToEOL(), 0);
  At(4);  // line 2 column 2
  BufDelLine(1);
  EXPECT_EQ(Text(), "he\n");
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 2);  // virtual space
  EXPECT_EQ(BufQVirtualSpace(), 1);
  // The call returns 0, yet the virtual space is filled with a real space.
  EXPECT_EQ(BufDelChar(1), 0);
  EXPECT_EQ(Text(), "he\n ");
}

TEST_F(EditingTest, ReadOnlyBuffersAreOfferedToTheHandlersFirst) {
  Lay("abc");
  BufSetReadOnly(1);
  Forget();
  // Each of the three calls returns -1, and each one beeps.
  EXPECT_EQ(BufInsertStr("x"), -1);
  EXPECT_EQ(BufDelChar(1), -1);
  EXPECT_EQ(BufBackspace(1), -1);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(log_.beeps, 3);  // bufEditReadOnly beeps
  // The handler makes the buffer writable again and returns 0. After that the same insertion goes
  // through.
  handlers_.emplace(EVENT_EDIT_READ_ONLY, [](uint32_t, intptr_t) -> intptr_t {
    BufSetReadOnly(0);
    return 0;
  });
  EXPECT_EQ(BufInsertStr("x"), 0);
  EXPECT_EQ(Text(), "xabc");
}

// Each case lays `text` and presses Enter at its end. Two of them show how the fill is worked out.
// Six spaces under TAB mode give a tab to column 5 and then two spaces to column 7. DUPLICATE
// copies " \t " byte for byte: the space reaches column 2, the tab reaches 5 and the last space
// reaches 6.
TEST_F(EditingTest, AutoIndentModes) {
  struct Case {
    int mode;
    bool useTabs;
    std::string text;    // before the line end, cursor at the end
    std::string result;  // after
    int column;
    int virtualSpace;
  } cases[] = {
      {AUTO_INDENT_VIRTUAL, true, "    abc", "    abc\n", 5, 4},
      {AUTO_INDENT_SPACE, true, "    abc", "    abc\n    ", 5, 0},
      {AUTO_INDENT_TAB, true, "    abc", "    abc\n\t", 5, 0},
      {AUTO_INDENT_TAB, true, "      abc", "      abc\n\t  ", 7, 0},
      {AUTO_INDENT_TABMODE, false, "    abc", "    abc\n    ", 5, 0},
      {AUTO_INDENT_TABMODE, true, "    abc", "    abc\n\t", 5, 0},
      {AUTO_INDENT_DUPLICATE, true, " \t abc", " \t abc\n \t ", 6, 0},
      {AUTO_INDENT_SPACE, true, "abc", "abc\n", 1, 0},
      {AUTO_INDENT_SPACE | AUTO_INDENT_SEEK, true, "  abc\n", "  abc\n\n  ", 3, 0},
      {AUTO_INDENT_SPACE, true, "  abc\n", "  abc\n\n", 1, 0},
  };
  // With SEEK, an empty line takes its indent from the "  abc" line above it. Without SEEK, the
  // empty current line gives no indent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " mode " + std::to_string(c.mode));
    Lay(c.text);
    BufSetAutoIndent(1);
    BufSetTabUsage(c.useTabs ? 1 : 0);
    BufSetAutoIndentMode(c.mode);
    At(static_cast<int>(c.text.size()));
    BufInsertEOL();
    EXPECT_EQ(Text(), c.result);
    EXPECT_EQ(BufQCurrentCol(), c.column);
    EXPECT_EQ(BufQVirtualSpace(), c.virtualSpace);
  }
  // Text after the cursor: the copied white space goes in front of it.
  Lay("  abcdef");
  BufSetAutoIndent(1);
  BufSetAutoIndentMode(AUTO_INDENT_VIRTUAL);
  // VIRTUAL mode would normally add no bytes, but "def" follows the cursor, so two real spaces are
  // put in front of it.
  At(5);
  BufInsertEOL();
  EXPECT_EQ(Text(), "  abc\n  def");
  EXPECT_EQ(BufQCurrentCol(), 3);
}

// The notifications and undo records of each kind of change, on "ab\ncd" with both modified
// flags set.
TEST_F(EditingTest, NotificationsOfEachChange) {
  // `change` is a plain function pointer, which the captureless lambdas convert to. Every case
  // starts from "ab\ncd", with Edited() called so that flag records do not appear.
  struct Case {
    const char* what;
    int offset;
    void (*change)();
    std::string text;
    Rows lines;      // code, a, b
    Rows textNotes;  // line, column, bytes, line ends
    std::vector<int> undo;
  } cases[] = {
      {"char", 1, [] { BufInsertChar('x'); }, "axb\ncd", {{256, 1, 1}}, {{1, 2, 1, 0}}, {18}},
      {"string with a line end",
       1,
       [] { BufInsertStr("x\ny"); },
       "ax\nyb\ncd",
       {{512, 2, 1}, {256, 1, 1}},
       {{1, 2, 3, 1}},
       {3, 1}},
      {"line at column 1",
       3,
       [] { BufInsertStr("x\n"); },
       "ab\nx\ncd",
       {{512, 2, 1}},
       {{2, 1, 2, 1}},
       {3, 1}},
      {"eol at a line end",
       2,
       [] { BufInsertEOL(); },
       "ab\n\ncd",
       {{512, 2, 1}},
       {{1, 3, 1, 1}},
       {3, 1}},
      {"eol inside a line",
       1,
       [] { BufInsertEOL(); },
       "a\nb\ncd",
       {{512, 2, 1}, {256, 1, 1}},
       {{1, 2, 1, 1}},
       {3, 1}},
      {"delete a char", 0, [] { BufDelChar(1); }, "b\ncd", {{256, 1, 1}}, {{1, 1, -1, 0}}, {2}},
      {"delete to the next line",
       1,
       [] { BufDelChar(5); },
       "acd",
       {{256, 1, 1}, {1024, 2, 1}},
       {{1, 2, -2, 1}},
       {2}},
      {"delete a line", 1, [] { BufDelLine(1); }, "cd", {{1024, 1, 1}}, {{1, 1, -3, 1}}, {1, 2, 1}},
      {"delete to the line end",
       1,
       [] { BufDelToEOL(); },
       "a\ncd",
       {{256, 1, 1}},
       {{1, 2, -1, 0}},
       {2}},
      {"backspace over a line end",
       3,
       [] { BufBackspace(1); },
       "abcd",
       {{256, 1, 1}, {1024, 2, 1}},
       {{1, 3, -1, 1}},
       {1, 2}},
      {"backspace fast path",
       2,
       [] { BufBackspace(1); },
       "a\ncd",
       {{256, 1, 1}},
       {{1, 2, -1, 0}},
       {19}},
      {"replace",
       0,
       [] { BufReplace(2, 1, "x\ny\nz", 5); },
       "x\ny\nz\ncd",
       {{512, 1, 2}},
       {{1, 1, 5, 2}, {3, 2, -2, 0}},
       {25}},
      {"clear", 1, [] { BufClear(); }, "", {{2048, 0, 0}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lay("ab\ncd");
    At(c.offset);
    Edited();
    c.change();
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(LineNotes(), c.lines);
    EXPECT_EQ(TextNotes(), c.textNotes);
    EXPECT_EQ(UndoKinds(), c.undo);
  }
}

TEST_F(EditingTest, TheFirstChangeSetsBothModifiedFlags) {
  Lay("ab");
  // Both modified flags are cleared here, so the insertion has to set them again.
  CurState().sysFlags &= ~static_cast<uint32_t>(BUFFER_EDITED);
  BufInsertChar('x');
  EXPECT_EQ(BufQSysFlags() & BUFFER_EDITED, static_cast<uint32_t>(BUFFER_EDITED));
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoChar, kUndoFlags}));
  // The first of the three notes is the flag change, so it comes before any note about the text.
  ASSERT_EQ(notes_.size(), 3u);
  EXPECT_EQ(notes_[0].code, kNoteSysFlags);
  EXPECT_EQ(notes_[0].a, BUFFER_EDITED);
  Forget();
  BufInsertChar('y');
  EXPECT_EQ(UndoKinds(), (std::vector<int>{kUndoChar}));
}

TEST_F(EditingTest, TransferCopiesRegionsOfAnotherBuffer) {
  HBUFFER source = BufCreate("src", nullptr, 0);
  BufSwitchBuffer(source);
  BufInsertStr("line one\nline two\nline three\n");
  BufSwitchBuffer(buffer_);
  Lay("<>");
  At(1);
  EXPECT_EQ(BufTransfer(source, 2, 6, 3, 4), 0);
  EXPECT_EQ(Text(), "<two\nline>");
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 5);
  Lay("");
  EXPECT_EQ(BufTransferBytes(source, 5, 3), 0);
  EXPECT_EQ(Text(), "one");
  // A zero count succeeds and inserts nothing, while a copy from the model buffer fails with -1.
  EXPECT_EQ(BufTransferBytes(source, 0, 0), 0);
  EXPECT_EQ(BufTransfer(BufQModelBuffer(), 1, 1, 1, 1), -1);
  // Into itself.
  Lay("abc");
  At(3);
  // INT_MAX is limited to the source's 3 bytes. The copy does not take in the bytes it inserts, so
  // "abc" appears only once more.
  EXPECT_EQ(BufTransferBytes(buffer_, 0, INT_MAX), 0);
  EXPECT_EQ(Text(), "abcabc");
}

TEST_F(EditingTest, TransferPinsSourceBlocksWhileCopyingLargeText) {
  HBUFFER source = BufCreate("src", nullptr, 0);
  BufSwitchBuffer(source);
  std::string big;
  // The letters cycle with period 23, which does not divide the block size, so misplaced blocks
  // would show up in the comparison.
  for (int i = 0; i < 60000; ++i) big += static_cast<char>('a' + i % 23);
  BufInsertStr(big.c_str());
  BufSwitchBuffer(buffer_);
  // With only 8 frames, the source's blocks have to be evicted and read back while the copy runs.
  SysSwapBlocks(8);  // few frames: the copy evicts blocks as it goes
  Lay("[]");
  At(1);
  EXPECT_EQ(BufTransferBytes(source, 0, INT_MAX), 0);
  EXPECT_EQ(Text(), "[" + big + "]");
  ExpectChainConsistent();
}

TEST_F(EditingTest, InsertFileReadsThroughTheStore) {
  const std::string path = files_.file("in.txt");
  std::string content;
  for (int i = 0; i < 2000; ++i) content += "row " + std::to_string(i) + "\n";
  test::WriteFile(path, content);
  Lay("AB");
  At(1);
  EXPECT_EQ(BufInsertFile(path.c_str()), 0);
  EXPECT_EQ(Text(), "A" + content + "B");
  EXPECT_EQ(BufQCurrentLine(), 2001);
  EXPECT_EQ(EventNumbers().back(), EVENT_FILE_READ);
  // A file that is not there says so, and inserts nothing.
  reporter_.clear();
  // A missing file returns -1, reports ERR_OPEN_FILE and leaves the text as it was.
  EXPECT_EQ(BufInsertFile(files_.file("missing").c_str()), -1);
  EXPECT_EQ(reporter_.codes(), std::vector<uint16_t>{ERR_OPEN_FILE});
  EXPECT_EQ(Text(), "A" + content + "B");
}

// Runs the random test once for each frame count given in the instantiation.
class RandomEditingTest : public EditingTest, public testing::WithParamInterface<int> {};

// With the default frames, and with the fewest frames the store allows, so that nearly every
// change evicts a block it has just touched.
TEST_P(RandomEditingTest, EditsMatchAString) {
  SysSwapBlocks(GetParam());
  std::mt19937 rng(12345 + GetParam());
  // Until the text reaches minSize, every step inserts. With 7 frames this grows the text to many
  // more blocks than there are frames.
  const int minSize = GetParam() < 36 ? 120000 : 1000;  // few frames: far more blocks than frames
  std::string model;
  Lay("");
  // '\n' appears twice so line ends are more frequent. `sizeof alphabet - 1` leaves out the
  // terminating NUL, which gives 14 choices.
  const char alphabet[] = "abcdefghij \t\n\n";
  auto randomText = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
    return s;
  };
  for (int step = 0; step < 4000; ++step) {
    const int size = static_cast<int>(model.size());
    // The cursor offset is taken from 0 through size inclusive, so the end of the text is also a
    // position.
    const int at = size == 0 ? 0 : static_cast<int>(rng() % (size + 1));
    At(at);
    const int op = static_cast<int>(rng() % 10);
    int expected = at;
    if (op < 5 || size < minSize) {
      // Op 0 inserts up to 9000 bytes, which can fill whole blocks. The other insert ops add at
      // most 40 bytes.
      const int n = op == 0 ? 1 + static_cast<int>(rng() % 9000) : 1 + static_cast<int>(rng() % 40);
      const std::string text = randomText(n);
      BufInsertStrN(text.data(), n);
      model.insert(static_cast<size_t>(at), text);
      expected = at + n;
    } else if (op < 8) {
      const int n = 1 + static_cast<int>(rng() % (op == 5 ? 12000 : 30));
      // A raw deletion of n bytes from the cursor, which `erase` mirrors and limits to the end.
      // The alphabet has no CR, so no pair can be split.
      BufReplace(n, 1, "", 0);
      model.erase(static_cast<size_t>(at), static_cast<size_t>(n));
    } else {
      const int n = 1 + static_cast<int>(rng() % 20);
      BufBackspace(n);
      // A backspace stops at offset 0, so it removes at most `at` bytes.
      const int k = std::min(n, at);
      model.erase(static_cast<size_t>(at - k), static_cast<size_t>(k));
      expected = at - k;
    }
    // The full text comparison and the chain check run only on every 50th step or while the model
    // is short. The offset and the line are checked on every step.
    if (step % 50 == 0 || model.size() < 200) {
      ASSERT_EQ(Text(), model) << "step " << step;
      ExpectChainConsistent();
    }
    ASSERT_EQ(Offset(), expected) << "step " << step;
    // The expected line is 1 plus the number of newlines before the cursor.
    const int line =
        1 + static_cast<int>(std::count(model.begin(), model.begin() + expected, '\n'));
    ASSERT_EQ(BufQCurrentLine(), line) << "step " << step;
  }
  EXPECT_EQ(Text(), model);
}

// 36 and 7 frames, matching the two minSize choices at 611.
INSTANTIATE_TEST_SUITE_P(Frames, RandomEditingTest, testing::Values(36, 7));

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The same with CR-LF line ends: backspace takes a pair as one character and a raw deletion that
// would end between CR and LF takes the LF as well.
TEST_F(EditingTest, RandomEditsWithCrLfMatchAString) {
  std::mt19937 rng(777);
  std::string model;
  Lay("");
  auto randomText = [&](int n) {
    std::string s;
    while (static_cast<int>(s.size()) < n) {
      const uint32_t r = rng() % 8;
      // 0 gives a CR-LF pair, 1 gives a lone CR, and any other value gives a letter from 'c' to
      // 'h'. Because a pair adds two bytes, a text can be one byte longer than n.
      s += r == 0 ? "\r\n" : r == 1 ? "\r" : std::string(1, static_cast<char>('a' + r));
    }
    return s;
  };
  for (int step = 0; step < 3000; ++step) {
    const int size = static_cast<int>(model.size());
    const int at = size == 0 ? 0 : static_cast<int>(rng() % (size + 1));
    At(at);
    const int op = static_cast<int>(rng() % 3);
    if (op == 0 || size < 500) {
      const std::string text =
          randomText(1 + static_cast<int>(rng() % (step % 7 == 0 ? 9000 : 30)));
      BufInsertStrN(text.data(), static_cast<int>(text.size()));
      model.insert(static_cast<size_t>(at), text);
    } else if (op == 1) {
      const int n = 1 + static_cast<int>(rng() % 40);
      BufReplace(n, 1, "", 0);
      // If the deletion would end between a CR and its LF, the model takes the LF as well, as the
      // buffer does. The test `end > at` leaves out an empty range.
      size_t end = std::min(model.size(), static_cast<size_t>(at + n));
      if (end < model.size() && end > static_cast<size_t>(at) && model[end] == '\n' &&
          model[end - 1] == '\r')
        ++end;
      model.erase(static_cast<size_t>(at), end - static_cast<size_t>(at));
    } else {
      const int n = 1 + static_cast<int>(rng() % 5);
      BufBackspace(n);
      int i = at;
      // Each counted backspace steps back over a CR-LF pair as one character and over anything
      // else as one byte. It stops at offset 0.
      for (int k = 0; k < n && i > 0; ++k) {
        i -= (i >= 2 && model[i - 1] == '\n' && model[i - 2] == '\r') ? 2 : 1;
      }
      model.erase(static_cast<size_t>(i), static_cast<size_t>(at - i));
      ASSERT_EQ(Offset(), i) << "step " << step;
    }
    // The whole text and the block chain are compared every 40 steps.
    if (step % 40 == 0) {
      ASSERT_EQ(Text(), model) << "step " << step;
      ExpectChainConsistent();
    }
  }
  EXPECT_EQ(Text(), model);
}

}  // namespace
}  // namespace vq
