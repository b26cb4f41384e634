// The renderer: golden screens of what windows show, and the faults a renderer makes: repainting
// too much, losing its place when text above it changes, windows on one buffer that miss an edit,
// a layout that misses a resize.
#include "view_fixture.h"

#include "command/input/seams.h"
#include "storage/chain_index.h"
#include "storage/text_attributes.h"
#include "support/test_support.h"
#include "velquill/colours.h"
#include "velquill/constants.h"
#include "velquill/system.h"

namespace vq::test {
namespace {

class RenderTest : public ViewFixture {
 protected:
  // Visible markers, so that goldens show where lines, tabs, spaces and the text end.
  void Markers() {
    WinVisibleEOL(0xB6);     // ¶
    WinVisibleTabs(0xBB);    // »
    WinVisibleSpaces(0xB7);  // ·
    WinVisibleEOF(0xA4);     // ¤
    WinVisibleVirtLines('~');
  }
  long Composed(HWINDOW w) { return w->model.composed; }
};

TEST_F(RenderTest, OneBufferInTwoWindowsWithTheirOwnCursors) {
  Lay("first line\nsecond line\nthird line\nfourth line\nfifth line\n");
  HWINDOW a = Window(0, 0, 40, 8);
  Markers();
  MovAbs(2, 4);
  WinCreate(40 * 8, 0, 40 * 8, 8 * 16, 0);
  WinSetCurrentWindow(WinQNext(0));
  Markers();
  MovAbs(4, 8);
  ExpectGolden("two_windows_one_buffer");
  EXPECT_EQ(platform::GetCaretPos().x, 7 * 8);  // column 8 of the second window
  WinSetCurrentWindow(a);
  Show();
  EXPECT_EQ(platform::GetCaretPos().x, 3 * 8);
  EXPECT_EQ(platform::GetCaretPos().y, 1 * 16);
}

// A bold, underlined font selected into the window reaches its cells; the stock font takes it
// away again.
TEST_F(RenderTest, TheWindowsFontReachesItsCells) {
  Lay("abc\n");
  Window(0, 0, 20, 5);
  const auto attrs = [&] {
    Show();
    return backend_.screen().at(1, 1).attrs & (platform::kCellBold | platform::kCellUnderline);
  };
  EXPECT_EQ(attrs(), 0);
  const int bold = FontCreate("Courier", 16, 8, 0, 0x31, 0, 1, 700);
  ASSERT_EQ(FontSelectWin(bold, 0), 1);
  EXPECT_EQ(attrs(), platform::kCellBold | platform::kCellUnderline);
  ASSERT_EQ(FontSelectWin(0, 10), 1);
  EXPECT_EQ(attrs(), 0);
}

TEST_F(RenderTest, ALongLineScrolledHorizontally) {
  std::string line;
  for (int i = 0; i < 20; ++i)
    line +=
        "<" + std::to_string(i * 10) + std::string(8 - std::to_string(i * 10).size(), '-') + ">";
  Lay("short\n" + line + "\n\ttab at the start\n");
  Window(0, 0, 40, 8);
  Markers();
  MovAbs(2, 120);
  ExpectGolden("long_line_scrolled");
  EXPECT_GT(WinQLeftColumn(), 1);
}

TEST_F(RenderTest, TabsLineEndsAndControlBytesAreVisible) {
  Lay(std::string("a\tb\tc\r\nCR alone\rhere\nbell\x07 esc\x1b[31m del\x7f nul") + '\0' + "\nlast");
  Window(0, 0, 60, 10);
  Markers();
  ExpectGolden("tabs_crlf_controls");
}

TEST_F(RenderTest, Utf8TextWithInvalidBytesAndTheCursorOverIt) {
  // é precomposed, e + combining acute, CJK, an emoji, a lone continuation byte, a cut sequence.
  Lay("caf\xc3\xa9 cafe\xcc\x81 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 x\x80y \xe4\xb8z\n");
  Window(0, 0, 40, 6);
  Markers();
  const int expected[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16, 18, 19, 20, 21, 22};
  for (int column : expected) {
    MovRight(1);
    Show();
    EXPECT_EQ(WinQCursorX() + 1, column);
  }
  ExpectGolden("utf8_cursor_over_text");
}

TEST_F(RenderTest, EverySelectionType) {
  Lay("alpha\tbeta gamma\ndelta epsilon zeta\neta theta iota\nkappa lambda mu\n");
  const struct {
    int type;
    const char* golden;
  } cases[] = {{SELECTION_INCLUSIVE, "selection_inclusive"},
               {SELECTION_EXCLUSIVE, "selection_exclusive"},
               {SELECTION_LINE, "selection_line"},
               {SELECTION_COLUMN, "selection_column"}};
  Window(0, 0, 40, 8);
  Markers();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    MarkRemoveAllSel();
    MovAbs(1, 4);
    MarkBeginSel(c.type);
    MovAbs(3, 12);
    ExpectGolden(c.golden);
  }
}

TEST_F(RenderTest, HexViews) {
  Lay("0123456789abcdef\x01\x02\r\n");  // 20 bytes
  Window(0, 0, 70, 6);
  BufSetHexBinary();
  MovRight(3);
  ExpectGolden("hex_binary");
  // The hex view starts on the low digit; three digits on is the high digit of byte 2.
  EXPECT_EQ(WinQCursorX(), 4);
  BufSetHexAscii();
  ExpectGolden("hex_ascii");
  BufSetAscii();
  ExpectGolden("hex_back_to_text");
}

TEST_F(RenderTest, CompactViewShowsOnlyVisibleLines) {
  Lay("shown one\nhidden\nhidden too\nshown two\nshown three\n");
  const BlockId block = CurState().firstBlock;
  AttrSetRange(block, 0, 10, kAttrVisibility, 1);
  AttrSetRange(block, 28, 22, kAttrVisibility, 1);
  Window(0, 0, 40, 7);
  WinSetSysFlags(WinQSysFlags() | WINDOW_SHOW_SKIPPED);
  BufSetCompact();
  MovDown(1);
  EXPECT_EQ(BufQCurrentLine(), 4);
  ExpectGolden("compact");
}

TEST_F(RenderTest, LineNumberGutterAndMarginRule) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line number " + std::to_string(i) + " of the text\n";
  Lay(text);
  Window(0, 0, 50, 8);
  WinSetSysFlags(WinQSysFlags() | WINDOW_LINENUMBERS);
  WinVisibleMarginColumn(20);
  MovAbs(9, 1);
  ExpectGolden("gutter_and_margin_rule");
}

// The scroll bars on the window's frame follow the view: the vertical thumb stands at the top
// line's place among the buffer's lines, the horizontal one at the left column. A thumb dragged
// with the mouse moves the view and is drawn where it was dropped.
TEST_F(RenderTest, TheScrollBarsFollowTheView) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  Lay(text);
  HWINDOW w = WinCreate(0, 0, 40 * 8, 12 * 16, WINDOW_VSCROLLBAR | WINDOW_HSCROLLBAR);
  WinSetCurrentWindow(w);
  WinSetTopLeft(51, 1);
  ExpectGolden("scroll_bars");
  // The vertical bar is the frame's right column: arrows on rows 1 and 10, the track between.
  auto thumbRow = [&] {
    for (int y = 2; y <= 9; ++y)
      if (backend_.screen().at(39, y).ch == U'█') return y;
    return -1;
  };
  EXPECT_EQ(thumbRow(), 5);  // 50 of 101 lines: 63 of 128
  WinScrollV(-40);
  Show();
  platform::ProcessPending();  // the frame is painted after the update
  EXPECT_EQ(WinQFirstLine(), 91);
  EXPECT_EQ(thumbRow(), 8);
  backend_.MouseDown(39 * 8 + 4, 8 * 16 + 8);
  backend_.MouseMove(39 * 8 + 4, 5 * 16 + 8, platform::kMouseLeft);
  backend_.MouseMove(39 * 8 + 4, 3 * 16 + 8, platform::kMouseLeft);
  backend_.MouseUp(39 * 8 + 4, 3 * 16 + 8);
  Show();
  platform::ProcessPending();
  EXPECT_EQ(WinQFirstLine(), 14);  // a seventh of the way down the track: 18 of 128
  EXPECT_EQ(thumbRow(), 3);
  EXPECT_EQ(backend_.RowText(1).rfind("║line 14 ", 0), 0u) << backend_.RowText(1);
}

// In a file whose lines were never counted, the thumb goes by the cursor's byte offset: showing
// the first screen reads no more of the file than it shows. Once the lines are counted (the end
// was reached), it goes by lines again.
TEST_F(RenderTest, TheScrollBarOfAFileNotReadYetReadsNothingMore) {
  ChainSetMinimumBlocks(4);  // a summary for this short file, as for a long one
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 40 * 8192; ++i) text += "line " + std::to_string(i) + "\n";
  WriteFile(dir.file("long.txt"), text);
  HWINDOW w = WinCreate(0, 0, 40 * 8, 12 * 16, WINDOW_VSCROLLBAR);
  WinSetCurrentWindow(w);
  HBUFFER file = BufEditFile(dir.file("long.txt").c_str());
  ASSERT_NE(file, nullptr);
  WinAttachBuf(w, file);
  Show();
  platform::ProcessPending();
  auto uncounted = [] {
    int n = 0;
    for (BlockId b = CurState().firstBlock; b != kNoBlock; b = VmDesc(b).next)
      n += VmDesc(b).newlineCount == kNewlinesUnknown ? 1 : 0;
    return n;
  };
  EXPECT_GE(uncounted(), 38);
  auto thumbRow = [&] {
    for (int y = 2; y <= 9; ++y)
      if (backend_.screen().at(39, y).ch == U'█') return y;
    return -1;
  };
  EXPECT_EQ(thumbRow(), 2);
  MovToOffset(static_cast<int>(text.size() * 3 / 4));  // three quarters: 96 of 128
  Show();
  platform::ProcessPending();
  EXPECT_GE(uncounted(), 8);  // the blocks before the cursor are counted for its line number
  EXPECT_EQ(thumbRow(), 7);
  MovEOF();
  Show();
  platform::ProcessPending();
  EXPECT_EQ(uncounted(), 0);
  EXPECT_EQ(thumbRow(), 9);
  ChainSetMinimumBlocks(128);
}

TEST_F(RenderTest, TypingOneCharacterComposesOnlyItsRow) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "row " + std::to_string(i) + "\n";
  Lay(text);
  HWINDOW w = Window(0, 0, 40, 12);
  MovAbs(5, 3);
  Show();
  const long before = Composed(w);
  BufInsertChar('x');
  Show();
  EXPECT_EQ(Composed(w) - before, 1);
  // Moving the top line down by one composes the one row that comes into view.
  MovAbs(WinQFirstLine() + 10, 1);
  Show();
  const long scrolled = Composed(w);
  MovDown(1);
  Show();
  // The row that comes into view, and the one above it: the partial row below the last whole
  // one was composed but never seen.
  EXPECT_EQ(Composed(w) - scrolled, 2);
  int x = 0, y = 0;
  ASSERT_TRUE(backend_.FindText("row 3", &x, &y));
  EXPECT_EQ(y, 1);  // the painted rows moved up with the text
  ASSERT_TRUE(backend_.FindText("row 12", &x, &y)) << backend_.Text();
  EXPECT_EQ(y, 10);
}

TEST_F(RenderTest, DeletingALineAboveTheTopKeepsTheViewSteady) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
  Lay(text);
  HWINDOW a = Window(0, 0, 40, 12);
  WinCreate(40 * 8, 0, 40 * 8, 12 * 16, 0);
  WinSetCurrentWindow(WinQNext(0));
  MovAbs(35, 1);
  Show();
  WinSetTopLeft(30, 1);
  Show();
  int x = 0, y = 0;
  ASSERT_TRUE(backend_.FindText("line 30", &x, &y));
  ASSERT_EQ(y, 1);  // on b's top row
  WinSetCurrentWindow(a);
  MovAbs(3, 1);
  BufDelLine(1);
  Show();
  ASSERT_TRUE(backend_.FindText("line 30", &x, &y));
  EXPECT_EQ(y, 1);  // b still shows "line 30" on top
  EXPECT_EQ(x, 41);
  // And both windows follow an edit of a line they show.
  MovAbs(29, 1);  // "line 30", on both screens
  BufInsertStr("edited ");
  Show();
  const std::string screen = backend_.Text();
  const size_t first = screen.find("edited line 30");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(screen.find("edited line 30", first + 1), std::string::npos) << screen;
}

TEST_F(RenderTest, ResizingTheTerminalReflowsEveryWindow) {
  Lay("a line of text that is long enough to be cut at forty columns\n");
  HWINDOW a = Window(0, 0, 40, 8);
  HWINDOW b = WinCreate(0, 8 * 16, 40 * 8, 8 * 16, 0);
  WinSetSysFlags(WINDOW_MAXIMIZED);
  Show();
  const int rows = a->state.rows;
  backend_.Resize(100, 30);
  platform::MoveWin(frame_, platform::ScreenRect());
  platform::MoveWin(client_, platform::ClientRect(frame_));
  ViewReflow();
  Show();
  EXPECT_GT(a->state.rows, rows) << backend_.Text();
  EXPECT_GT(a->state.columns, 60);
  EXPECT_TRUE(backend_.FindText("cut at forty columns"));
  (void)b;
}

TEST_F(RenderTest, TheCaretTakesItsShapeFromTheSettings) {
  Lay("text\n");
  Window(0, 0, 40, 8);
  Show();
  using Shape = platform::Frame::CaretShape;
  EXPECT_EQ(backend_.last_frame().caret_shape, Shape::kBar);  // a quarter cell in insert mode
  SysCaretWide(100, 1);  // the settings rebuild the caret at once
  Show();
  EXPECT_EQ(backend_.last_frame().caret_shape, Shape::kBlock);
  SysCaretHeight(-25, 1);  // a quarter of the cell, at its bottom
  Show();
  EXPECT_EQ(backend_.last_frame().caret_shape, Shape::kUnderline);
  EXPECT_EQ(platform::GetCaretPos().y, 12);
}

TEST_F(RenderTest, ATypedKeyReachesTheScreen) {
  Lay("typed: \n");
  Window(0, 0, 40, 8);
  MovEOL();
  KmapAssign("<Alt-F12>", "KmapProcessEnd");
  backend_.TypeText("xyz");
  backend_.PressKey(0x47B);
  backend_.SetIdleHook([] {
    if (platform::NowMs() > 600000) platform::PostQuit(0);
  });
  KmapProcessBegin();
  EXPECT_TRUE(backend_.FindText("typed: xyz"));
}

// Colouring text repaints the rows it changed, in the colour's palette entries; a palette change
// repaints everything with the new entry; a window colour change repaints the window.
TEST_F(RenderTest, ColouredTextAndPaletteChangesReachTheScreen) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "row " + std::to_string(i) + "\n";
  Lay(text);
  HWINDOW w = Window(0, 0, 40, 12);
  Show();
  long before = Composed(w);
  AttrSetColor(3, 3, 1, 3, 0x1C);  // "row" of row 3: red on dark blue
  Show();
  EXPECT_EQ(Composed(w) - before, 1);
  int x = 0, y = 0;
  ASSERT_TRUE(backend_.FindText("row 3", &x, &y));
  EXPECT_EQ(backend_.screen().at(x, y).fg, 0xFF0000u);
  EXPECT_EQ(backend_.screen().at(x, y).bg, 0x000080u);
  EXPECT_EQ(backend_.screen().at(x + 3, y).bg, 0xFFFFFFu);  // the window's text colour
  AttrSetPaletteEntry(12, 0x00FF80);
  before = Composed(w);
  Show();
  EXPECT_GT(Composed(w) - before, 1);
  EXPECT_EQ(backend_.screen().at(x, y).fg, 0x00FF80u);
  EXPECT_EQ(ColorText(0x1F), 0xF0);
  Show();
  EXPECT_EQ(backend_.screen().at(x + 3, y).bg, 0x000080u);
}

}  // namespace
}  // namespace vq::test
