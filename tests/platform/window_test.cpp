// The window system core through the headless backend: message order, send and post, timers,
// focus, activation and capture, key translation, double clicks, painting in z-order and
// repainting only what is invalid.
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace vq::platform::test {
namespace {

// Drives the window system through the headless backend and checks results against globals that
// the window procedures fill: LogProc writes message names to g_log, LetterProc writes paint
// rectangles to g_paints, and the later groups use g_events, g_clicks and g_dropped the same way.
// The WindowTest and SystemTest constructors clear their globals and register the classes their
// windows use, since CreateWin names a class that must already be registered. Tests make windows,
// feed input or time through backend_, call Pump to deliver what is queued, then compare the
// recorded strings, the screen cells or the last presented frame.
std::vector<std::string> g_log;
// Only these messages are recorded; any other message, such as paint or hit test, passes to
// DefaultProc with no log entry.
const std::vector<uint32_t> kLogged = {kMsgCreate,     kMsgDestroy,  kMsgSize,      kMsgMove,
                                       kMsgShowWindow, kMsgSetFocus, kMsgKillFocus, kMsgActivate,
                                       kMsgKeyDown,    kMsgKeyUp,    kMsgChar,      kMsgSysKeyDown,
                                       kMsgSysChar,    kMsgLeftDown, kMsgLeftUp,    kMsgLeftDouble,
                                       kMsgMouseMove,  kMsgTimer,    kMsgUser,      kMsgUser + 1};

// Logs "<window text>:<message>[ a]" for the messages above and behaves like DefaultProc.
intptr_t LogProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  for (uint32_t m : kLogged)
    if (m == msg) {
      std::string e = GetText(w) + ":" + MsgName(msg);
      // Key downs, timers and the two user messages add their first argument, so timer 2 logs
      // "w:timer 2" and a user message with 21 logs "w:msg1024 21".
      if (msg == kMsgKeyDown || msg == kMsgSysKeyDown || msg == kMsgTimer || msg == kMsgUser ||
          msg == kMsgUser + 1)
        e += " " + std::to_string(a);
      // Character messages add the typed character itself rather than its number.
      if (msg == kMsgChar || msg == kMsgSysChar) e += " " + std::string(1, static_cast<char>(a));
      // Mouse messages unpack b into a client point; a click on cell (2,2) of a frameless window
      // at the origin logs 20,40.
      if (msg == kMsgLeftDown || msg == kMsgLeftUp || msg == kMsgMouseMove ||
          msg == kMsgLeftDouble) {
        Point p = UnpackPoint(b);
        e += " " + std::to_string(p.x) + "," + std::to_string(p.y);
      }
      g_log.push_back(e);
    }
  // Doubling the argument gives the send test a result to check: Send with 21 returns 42.
  if (msg == kMsgUser) return a * 2;
  return DefaultProc(w, msg, a, b);
}

// Paints its client area with the first letter of its title and counts paints.
std::vector<std::pair<std::string, Rect>> g_paints;
// Records the title and the invalid rectangle before drawing, so g_paints shows which window
// painted and which part was invalid; each 16-pixel row holds width/8 copies of the letter, ten
// for an 80-pixel client.
intptr_t LetterProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgPaint) {
    PaintInfo info;
    Painter* p = BeginPaint(w, &info);
    g_paints.push_back({GetText(w), info.rect});
    const std::string t = GetText(w);
    const Rect c = ClientRect(w);
    for (int y = 0; y < c.height(); y += 16)
      p->DrawText(0, y, std::string(static_cast<size_t>(c.width() / 8), t[0]), 0x000000, 0xFFFFFF);
    EndPaint(w, p);
    return 0;
  }
  return DefaultProc(w, msg, a, b);
}

class WindowTest : public PlatformTest {
 protected:
  WindowTest() {
    g_log.clear();
    g_paints.clear();
    // The kClassDoubleClicks style on "log" is what lets the double-click test see leftdouble;
    // "letter" gets no class style.
    RegisterWindowClass("log", LogProc, kClassDoubleClicks);
    RegisterWindowClass("letter", LetterProc);
  }
  // The default style 0 and parent 0 give a visible top-level window; a child needs kStyleChild
  // and its parent.
  Window Make(const std::string& cls, const std::string& title, Rect r, uint32_t style = 0,
              Window parent = 0) {
    CreateParams p;
    p.class_name = cls;
    p.title = title;
    p.rect = r;
    p.style = style;
    p.parent = parent;
    return CreateWin(p);
  }
};

TEST_F(WindowTest, CreateShowSizeAndDestroyArriveInOrder) {
  Window top = Make("log", "top", CellRect(0, 0, 20, 10), kStyleHidden);
  ASSERT_NE(top, 0u);
  Window child = Make("log", "kid", CellRect(1, 1, 5, 3), kStyleChild, top);
  // The hidden top gets no show message while the visible child is shown on creation; each window
  // gets size before move.
  EXPECT_EQ(g_log, (std::vector<std::string>{"top:create", "top:size", "top:move", "kid:create",
                                             "kid:size", "kid:move", "kid:show"}));
  g_log.clear();
  ShowWin(top, kShowNormal);
  // Showing a hidden top-level window activates it and then gives it the focus.
  EXPECT_EQ(g_log, (std::vector<std::string>{"top:show", "top:activate", "top:setfocus"}));
  g_log.clear();
  MoveWin(top, CellRect(2, 2, 30, 12));
  EXPECT_EQ(g_log, (std::vector<std::string>{"top:size", "top:move"}));
  g_log.clear();
  MoveWin(top, CellRect(3, 2, 30, 12));  // same size: only a move
  EXPECT_EQ(g_log, (std::vector<std::string>{"top:move"}));
  g_log.clear();
  ShowWin(top, kShowMaximized);
  EXPECT_EQ(GetShowState(top), ShowState::kMaximized);
  EXPECT_EQ(WindowRect(top), ScreenRect());
  ShowWin(top, kShowRestore);
  // Restoring returns to the rectangle set before maximizing, not to the full screen.
  EXPECT_EQ(WindowRect(top), CellRect(3, 2, 30, 12));
  g_log.clear();
  DestroyWin(top);
  // The parent gets destroy before its child, and both handles stop being valid.
  EXPECT_EQ(g_log, (std::vector<std::string>{"top:destroy", "kid:destroy"}));
  EXPECT_FALSE(IsWin(top));
  EXPECT_FALSE(IsWin(child));
  // Destroying the window that was active and focused leaves neither an active nor a focus window.
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(GetActiveWindow(), 0u);
}

TEST_F(WindowTest, SendIsImmediateAndPostIsQueuedInOrder) {
  Window w = Make("log", "w", CellRect(0, 0, 10, 5));
  g_log.clear();
  // Send runs LogProc at once and returns its result, so the entry is logged before Send returns.
  EXPECT_EQ(Send(w, kMsgUser, 21), 42);
  EXPECT_EQ(g_log, (std::vector<std::string>{"w:msg1024 21"}));
  g_log.clear();
  EXPECT_TRUE(Post(w, kMsgUser, 1));
  EXPECT_TRUE(Post(w, kMsgUser + 1, 2));
  // Posted messages wait in the queue until something takes them.
  EXPECT_TRUE(g_log.empty());
  Message m;
  ASSERT_TRUE(PeekNext(m, false));
  EXPECT_EQ(m.msg, static_cast<uint32_t>(kMsgUser));
  ASSERT_TRUE(PeekNext(m, false));  // still there: peeking without removal
  EXPECT_EQ(m.a, 1);
  // ProcessPending delivers both posted messages in the order they were posted.
  EXPECT_TRUE(ProcessPending());
  EXPECT_EQ(g_log, (std::vector<std::string>{"w:msg1024 1", "w:msg1025 2"}));
  EXPECT_FALSE(Post(w + 100, kMsgUser, 0));  // no such window
  // The quit message comes after what was posted before it and carries its code.
  g_log.clear();
  Post(w, kMsgUser, 3);
  PostQuit(7);
  ASSERT_TRUE(GetNext(m));
  Dispatch(m);
  // GetNext returns false when it takes the quit message but still fills m with it, which is why m
  // is checked afterwards.
  EXPECT_FALSE(GetNext(m));
  EXPECT_EQ(m.msg, static_cast<uint32_t>(kMsgQuit));
  EXPECT_EQ(m.a, 7);
  EXPECT_EQ(g_log, (std::vector<std::string>{"w:msg1024 3"}));
}

TEST_F(WindowTest, TimersFireInDueOrderWithoutSleeping) {
  Window w = Make("log", "w", CellRect(0, 0, 10, 5));
  g_log.clear();
  const uint64_t t0 = NowMs();
  std::vector<std::pair<int, uint64_t>> fired;
  SetTimer(w, 1, 30, true);  // one-shot
  SetTimer(w, 2, 20);        // periodic
  SetTimer(w, 3, 50);
  Message m;
  while (NowMs() - t0 <= 100) {
    // The timeout shrinks toward the 101 ms mark, so timers due at 100 still fire; at t0 it is
    // 101.
    if (!GetNextTimeout(m, static_cast<int>(t0 + 101 - NowMs()))) break;
    if (m.msg == kMsgTimer) fired.push_back({static_cast<int>(m.a), NowMs() - t0});
    Dispatch(m);
  }
  // Timer 2 fires every 20 ms from 20 to 100, timer 1 once at 30, timer 3 at 50 and 100; at 100
  // both 3 and 2 are due and 3 comes first.
  EXPECT_EQ(fired, (std::vector<std::pair<int, uint64_t>>{
                       {2, 20}, {1, 30}, {2, 40}, {3, 50}, {2, 60}, {2, 80}, {3, 100}, {2, 100}}));
  EXPECT_TRUE(KillTimer(w, 2));
  EXPECT_FALSE(KillTimer(w, 1));  // the one-shot timer is gone
  fired.clear();
  RunFor(200);
  // g_log was not cleared, so the five entries are those at 20, 40, 60, 80 and 100; RunFor(200)
  // adds none after the kill.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "w:timer 2"), 5);  // only before the kill
  // Destroying the window removes its timers.
  DestroyWin(w);
  EXPECT_FALSE(KillTimer(w, 3));
}

TEST_F(WindowTest, FocusMovesWithKillAndSetAndSkipsDisabledWindows) {
  Window top = Make("log", "top", CellRect(0, 0, 40, 10));
  Window a = Make("log", "a", CellRect(1, 1, 10, 3), kStyleChild, top);
  Window b = Make("log", "b", CellRect(12, 1, 10, 3), kStyleChild, top);
  g_log.clear();
  // SetFocus returns the window that held the focus, here top, which took it when created visible.
  EXPECT_EQ(SetFocus(a), top);
  EXPECT_EQ(SetFocus(b), a);
  // Each move sends killfocus to the old window before setfocus to the new one.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"top:killfocus", "a:setfocus", "a:killfocus", "b:setfocus"}));
  // Keys go to the focus window, translated into characters.
  g_log.clear();
  backend_.TypeText("x");
  Pump();
  // The key down carries 88, the code of upper-case X, the character message the translated
  // lower-case x, and the key up logs no number because LogProc adds a only for key downs.
  EXPECT_EQ(g_log, (std::vector<std::string>{"b:keydown 88", "b:char x", "b:keyup"}));
  // A disabled window cannot take the focus, and disabling the focus window drops it.
  EnableWin(a, false);
  // A refused SetFocus returns 0 and leaves the focus where it was.
  EXPECT_EQ(SetFocus(a), 0u);
  EXPECT_EQ(GetFocus(), b);
  EnableWin(b, false);
  EXPECT_EQ(GetFocus(), 0u);
  // Keys with no focus window go to the active window.
  g_log.clear();
  backend_.PressKey(kVkF1);
  Pump();
  // With b disabled and no focus window, top as the active window gets F1, whose code is 112.
  EXPECT_EQ(g_log, (std::vector<std::string>{"top:keydown 112", "top:keyup"}));
}

TEST_F(WindowTest, ClickingAnotherTopLevelWindowActivatesIt) {
  Window one = Make("log", "one", CellRect(0, 0, 20, 5));
  Window two = Make("log", "two", CellRect(30, 0, 20, 5));
  // The later of two visible top-level windows ends up active.
  EXPECT_EQ(GetActiveWindow(), two);
  g_log.clear();
  backend_.ClickCell(2, 2);
  Pump();
  EXPECT_EQ(GetActiveWindow(), one);
  // Cell (2,2) is clicked at its centre, pixel (20,40) in one's frameless client; activation and
  // focus change before the button messages arrive.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"two:activate", "one:activate", "two:killfocus",
                                      "one:setfocus", "one:leftdown 20,40", "one:leftup 20,40"}));
}

TEST_F(WindowTest, CaptureSendsMouseOutsideTheWindowToTheCapturingOne) {
  Window a = Make("log", "a", CellRect(0, 0, 10, 5));
  Make("log", "b", CellRect(20, 0, 10, 5), kStyleChild | kStylePopup, 0);
  Window b = Make("log", "b", CellRect(20, 0, 10, 5));
  (void)b;
  SetActiveWindow(a);
  SetCapture(a);
  g_log.clear();
  backend_.MouseMove(22 * 8, 8);
  backend_.MouseUp(22 * 8, 8);
  Pump();
  // With the capture, a gets the move and release though the point lies in b's cells; a is at the
  // origin, so the client point equals the screen point 176,8.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:mousemove 176,8", "a:leftup 176,8"}));
  ReleaseCapture();
  g_log.clear();
  backend_.MouseMove(22 * 8, 8);
  Pump();
  // Without capture the move goes to b, relative to b's client: 176 minus b's left edge 160 gives
  // 16.
  EXPECT_EQ(g_log, (std::vector<std::string>{"b:mousemove 16,8"}));
  // Destroying the capturing window ends the capture.
  SetCapture(a);
  DestroyWin(a);
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(WindowTest, DoubleClickNeedsTheClassStyleAndTheTimeLimit) {
  Make("log", "w", CellRect(0, 0, 20, 5));
  g_log.clear();
  backend_.ClickCell(3, 2);
  backend_.ClickCell(3, 2);
  Pump();
  // Waiting one millisecond past the double-click time makes the third click a plain down again.
  backend_.AdvanceTime(GetDoubleClickTime() + 1);
  backend_.ClickCell(3, 2);
  Pump();
  // The second click within the time limit arrives as leftdouble in place of leftdown, then its
  // leftup.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"w:leftdown 28,40", "w:leftup 28,40", "w:leftdouble 28,40",
                                      "w:leftup 28,40", "w:leftdown 28,40", "w:leftup 28,40"}));
}

TEST_F(WindowTest, KeyTranslationFollowsShiftCapsLockAndAlt) {
  Make("log", "w", CellRect(0, 0, 20, 5));
  g_log.clear();
  backend_.PressKey('A');
  backend_.PressKey('A' | KEY_SHIFT_CODE);
  backend_.PressKey('1' | KEY_SHIFT_CODE);
  backend_.PressKey(kVkCapsLock);
  backend_.PressKey('B');
  backend_.PressKey('C' | KEY_ALT_CODE);
  Pump();
  std::vector<std::string> chars;
  // Matching "char" catches both char and syschar; plain keydown entries are dropped and
  // syskeydown kept.
  for (const std::string& e : g_log)
    if (e.find("char") != std::string::npos || e.find("syskeydown") != std::string::npos)
      chars.push_back(e);
  // Shift gives A and !, caps lock then makes B upper case without shift, and Alt with C comes as
  // syskeydown 67 and syschar C instead of keydown and char.
  EXPECT_EQ(chars, (std::vector<std::string>{"w:char a", "w:char A", "w:char !", "w:char B",
                                             "w:syskeydown 67", "w:syschar C"}));
  EXPECT_TRUE(IsToggled(kVkCapsLock));
  // Keys that type nothing produce no character.
  EXPECT_EQ(KeyCharacter(kVkLeft, 0), 0u);
  // Ctrl with A yields control character 1.
  EXPECT_EQ(KeyCharacter('A', KEY_CTRL_CODE), 1u);
  // KeyForCharacter goes the other way: a question mark needs the slash key with shift.
  EXPECT_EQ(KeyForCharacter(U'?'), kVkSlash | KEY_SHIFT_CODE);
}

TEST_F(WindowTest, OverlappingWindowsPaintInZOrderAndRepaintOnlyWhatIsInvalid) {
  Window a = Make("letter", "A", CellRect(2, 1, 20, 6), kStyleBorder | kStyleCaption);
  Window b = Make("letter", "B", CellRect(12, 4, 20, 6), kStyleBorder | kStyleCaption);
  Pump();
  ExpectGolden("overlap");
  // Each window paints once for its first appearance.
  EXPECT_EQ(g_paints.size(), 2u);
  // A's visible client cell shows A, the overlapped part shows B.
  EXPECT_EQ(backend_.screen().at(3, 2).ch, U'A');
  EXPECT_EQ(backend_.screen().at(13, 5).ch, U'B');
  EXPECT_EQ(backend_.screen().at(12, 4).ch, U'╔');  // B is active: double frame on top
  // Invalidating part of A repaints A only, clipped to that part.
  g_paints.clear();
  Rect part{0, 0, 16, 16};
  // Rectangles are left, top, right, bottom in client pixels, so this part is the first two cells
  // of A's top client row.
  Invalidate(a, &part);
  Pump();
  ASSERT_EQ(g_paints.size(), 1u);
  EXPECT_EQ(g_paints[0].first, "A");
  // The rectangle LetterProc gets is exactly the invalidated part.
  EXPECT_EQ(g_paints[0].second, part);
  // Moving B away uncovers part of A: A repaints only the uncovered cells.
  g_paints.clear();
  MoveWin(b, CellRect(40, 10, 20, 6));
  Pump();
  ASSERT_EQ(g_paints.size(), 2u);
  EXPECT_EQ(g_paints[0].first, "A");
  // B covered A from screen cell (12,4) and A's client starts at (3,2), so the uncovered part
  // begins at client cell (9,2), pixels 72,32, and runs past A's last client column 17 and row 3,
  // to 144 and 64.
  EXPECT_EQ(g_paints[0].second, (Rect{9 * 8, 2 * 16, 18 * 8, 4 * 16}));
  EXPECT_EQ(g_paints[1].first, "B");
  // After the repaint, the cell B used to cover shows A's letter.
  EXPECT_EQ(backend_.screen().at(13, 5).ch, U'A');
  // Bringing A to the top repaints the frames but no client area.
  g_paints.clear();
  SetActiveWindow(a);
  Pump();
  // Raising A redraws its frame only, so no paint message reaches LetterProc while the corner
  // turns double.
  EXPECT_TRUE(g_paints.empty());
  EXPECT_EQ(backend_.screen().at(2, 1).ch, U'╔');
}

TEST_F(WindowTest, ScrollingPixelsMovesCellsAndInvalidatesTheUncoveredStrip) {
  Window a = Make("letter", "A", CellRect(0, 0, 10, 5));
  Pump();
  g_paints.clear();
  {
    // The braces end the Painter before the screen checks below.
    Painter p(a);
    p.DrawText(0, 0, "row0", 0, 0xFFFFFF);
    p.DrawText(0, 16, "row1", 0, 0xFFFFFF);
    // Scrolling the 80 by 80 client up by 16 moves row1 to the top and returns the bottom strip
    // from 64 to 80 that nothing now covers.
    const Rect strip = p.ScrollPixels(ClientRect(a), -16);
    EXPECT_EQ(strip, (Rect{0, 64, 80, 80}));
  }
  EXPECT_EQ(backend_.screen().at(0, 0).ch, U'A');  // not presented yet: old frame
  PresentScreen();
  EXPECT_EQ(backend_.RowText(0).substr(0, 4), "row1");
  // That strip was invalidated, so the next pump repaints exactly it.
  Pump();
  ASSERT_EQ(g_paints.size(), 1u);
  EXPECT_EQ(g_paints[0].second, (Rect{0, 64, 80, 80}));
}

TEST_F(WindowTest, ChildWindowsAreClippedToTheirParentAndHitTestedFirst) {
  Window top = Make("log", "top", CellRect(0, 0, 20, 10), kStyleBorder);
  Window kid = Make("letter", "K", CellRect(15, 5, 10, 10), kStyleChild, top);
  Pump();
  // top's client starts at cell (1,1), so kid at client cell (15,5) is at screen cell (16,6); cell
  // (17,7) is inside kid, which is found before its parent.
  EXPECT_EQ(WinFromPoint({(1 + 16) * 8, (1 + 6) * 16}), kid);
  EXPECT_EQ(WinFromPoint({19 * 8, 7 * 16}), top);  // the parent's frame covers the overflow
  EXPECT_EQ(backend_.screen().at(19, 7).ch, U'║');
  // The part of kid inside top's client area still shows K.
  EXPECT_EQ(backend_.screen().at(18, 8).ch, U'K');
  // ClientToScreen adds both origins: 16 cells across and 6 rows down.
  EXPECT_EQ(ClientToScreen(kid, {0, 0}), (Point{16 * 8, 6 * 16}));
}

// A rectangle that is not a whole number of cells covers the cells whose centre lies inside it:
// the frame and the scroll bar are on its last covered row and column, around the client area,
// whose row 0 (text and caret) is its first covered row.
TEST_F(WindowTest, APartCellRectangleKeepsItsFrameAroundItsClientArea) {
  // From 4.5 cells across and 2.75 rows down, 20.6 cells wide and 10.75 rows high: cells 4 to 24
  // across and 3 to 12 down.
  Window w = Make("letter", "Q", {36, 44, 36 + 165, 44 + 172}, kStyleBorder | kStyleVScroll);
  // An 8 by 16 caret at client pixel (0,0) belongs on client row 0, screen cell (5,4): one cell
  // inside the frame from the first covered cell (4,3).
  CreateCaret(w, 8, 16);
  SetCaretPos(0, 0);
  ShowCaret(w);
  Pump();
  const CellGrid& screen = backend_.screen();
  EXPECT_EQ(screen.at(4, 3).ch, U'╔');
  EXPECT_EQ(screen.at(4, 12).ch, U'╚');
  EXPECT_EQ(screen.at(24, 12).ch, U'╝');
  EXPECT_EQ(screen.at(10, 12).ch, U'═');
  EXPECT_EQ(screen.at(24, 4).ch, U'▲');
  EXPECT_EQ(screen.at(24, 11).ch, U'▼');
  EXPECT_EQ(screen.at(5, 4).ch, U'Q');
  EXPECT_EQ(screen.at(5, 11).ch, U'Q');
  EXPECT_EQ(backend_.last_frame().caret_x, 5);
  EXPECT_EQ(backend_.last_frame().caret_y, 4);
  // The centre of cell (24,11) is in the scroll bar column, just above the bottom frame row.
  EXPECT_EQ(WinFromPoint({24 * 8 + 4, 11 * 16 + 8}), w);
  EXPECT_EQ(Send(w, kMsgHitTest, 0, PackPoint(24 * 8 + 4, 11 * 16 + 8)), kHitVScroll);
  // Cell (10,12) lies on the bottom frame row.
  EXPECT_EQ(Send(w, kMsgHitTest, 0, PackPoint(10 * 8 + 4, 12 * 16 + 8)), kHitBorder);
}

}  // namespace
}  // namespace vq::platform::test

namespace vq::platform::test {
namespace {

std::vector<std::string> g_events;
// Records scroll, application activation, session and size messages in g_events; the end-session
// query is answered with 1, and the test then sees "end 1".
intptr_t EventProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case kMsgVScroll:
      g_events.push_back("vscroll " + std::to_string(a) + " " + std::to_string(b));
      return 0;
    case kMsgActivateApp:
      g_events.push_back("app " + std::to_string(a));
      return 0;
    case kMsgQueryEndSession:
      g_events.push_back("query");
      return 1;
    case kMsgEndSession:
      g_events.push_back("end " + std::to_string(a));
      return 0;
    case kMsgSize: {
      const Point p = UnpackPoint(b);
      // Size is logged in cells, pixel width over 8 and height over 16, so 800 by 480 pixels logs
      // 100x30.
      g_events.push_back("size " + std::to_string(p.x / 8) + "x" + std::to_string(p.y / 16));
      return 0;
    }
    default:
      return DefaultProc(w, msg, a, b);
  }
}

class SystemTest : public PlatformTest {
 protected:
  SystemTest() {
    g_events.clear();
    RegisterWindowClass("events", EventProc);
  }
  // Windows of this fixture have no title and take their style from the caller.
  Window Make(Rect r, uint32_t style) {
    CreateParams p;
    p.class_name = "events";
    p.rect = r;
    p.style = style;
    return CreateWin(p);
  }
};

TEST_F(SystemTest, CaretIsPresentedAtItsCellWithItsShape) {
  Window w = Make(CellRect(10, 5, 20, 6), kStyleBorder);
  ASSERT_TRUE(CreateCaret(w, 2, 16));
  SetCaretPos(3 * 8, 16);
  Pump();
  EXPECT_FALSE(backend_.last_frame().caret_visible);  // a new caret starts hidden
  ShowCaret(w);
  Pump();
  EXPECT_TRUE(backend_.last_frame().caret_visible);
  // Caret pixel (24,16) is client cell (3,1); the client begins one cell inside the frame at
  // (10,5), so the caret cell is (14,7).
  EXPECT_EQ(backend_.last_frame().caret_x, 10 + 1 + 3);
  EXPECT_EQ(backend_.last_frame().caret_y, 5 + 1 + 1);
  // A 2-pixel-wide caret is a bar; the 8-pixel-wide one made later is a block.
  EXPECT_EQ(backend_.last_frame().caret_shape, Frame::CaretShape::kBar);
  HideCaret(w);
  HideCaret(w);
  ShowCaret(w);
  Pump();
  EXPECT_FALSE(backend_.last_frame().caret_visible);  // hides are counted
  ShowCaret(w);
  CreateCaret(w, 8, 16);
  ShowCaret(w);
  Pump();
  EXPECT_EQ(backend_.last_frame().caret_shape, Frame::CaretShape::kBlock);
  // A caret under another window is not shown.
  Make(CellRect(0, 0, 40, 20), 0);
  Pump();
  EXPECT_FALSE(backend_.last_frame().caret_visible);
}

TEST_F(SystemTest, ScrollBarsDrawTheThumbAndReportClicks) {
  Window w = Make(CellRect(0, 0, 20, 12), kStyleBorder | kStyleVScroll);
  SetScrollRange(w, kScrollVertical, 0, 100);
  // SetScrollPos returns the previous position: 0 first, then 50, while 500 is stored as the range
  // maximum 100.
  EXPECT_EQ(SetScrollPos(w, kScrollVertical, 50), 0);
  EXPECT_EQ(SetScrollPos(w, kScrollVertical, 500), 50);  // clamped to the range
  EXPECT_EQ(GetScrollPos(w, kScrollVertical), 100);
  SetScrollPos(w, kScrollVertical, 50);
  Pump();
  // The bar runs on the right frame column from row 1 to row 10: arrows at both ends.
  EXPECT_EQ(backend_.screen().at(19, 1).ch, U'▲');
  EXPECT_EQ(backend_.screen().at(19, 10).ch, U'▼');
  // Position 50 of 0 to 100 puts the thumb on row 5.
  EXPECT_EQ(backend_.screen().at(19, 5).ch, U'█');
  g_events.clear();
  backend_.ClickCell(19, 1);
  backend_.ClickCell(19, 9);
  Pump();
  // Each click reports a scroll code with 0 on press and code 8 on release; the up arrow at row 1
  // gives 0, the track below the thumb at row 9 gives 3.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"vscroll 0 0", "vscroll 8 0", "vscroll 3 0", "vscroll 8 0"}));
  // Dragging the thumb tracks and ends with the final position.
  g_events.clear();
  backend_.MouseDown(19 * 8 + 4, 5 * 16 + 8);
  backend_.MouseMove(19 * 8 + 4, 9 * 16 + 8);
  backend_.MouseUp(19 * 8 + 4, 9 * 16 + 8);
  Pump();
  // Dragged to row 9, the last track row before the down arrow, the thumb reports 100 with code 5,
  // then code 4 on release, before code 8.
  EXPECT_EQ(g_events, (std::vector<std::string>{"vscroll 5 100", "vscroll 4 100", "vscroll 8 0"}));
}

TEST_F(SystemTest, ResizeFocusAndEndOfSessionReachTheWindows) {
  Window w = Make(ScreenRect(), kStyleHidden);
  ShowWin(w, kShowMaximized);
  g_events.clear();
  backend_.Resize(100, 30);
  Pump();
  // A maximized window follows the new screen size.
  EXPECT_EQ(WindowRect(w), ScreenRect());
  EXPECT_EQ(Screen().width(), 100);
  EXPECT_EQ(backend_.screen().height(), 30);
  backend_.Focus(false);
  backend_.Focus(false);  // no change: no second message
  backend_.Focus(true);
  backend_.RequestClose();
  Pump();
  // Repeated loss of focus sends "app 0" once; the close request asks the query first and then
  // ends the session.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"size 100x30", "app 0", "app 1", "query", "end 1"}));
  // Ending the session also leaves a quit message posted.
  EXPECT_TRUE(QuitPosted());
}

TEST_F(SystemTest, RegisteredMessagesAndKeyStateFollowTheInput) {
  // Registering a name twice gives the same id, distinct names give distinct ids, and each id is
  // at or above kMsgRegisteredFirst.
  EXPECT_EQ(RegisterMessage("OrvaneVQuillEditMsg"), RegisterMessage("OrvaneVQuillEditMsg"));
  EXPECT_NE(RegisterMessage("OrvaneVQuillEditMsg"), RegisterMessage("OrvaneVQuillLibExec"));
  EXPECT_GE(RegisterMessage("x"), static_cast<int>(kMsgRegisteredFirst));
  Make(CellRect(0, 0, 10, 5), 0);
  backend_.KeyDown(kVkLeft | KEY_SHIFT_CODE);
  Message m;
  // PeekNext with true takes the key down, after which the key state shows Left and the shift that
  // came with it, and b marks Left as an extended key.
  ASSERT_TRUE(PeekNext(m, true));
  EXPECT_TRUE(IsKeyDown(kVkShift));
  EXPECT_TRUE(IsKeyDown(kVkLeft));
  EXPECT_TRUE(KeyIsExtended(m.b));
  EXPECT_EQ(KeyModifiers(), KEY_SHIFT_CODE);
  // Releasing Left alone also clears shift in the key state once the key up is taken.
  backend_.KeyUp(kVkLeft);
  ASSERT_TRUE(PeekNext(m, true));
  EXPECT_FALSE(IsKeyDown(kVkLeft));
  EXPECT_FALSE(IsKeyDown(kVkShift));
}

}  // namespace
}  // namespace vq::platform::test

namespace vq::platform::test {
namespace {

bool g_transparent = false;
std::vector<std::string> g_clicks;
// Hit tests answer kHitTransparent while g_transparent is set; left presses record the window
// title in g_clicks.
intptr_t MaybeTransparentProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgHitTest && g_transparent) return kHitTransparent;
  if (msg == kMsgLeftDown) g_clicks.push_back(GetText(w));
  return DefaultProc(w, msg, a, b);
}

using HitTestTest = PlatformTest;

TEST_F(HitTestTest, TransparentWindowsLetClicksThroughToTheWindowBelow) {
  RegisterWindowClass("maybe", MaybeTransparentProc);
  CreateParams p;
  p.class_name = "maybe";
  p.title = "below";
  p.rect = CellRect(0, 0, 20, 10);
  CreateWin(p);
  p.title = "above";
  p.rect = CellRect(5, 2, 20, 10);
  CreateWin(p);
  g_clicks.clear();
  // Cell (8,4) lies in both windows; above, created later, takes the first click.
  backend_.ClickCell(8, 4);
  Pump();
  g_transparent = true;
  backend_.ClickCell(8, 4);
  Pump();
  g_transparent = false;
  // When every window there is transparent, the click reaches none of them.
  EXPECT_EQ(g_clicks, (std::vector<std::string>{"above"}));
  // Only the upper window answers transparent when its title says so.
  struct Local {
    // Only a window titled glass answers transparent; any other window of this class is hit
    // normally.
    static intptr_t Proc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
      if (msg == kMsgHitTest && GetText(w) == "glass") return kHitTransparent;
      if (msg == kMsgLeftDown) g_clicks.push_back(GetText(w));
      return DefaultProc(w, msg, a, b);
    }
  };
  RegisterWindowClass("glass", Local::Proc);
  p.class_name = "glass";
  p.title = "glass";
  // glass covers cell (8,4) over above, so the click passes through it to above, which is no
  // longer transparent.
  p.rect = CellRect(6, 3, 10, 4);
  CreateWin(p);
  g_clicks.clear();
  backend_.ClickCell(8, 4);
  Pump();
  EXPECT_EQ(g_clicks, (std::vector<std::string>{"above"}));
}

}  // namespace
}  // namespace vq::platform::test

namespace vq::platform::test {
namespace {

std::vector<std::string> g_dropped;
// Paints one of each drawing operation into the client area and keeps a copy of the file list that
// a drop message's b points to.
intptr_t PaintDemoProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgDropFiles) {
    g_dropped = *reinterpret_cast<const std::vector<std::string>*>(b);
    return 0;
  }
  if (msg == kMsgPaint) {
    PaintInfo info;
    Painter* p = BeginPaint(w, &info);
    p->FillRect({0, 0, 30 * 8, 2 * 16}, 0x008080);
    p->DrawText(8, 0, "plain", 0xFFFFFF, 0x008080);
    FontSpec bold;
    bold.face = "Fixedsys";
    bold.weight = 700;
    p->SelectFont(CreateFont(bold));
    // The bold run starts at client column 8; with the client at screen cell (2,2), its first
    // letter is cell (10,2) and the tab, fifth character, is cell (14,2).
    p->DrawText(8 * 8, 0, "bold\ttab\r", 0xFFFF00, 0x008080);
    p->SelectFont(0);
    p->VerticalLine(20 * 8 - 1, 0, 3 * 16, 0xFF0000);  // along the right edge of column 19
    p->FrameRect({0, 2 * 16, 10 * 8, 5 * 16}, FrameStyle::kRaised, 0, 0xC0C0C0);
    p->FrameRect({10 * 8, 2 * 16, 20 * 8, 5 * 16}, FrameStyle::kSunken, 0, 0xC0C0C0);
    // DrawBitmap succeeds only for a name registered with RegisterBitmap.
    EXPECT_TRUE(p->DrawBitmap(22 * 8, 3 * 16, "marker"));
    EXPECT_FALSE(p->DrawBitmap(0, 0, "no such bitmap"));
    EndPaint(w, p);
    return 0;
  }
  return DefaultProc(w, msg, a, b);
}

using PainterTest = PlatformTest;

TEST_F(PainterTest, DrawingOperationsLandOnTheRightCells) {
  RegisterWindowClass("paintdemo", PaintDemoProc);
  BitmapGlyph g;
  g.glyph = U'◆';
  g.fg = 0xFF00FF;
  g.width = 16;
  // The marker is registered before the window first paints, so the paint's DrawBitmap finds it.
  RegisterBitmap("marker", g);
  CreateParams p;
  p.class_name = "paintdemo";
  p.rect = CellRect(1, 1, 32, 7);
  p.style = kStyleBorder;
  Window w = CreateWin(p);
  Pump();
  ExpectGolden("painter");
  EXPECT_EQ(backend_.screen().at(10, 2).attrs, kCellBold);
  EXPECT_EQ(backend_.screen().at(14, 2).ch, U'␉');  // control characters show as pictures
  TextMetrics tm;
  ASSERT_TRUE(GetTextMetrics(StockFontHandle(kStockOemFixedFont), &tm));
  EXPECT_EQ(tm.height, 16);
  EXPECT_EQ(tm.average_width, 8);
  EXPECT_EQ(CreateFont(FontSpec{}), 0u);  // no face
  // Dropped files reach the window under the drop point.
  backend_.DropFiles({"a.c", "b.c"}, 5 * 8, 3 * 16);
  Pump();
  EXPECT_EQ(g_dropped, (std::vector<std::string>{"a.c", "b.c"}));
  (void)w;
}

}  // namespace
}  // namespace vq::platform::test
