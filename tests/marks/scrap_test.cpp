// Scraps and the clipboard: what a copy puts in a scrap and how each kind of piece pastes, the
// ring, the separator strings, the platform clipboard, and cut, copy, append and paste undone and
// redone with both the text and the scrap coming back.
#include <string>

#include "marks/seams.h"
#include "marks_fixture.h"
#include "platform/clipboard.h"

namespace vq {
namespace {

using test::MarksFixture;
class ScrapTest : public MarksFixture {
 protected:
  ScrapTest() {
    BufSetSysFlags((BufQSysFlags() | BUFFER_UNIX_EOL) &
                   ~static_cast<uint32_t>(BUFFER_VIRTUAL_LINES));
  }

  // A selection made by one command.
  void Select(int type, std::pair<int, int> from, std::pair<int, int> to) {
    Command([&] {
      MovAbs(from.first, from.second);
      MarkBeginSel(type);
      MovAbs(to.first, to.second);
      MarkEndSel();
    });
  }

  // The scrap buffer's whole text.
  std::string ScrapText() {
    HBUFFER here = CurBuffer();
    BufSwitchBuffer(BufQScrapBuffer());
    std::string text = Text();
    BufSwitchBuffer(here);
    return text;
  }

  std::string Clipboard() {
    std::string text;
    return platform::GetClipboardText(&text) ? text : "<none>";
  }
};

TEST_F(ScrapTest, EachKindOfPieceIsCopiedAndPasted) {
  struct Case {
    const char* name;
    std::string text;
    int type;
    std::pair<int, int> from, to, pasteAt;
    std::string scrap;  // the scrap buffer after the copy
    std::string pasted;
    std::pair<int, int> cursor;  // after the paste
  };
  const Case cases[] = {
      // Three characters: the scrap adds a line end that the paste leaves out.
      {"chars",
       "abcdefgh\nsecond\n",
       SELECTION_EXCLUSIVE,
       {1, 3},
       {1, 6},
       {2, 2},
       "cde\n",
       "abcdefgh\nscdeecond\n",
       {2, 5}},
      // Two whole lines pasted from column 7 go above that line; the cursor keeps its column.
      {"lines",
       "one\ntwo\nthree\nfourteen\n",
       SELECTION_LINE,
       {1, 2},
       {2, 1},
       {4, 7},
       "one\ntwo\n",
       "one\ntwo\nthree\none\ntwo\nfourteen\n",
       {6, 7}},
      // A line selection without a line end gets one in the scrap, counted in the piece.
      {"last line",
       "one\nlast",
       SELECTION_LINE,
       {2, 2},
       {2, 2},
       {1, 1},
       "last\n",
       "last\none\nlast",
       {2, 1}},
      // A column block pasted onto short lines pads with virtual space, and adds a line at the
      // end where the buffer takes no virtual lines.
      {"column",
       "abcdef\nghijkl\n",
       SELECTION_COLUMN,
       {1, 2},
       {2, 3},
       {2, 9},
       "bc\nhi\n",
       "abcdef\nghijkl  bc\n        hi\n",
       {4, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay(c.text);
    Select(c.type, c.from, c.to);
    ASSERT_EQ(BufCopyToScrap(), 0);
    EXPECT_EQ(MarkQSelCount(), 0);
    EXPECT_EQ(ScrapText(), c.scrap);
    EXPECT_EQ(ScrapQType(), c.type);
    EXPECT_EQ(BufQScrapHasText(), 1);
    MovAbs(c.pasteAt.first, c.pasteAt.second);
    Command([] { EXPECT_EQ(BufInsertScrap(), 0); });
    EXPECT_EQ(Text(), c.pasted);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_TRUE(BufQSysFlags() & BUFFER_MODIFIED);
    EXPECT_EQ(BufUndo(), 0);
    EXPECT_EQ(Text(), c.text);
  }
  EXPECT_EQ(BufClearScrap(), 0);
  EXPECT_EQ(BufQScrapHasText(), 0);
  EXPECT_EQ(BufInsertScrap(), -1);
  EXPECT_EQ(Take(ScrapGetStr()), "");
  EXPECT_EQ(BufCopyToScrap(), -1);  // no selection
}

TEST_F(ScrapTest, AColumnBlockCutAndPastedBackIsByteExact) {
  const std::string text = "a\tbc\r\nxy\r\n0123456789\r\n\xE4\xB8\xAD\xE6\x96\x87z\r\n";
  Lay(text);
  Select(SELECTION_COLUMN, {1, 2}, {4, 9});
  Command([] { EXPECT_EQ(BufCutToScrap(), 0); });
  EXPECT_EQ(Text(), "ac\r\nx\r\n09\r\n\xE4\xB8\xAD\r\n");
  // The scrap buffer has each line on a line of its own; the pieces' texts leave those out.
  EXPECT_EQ(ScrapText(), "\tb\ny\n12345678\n\xE6\x96\x87z\n");
  EXPECT_EQ(Take(ScrapGetStr()), "\tby12345678\xE6\x96\x87z");
  // Back in at column 2 of line 1, one piece a line; on the last line column 2 falls inside the
  // wide character, which stays on the left as it did when it was cut.
  MovAbs(1, 2);
  Command([] { EXPECT_EQ(BufInsertScrap(), 0); });
  EXPECT_EQ(Cursor(), std::make_pair(5, 2));
  EXPECT_EQ(Text(), text);
  // Undoing the paste, the move and the cut gives back the text and the scrap it replaced.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(BufQScrapHasText(), 0);
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(ScrapText(), "\tb\ny\n12345678\n\xE6\x96\x87z\n");
}

TEST_F(ScrapTest, CutCopyAndAppendAreUndoneWithTheScrap) {
  const std::string text = "alpha beta gamma\ndelta\n";
  Lay(text);
  Select(SELECTION_EXCLUSIVE, {1, 1}, {1, 6});
  Command([] { BufCopyToScrap(); });  // "alpha"
  Select(SELECTION_EXCLUSIVE, {1, 7}, {1, 11});
  Command([] { BufAppendToScrap(); });  // + "beta"
  EXPECT_EQ(Take(ScrapGetStr()), "alphabeta");
  Select(SELECTION_LINE, {2, 1}, {2, 1});
  Command([] { BufCutToScrap(); });  // "delta\n" replaces both
  EXPECT_EQ(Text(), "alpha beta gamma\n");
  EXPECT_EQ(Take(ScrapGetStr()), "delta\n");
  EXPECT_EQ(ScrapQType(), SELECTION_LINE);
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(Take(ScrapGetStr()), "alphabeta");
  EXPECT_EQ(ScrapQType(), SELECTION_EXCLUSIVE);
  EXPECT_EQ(MarkQSelCount(), 1);  // the selection that was cut is back too
  EXPECT_EQ(BufUndo(), 0);        // the selection
  EXPECT_EQ(MarkQSelCount(), 0);
  EXPECT_EQ(BufUndo(), 0);  // the append
  EXPECT_EQ(Take(ScrapGetStr()), "alpha");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Text(), "alpha beta gamma\n");
  EXPECT_EQ(Take(ScrapGetStr()), "delta\n");
  // A read-only buffer refuses a cut and a paste and keeps its text.
  BufSetSysFlags(BufQSysFlags() | BUFFER_READ_ONLY);
  Select(SELECTION_EXCLUSIVE, {1, 1}, {1, 3});
  EXPECT_EQ(BufCutToScrap(), -1);
  EXPECT_EQ(BufInsertScrap(), -1);
  EXPECT_EQ(Text(), "alpha beta gamma\n");
}

int g_toldCount = 0;

TEST_F(ScrapTest, TheRingOfScraps) {
  g_marksSeams.scrapCountChanged = [](int count) { g_toldCount = count; };
  EXPECT_EQ(ScrapQCount(), 1);
  EXPECT_EQ(ScrapSetCount(3), 3);
  EXPECT_EQ(g_toldCount, 3);  // the menus hear of it
  EXPECT_EQ(ScrapChange(-1), 0);
  EXPECT_EQ(ScrapQCurrent(), 2);
  EXPECT_EQ(ScrapSetCurrent(5), -1);
  EXPECT_EQ(ScrapQCurrent(), 2);
  EXPECT_EQ(ScrapQNext(), 0);
  EXPECT_EQ(ScrapQPrev(), 1);
  EXPECT_EQ(ScrapChange(7), 2);
  EXPECT_EQ(ScrapQCurrent(), 0);
  EXPECT_EQ(ScrapSetType(1), -1);
  // Each scrap keeps its own text; the copy goes to the current one.
  Lay("one two\n");
  Select(SELECTION_EXCLUSIVE, {1, 1}, {1, 4});
  BufCopyToScrap();
  ScrapNext();
  Select(SELECTION_EXCLUSIVE, {1, 5}, {1, 8});
  BufCopyToScrap();
  EXPECT_EQ(Take(ScrapGetStr()), "two");
  ScrapPrev();
  EXPECT_EQ(Take(ScrapGetStr()), "one");
  EXPECT_EQ(ScrapSetCount(1), 1);
  EXPECT_EQ(ScrapQCurrent(), 0);
  EXPECT_EQ(Take(ScrapGetStr()), "one");
}

TEST_F(ScrapTest, TheClipboardWithSeparatorsForeignTextAndUndo) {
  Lay("abc\ndef\nghi\n");
  // A column block on the clipboard: pieces joined by the separator, ended by the terminator.
  Select(SELECTION_COLUMN, {1, 2}, {3, 3});
  ASSERT_EQ(ClipboardCopy(), 0);
  EXPECT_EQ(Clipboard(), "bc\r\nef\r\nhi\r\n");
  EXPECT_EQ(ClipboardQType(), SELECTION_COLUMN);
  EXPECT_STREQ(ClipboardQSepStr(0), "\\r\\n");
  EXPECT_EQ(ClipboardSetSepStr("\\t", 0), 0);
  EXPECT_STREQ(ClipboardQSepStr(1), "\t");
  EXPECT_EQ(ClipboardSetTermStr("|\\", 1), 0);
  EXPECT_STREQ(ClipboardQTermStr(0), "|\\\\");
  EXPECT_EQ(ClipboardEnableTermStr(0), 1);
  EXPECT_EQ(ClipboardSetSepStr("", 0), -1);
  Select(SELECTION_COLUMN, {1, 2}, {3, 3});
  ClipboardCopy();
  EXPECT_EQ(Clipboard(), "bc\tef\thi");
  // Text another program put there is pasted, and an append adds to it.
  ASSERT_TRUE(platform::OpenClipboard(0));
  platform::EmptyClipboard();
  platform::SetClipboardText("from outside");
  platform::CloseClipboard();
  EXPECT_EQ(Take(ClipboardGetStr()), "from outside");
  MovAbs(4, 1);
  Command([] { EXPECT_EQ(ClipboardPaste(), 0); });
  EXPECT_EQ(Text(), "abc\ndef\nghi\nfrom outside");
  Select(SELECTION_EXCLUSIVE, {1, 1}, {1, 3});
  Command([] { EXPECT_EQ(ClipboardAppend(), 0); });
  EXPECT_EQ(Clipboard(), "from outsideab");
  // Cut and erase, undone: the text, the scrap and the clipboard come back.
  Select(SELECTION_EXCLUSIVE, {2, 1}, {3, 1});
  Command([] { EXPECT_EQ(ClipboardCut(), 0); });
  EXPECT_EQ(Text(), "abc\nghi\nfrom outside");
  EXPECT_EQ(Clipboard(), "def\n");
  Command([] { EXPECT_EQ(ClipboardErase(), 0); });
  EXPECT_EQ(ClipboardQHasText(), 0);
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Clipboard(), "def\n");
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), "abc\ndef\nghi\nfrom outside");
  EXPECT_EQ(Clipboard(), "from outsideab");
  EXPECT_EQ(BufRedo(), 0);
  EXPECT_EQ(Clipboard(), "def\n");
}

TEST_F(ScrapTest, ASelectionOfManyBlocksIsCopiedAndPastedWhole) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + " of the long text\n";
  Lay(text);
  MarkBeginSel(SELECTION_LINE);
  MovEOF();
  MovUp(1);
  MarkEndSel();
  ASSERT_EQ(BufCopyToScrap(), 0);
  EXPECT_EQ(ScrapText(), text);
  MovEOF();
  Command([] { BufInsertScrap(); });
  EXPECT_EQ(Text(), text + text);
  EXPECT_EQ(BufUndo(), 0);
  EXPECT_EQ(Text(), text);
}

}  // namespace
}  // namespace vq
