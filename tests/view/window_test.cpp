// Editing windows: the ring, the current window and the cursor each window keeps, scrolling, the
// geometry, the display options, and the built-ins called by name.
#include "view_fixture.h"

#include "ground/system_flags.h"
#include "storage/seams.h"
#include "velquill/command.h"
#include "velquill/constants.h"

namespace vq::test {
namespace {

class WindowTest : public ViewFixture {};

TEST_F(WindowTest, CreatingKeepsTheCurrentWindowAndDeletingTheLastLeavesNone) {
  HWINDOW a = Window(0, 0, 40, 12);
  HWINDOW b = WinCreate(0, 0, 320, 160, 0);
  EXPECT_EQ(WinQCurrentWindow(), a);
  EXPECT_EQ(WinQAttached(b), buffer_);  // the current buffer goes into a new window
  EXPECT_EQ(BufQViews(), 2);
  EXPECT_EQ(WinQNext(0), b);
  EXPECT_EQ(WinFindBufferWindow(buffer_, 0, 0, 0), a);  // starting at the current one
  EXPECT_EQ(WinDelWindow(a), 1);
  EXPECT_EQ(WinQCurrentWindow(), b);
  EXPECT_EQ(WinDelWindow(nullptr), 1);
  EXPECT_EQ(WinQCurrentWindow(), nullptr);
  EXPECT_EQ(WinQList(), nullptr);
  EXPECT_EQ(WinQIsValidHandle(b), 0);
  EXPECT_EQ(WinAttachBuf(b, buffer_), 0);  // a stale handle changes nothing
}

TEST_F(WindowTest, EachWindowKeepsItsOwnCursorInASharedBuffer) {
  Lay("one\ntwo\nthree\nfour\nfive\n");
  HWINDOW a = Window(0, 0, 40, 12);
  HWINDOW b = WinCreate(320, 0, 320, 192, 0);
  MovAbs(4, 3);
  WinSetCurrentWindow(b);
  EXPECT_EQ(BufQCurrentLine(), 1);  // b's own place
  MovAbs(2, 2);
  WinSetCurrentWindow(a);
  EXPECT_EQ(BufQCurrentLine(), 4);
  EXPECT_EQ(BufQCurrentCol(), 3);
  WinSetCurrentWindow(b);
  EXPECT_EQ(BufQCurrentLine(), 2);
  EXPECT_EQ(BufQCurrentCol(), 2);
}

TEST_F(WindowTest, ScrollingKeepsTheCursorOnItsRowOrMovesItWithTheText) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  Lay(text);
  Window(0, 0, 40, 12);  // 10 rows of text inside the frame: R = 11
  ASSERT_EQ(WinQTextHeight(), 10);
  EXPECT_EQ(WinScrollV(0), 0);
  MovAbs(30, 1);
  Show();
  const int row = WinQCursorY();
  EXPECT_EQ(WinScrollV(-1), 1);  // the text moves up one row, the cursor with it
  EXPECT_EQ(WinQFirstLine(), 30 - row + 1);
  EXPECT_EQ(BufQCurrentLine(), 30);
  // On the last whole row, scrolling the text down keeps the row and takes the line above.
  MovAbs(WinQFirstLine() + 9, 1);
  Show();
  ASSERT_EQ(WinQCursorY(), 9);
  const int line = BufQCurrentLine();
  EXPECT_EQ(WinScrollV(1), 1);
  EXPECT_EQ(WinQCursorY(), 9);
  EXPECT_EQ(BufQCurrentLine(), line - 1);
  // A page down moves R - 2 lines and keeps the row.
  EXPECT_EQ(MovPageDown(), 1);
  EXPECT_EQ(BufQCurrentLine(), line - 1 + 9);
  Show();
  EXPECT_EQ(WinQCursorY(), 9);
  // WinSetTopLeft puts the line at the top.
  WinSetTopLeft(50, 1);
  EXPECT_EQ(WinQFirstLine(), 50);
  EXPECT_EQ(BufQCurrentLine(), 50);
  // The vertical thumb dragged to a quarter of its scale (128) shows a quarter of the 101 lines.
  platform::Send(WinQHCurrent(), platform::kMsgVScroll, platform::kScrollThumbPosition, 32);
  EXPECT_EQ(WinQFirstLine(), 25);
  EXPECT_EQ(BufQCurrentLine(), 25);
  platform::Send(WinQHCurrent(), platform::kMsgVScroll, platform::kScrollLineDown, 0);
  EXPECT_EQ(WinQFirstLine(), 26);
}

TEST_F(WindowTest, GeometryOptionsAndFlagsByName) {
  Window(0, 0, 40, 12);
  EXPECT_EQ(WinQTextWidth(), 38);  // 38 columns inside the frame, plus the partial one
  WinSetSysFlags(WinQSysFlags() | WINDOW_MARGIN_PERCENT);
  WinLeftMargin(150);
  EXPECT_EQ(WinQCurrentWindow()->state.marginWidth, 12);
  WinSetSysFlags(WinQSysFlags() | WINDOW_LINENUMBERS);
  EXPECT_EQ(WinQTextWidth(), 38 - 2 - 10);  // the margin's cells and the number area
  EXPECT_EQ(LibFunctionExec("WinVisibleSeparator 1"), 0);
  EXPECT_EQ(WinVisibleSeparator(-1), 0);
  EXPECT_EQ(LibFunctionExec("WinVisibleEOL 182"), 0);
  EXPECT_EQ(LibFunctionExec("WinVisibleEOL"), 182);  // asking changes nothing
  EXPECT_EQ(LibFunctionExec("WinScrollHInc 4"), 8);  // the default increment
  EXPECT_EQ(WinScrollHInc(-1), 4);
  // Hostile arguments: a number that is no window handle is refused.
  EXPECT_EQ(LibFunctionExec("WinQIsValidHandle 12345"), 0);
  EXPECT_EQ(LibFunctionExec("WinDelWindow 12345"), 0);
  EXPECT_NE(WinQCurrentWindow(), nullptr);
  // Extreme amounts neither overflow nor lose the view, and a number is never called as code.
  EXPECT_EQ(LibFunctionExec("WinScrollV -2147483648"), 1);
  EXPECT_EQ(LibFunctionExec("WinScrollH 2147483647"), 1);
  EXPECT_EQ(LibFunctionExec("WinSetTopLeft 2147483647 2147483647"), 1);
  EXPECT_EQ(LibFunctionExec("WinEnumerate \"WinQFirstLine\" 12345 0"), 1);
  EXPECT_EQ(LibFunctionExec("WinQPos 12345"), 0);
}

TEST_F(WindowTest, ClosingTheOnlyWindowOfAModifiedBufferAsksAndCancelLosesNothing) {
  SetSystemFlags(QSystemFlags() | SYSFLAG_ONE_BUF_PER_WIN);
  Lay("unsaved work\n");
  BufSetModified(1);
  HWINDOW a = Window(0, 0, 40, 12);
  // Nobody to ask: the answer is Cancel, so the window and the buffer stay.
  EXPECT_EQ(WinDelWindow(a), 0);
  EXPECT_EQ(WinQIsValidHandle(a), 1);
  EXPECT_EQ(BufQIsValidHandle(buffer_), 1);
  // No: the changes are dropped, and the buffer goes with its window.
  static std::string asked;
  g_storageSeams.ask = [](files::Ask kind, const char*, const char* text) {
    asked = text;
    return kind == files::Ask::kYesNoCancel ? 0 : 1;
  };
  EXPECT_EQ(WinDelWindow(a), 1);
  EXPECT_EQ(asked, "test.txt has been modified.\n\nSave changes?");
  EXPECT_EQ(BufQIsValidHandle(buffer_), 0);
  EXPECT_EQ(WinQCurrentWindow(), nullptr);
}

TEST_F(WindowTest, DeletingABufferDeletesOrRefillsItsWindows) {
  HBUFFER other = BufCreate("other", nullptr, 0);
  HWINDOW a = Window(0, 0, 40, 12);
  HWINDOW b = WinCreate(0, 0, 320, 160, 0);
  HWINDOW c = WinCreate(0, 0, 320, 160, 0);
  WinAttachBuf(c, other);
  // Without one buffer per window, the windows of a deleted buffer show the next one.
  EXPECT_EQ(BufDelBuffer(buffer_), 0);
  EXPECT_EQ(WinQAttached(a), other);
  EXPECT_EQ(WinQAttached(b), other);
  // With it, the windows go with their buffer: the first window of the ring included.
  SetSystemFlags(QSystemFlags() | SYSFLAG_ONE_BUF_PER_WIN);
  EXPECT_EQ(BufDelBuffer(other), 0);
  EXPECT_EQ(WinQList(), nullptr);
  EXPECT_EQ(WinQCurrentWindow(), nullptr);
}

TEST_F(WindowTest, MaximisingReportsTheSizeEventAndFillsTheClient) {
  Window(0, 0, 40, 12);
  // An event command gets the event's number as its argument: toggled once, the flags hold it.
  ASSERT_TRUE(EventRegister(EVENT_WINDOW_SIZE, EVENT_NORMAL, "WinToggleUserFlags"));
  WinSetSysFlags(WinQSysFlags() | WINDOW_MAXIMIZED);
  EXPECT_EQ(WinQUserFlags(), static_cast<uint32_t>(EVENT_WINDOW_SIZE));
  EXPECT_EQ(WinQTextWidth(), 80);  // the whole screen, plus the partial column
  EXPECT_TRUE(WinQSysFlags() & WINDOW_MAXIMIZED);
}

TEST_F(WindowTest, AdjacentWindowsAreFoundFromTheCursor) {
  HWINDOW left = Window(0, 0, 40, 12);
  HWINDOW right = WinCreate(40 * 8, 0, 40 * 8, 12 * 16, 0);
  platform::ProcessPending();
  EXPECT_EQ(WinQAdjacent(4), right);
  EXPECT_EQ(WinQAdjacent(2), nullptr);  // the probe leaves the MDI client
  EXPECT_EQ(WinQAdjacent(3), nullptr);
  WinSetCurrentWindow(right);
  EXPECT_EQ(WinQAdjacent(2), left);
  EXPECT_EQ(WinQAdjacent(9), nullptr);
}

TEST_F(WindowTest, PositionsAreStoredAndAMaximisedWindowOnlyRemembersThem) {
  Window(0, 0, 40, 12);
  const uint32_t handle = WinQHCurrent();
  EXPECT_EQ(WinSetPos(handle, 80, 32, 480, 352), 1);
  int left = 0, top = 0, right = 0, bottom = 0;
  EXPECT_EQ(WinQPos(handle, &left, &top, &right, &bottom), 1);
  EXPECT_EQ(platform::Rect(left, top, right, bottom), platform::Rect(80, 32, 480, 352));
  EXPECT_EQ(WinQTextHeight(), 352 / 16 - 32 / 16 - 2);  // the frame takes a row above and below
  WinSetSysFlags(WinQSysFlags() | WINDOW_MAXIMIZED);
  EXPECT_EQ(WinSetPos(handle, 0, 0, 160, 160), 0);
  EXPECT_EQ(WinQPos(handle, &left, nullptr, &right, nullptr), 1);
  EXPECT_EQ(right - left, 160);
  EXPECT_EQ(WinSetPos(12345, 0, 0, 1, 1), 0);
  // By name the places to write are numbers, never addresses: the call answers and writes nothing.
  const std::string handleText = std::to_string(handle);
  EXPECT_EQ(LibFunctionExec(("WinQPos " + handleText + " 8 16 24 32").c_str()), 1);
  EXPECT_EQ(LibFunctionExec(("WinQIconPos " + handleText + " 8 16").c_str()), 1);
}

TEST_F(WindowTest, ARefusedSwitchKeepsTheWindow) {
  HWINDOW a = Window(0, 0, 40, 12);
  HWINDOW b = WinCreate(0, 0, 320, 160, 0);
  ASSERT_TRUE(EventRegister(EVENT_WINDOW_UNCURRENT, EVENT_NORMAL, "BufQCurrentLine"));
  EXPECT_EQ(WinSetCurrentWindow(b), a);
  EXPECT_EQ(WinQCurrentWindow(), a);
}

}  // namespace
}  // namespace vq::test
