// The MDI client through the headless backend: three children tiled both ways, cascaded,
// maximised (the title joins the frame's) and restored, cycling, and tiling that skips disabled
// and minimised windows.
#include "platform/mdi.h"

#include "platform/menu.h"

#include "platform_fixture.h"

namespace vq::platform::test {
namespace {

intptr_t FrameProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  return DefaultProc(w, msg, a, b);
}

// A document window: shows its title and two lines of text.
intptr_t DocProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgPaint) {
    PaintInfo info;
    Painter* p = BeginPaint(w, &info);
    p->DrawText(0, 0, "text of " + GetText(w), 0x000000, 0xFFFFFF);
    p->DrawText(0, 16, "second line", 0x000080, 0xFFFFFF);
    EndPaint(w, p);
    return 0;
  }
  return MdiChildDefaultProc(w, msg, a, b);
}

class MdiTest : public PlatformTest {
 protected:
  MdiTest() {
    RegisterWindowClass("frame", FrameProc, 0, 0x000000);
    RegisterWindowClass("doc", DocProc);
    CreateParams p;
    p.class_name = "frame";
    p.title = "Demo";
    p.rect = ScreenRect();
    p.style = kStyleHidden;
    frame_ = CreateWin(p);
    ShowWin(frame_, kShowMaximized);
    client_ = MdiCreateClient(frame_, ClientRect(frame_));
    for (const char* t : {"one", "two", "three"})
      kids_.push_back(MdiCreateChild(client_, "doc", t, CellRect(2, 2, 30, 8)));
    Pump();
  }
  Window frame_ = 0, client_ = 0;
  std::vector<Window> kids_;
};

TEST_F(MdiTest, NewestChildIsActiveAndNextCyclesThroughAll) {
  EXPECT_EQ(MdiGetActive(client_), kids_[2]);
  EXPECT_EQ(GetFocus(), kids_[2]);
  std::vector<Window> seen;
  for (int i = 0; i < 3; ++i) seen.push_back(MdiNext(client_));
  EXPECT_EQ(seen, (std::vector<Window>{kids_[1], kids_[0], kids_[2]}));
  EXPECT_EQ(MdiNext(client_, true), kids_[0]);
  // Ctrl+F6 walks too, Ctrl+F4 closes the active child.
  Message m;
  m.msg = kMsgKeyDown;
  m.a = kVkF4;
  m.modifiers = KEY_CTRL_CODE;
  EXPECT_TRUE(MdiTranslateKeys(client_, m));
  EXPECT_FALSE(IsWin(kids_[0]));
  EXPECT_NE(MdiGetActive(client_), 0u);
}

TEST_F(MdiTest, TileHorizontallyAndVertically) {
  EXPECT_EQ(MdiTile(client_, TileKind::kHorizontal), 3);
  Pump();
  ExpectGolden("mdi_tile_horizontal");
  EXPECT_EQ(WindowRect(kids_[2]).width(), ClientRect(client_).width());
  EXPECT_EQ(MdiTile(client_, TileKind::kVertical), 3);
  Pump();
  ExpectGolden("mdi_tile_vertical");
  EXPECT_EQ(WindowRect(kids_[0]).height(), ClientRect(client_).height());
}

TEST_F(MdiTest, CascadeKeepsTheActiveWindowOnTop) {
  MdiActivate(kids_[0]);
  EXPECT_EQ(MdiCascade(client_), 3);
  Pump();
  ExpectGolden("mdi_cascade");
  EXPECT_EQ(GetChildren(client_).front(), kids_[0]);
  EXPECT_EQ(WindowRect(kids_[0]).left, 4 * kCellWidthPixels);
}

TEST_F(MdiTest, MaximiseMergesTheTitleAndRestoreBringsBackTheRectangle) {
  MdiTile(client_, TileKind::kVertical);
  const Rect before = WindowRect(kids_[1]);
  MdiMaximize(kids_[1]);
  Pump();
  ExpectGolden("mdi_maximized");
  EXPECT_EQ(GetText(frame_), "Demo - [two]");
  EXPECT_EQ(ClientRect(kids_[1]), ClientRect(client_));  // no frame while maximised
  bool max = false;
  EXPECT_EQ(MdiGetActive(client_, &max), kids_[1]);
  EXPECT_TRUE(max);
  // Activating another child passes the maximised state on.
  MdiActivate(kids_[0]);
  EXPECT_EQ(GetShowState(kids_[0]), ShowState::kMaximized);
  EXPECT_EQ(GetShowState(kids_[1]), ShowState::kNormal);
  EXPECT_EQ(GetText(frame_), "Demo - [one]");
  // A new child is created maximised too.
  Window four = MdiCreateChild(client_, "doc", "four", CellRect(1, 1, 10, 5));
  EXPECT_EQ(GetShowState(four), ShowState::kMaximized);
  EXPECT_EQ(GetText(frame_), "Demo - [four]");
  MdiRestore(four);
  EXPECT_EQ(GetText(frame_), "Demo");
  EXPECT_EQ(WindowRect(four), CellRect(1, 1, 10, 5));
  MdiActivate(kids_[1]);
  EXPECT_EQ(WindowRect(kids_[1]), before);
  Pump();
  ExpectGolden("mdi_restored");
}

TEST_F(MdiTest, TileSkipsDisabledAndMinimisedWindows) {
  const Rect disabled_rect = WindowRect(kids_[0]);
  EnableWin(kids_[0], false);
  MdiMinimize(kids_[1]);
  EXPECT_EQ(MdiTile(client_, TileKind::kHorizontal), 1);
  EXPECT_EQ(WindowRect(kids_[0]), disabled_rect);
  // The icon keeps its row at the bottom; the tiled window stays above it.
  EXPECT_EQ(WindowRect(kids_[1]).bottom, ClientRect(client_).bottom);
  EXPECT_LE(WindowRect(kids_[2]).bottom, WindowRect(kids_[1]).top);
  Pump();
  ExpectGolden("mdi_tile_skips");
  // A click on the icon's restore box restores it.
  const Rect icon = ScreenRectOf(kids_[1]);
  backend_.Click(icon.right - 12, icon.top + 8);
  Pump();
  EXPECT_EQ(GetShowState(kids_[1]), ShowState::kNormal);
}

// When the client shrinks, children it no longer holds come back inside: moved when their size
// fits, shrunk when not; a maximised child's restored rectangle too. Children inside stay put.
TEST_F(MdiTest, ShrinkingTheClientBringsChildrenBackInside) {
  MoveWin(kids_[0], CellRect(1, 1, 10, 4));
  MoveWin(kids_[1], CellRect(40, 12, 20, 6));
  MoveWin(kids_[2], CellRect(5, 2, 60, 20));
  Pump();

  MoveWin(client_, CellRect(0, 0, 30, 10));
  Pump();
  EXPECT_EQ(WindowRect(kids_[0]), CellRect(1, 1, 10, 4));   // inside: untouched
  EXPECT_EQ(WindowRect(kids_[1]), CellRect(10, 4, 20, 6));  // moved, same size
  EXPECT_EQ(WindowRect(kids_[2]), CellRect(0, 0, 30, 10));  // shrunk to the client

  MdiMaximize(kids_[2]);
  SetRestoredRect(kids_[2], CellRect(25, 8, 10, 4));
  MoveWin(client_, CellRect(0, 0, 20, 5));
  Pump();
  EXPECT_EQ(WindowRect(kids_[2]), ClientRect(client_));
  EXPECT_EQ(GetRestoredRect(kids_[2]), CellRect(10, 1, 10, 4));
}

TEST_F(MdiTest, MouseActivatesChildrenAndMovesThemByTheCaption) {
  MdiTile(client_, TileKind::kVertical);
  Pump();
  const Rect r0 = ScreenRectOf(kids_[0]);
  backend_.Click(r0.left + 24, r0.top + 40);  // inside the first child's client area
  Pump();
  EXPECT_EQ(MdiGetActive(client_), kids_[0]);
  // Drag by the caption two cells right and one down.
  backend_.MouseDown(r0.left + 80, r0.top + 8);
  backend_.MouseMove(r0.left + 96, r0.top + 24);
  backend_.MouseUp(r0.left + 96, r0.top + 24);
  Pump();
  EXPECT_EQ(ScreenRectOf(kids_[0]).left, r0.left + 16);
  EXPECT_EQ(ScreenRectOf(kids_[0]).top, r0.top + 16);
  // The maximise box maximises.
  const Rect r1 = ScreenRectOf(kids_[1]);
  backend_.Click(r1.right - 24, r1.top + 8);
  Pump();
  EXPECT_EQ(GetShowState(kids_[1]), ShowState::kMaximized);
}

TEST_F(MdiTest, AMaximisedChildPutsItsBoxesOnTheFramesMenuBar) {
  SetWindowMenu(frame_, LoadMenuFromText("POPUP \"&File\"\n ITEM \"E&xit\" 1\nEND\n"));
  MoveWin(client_, ClientRect(frame_));
  MdiMaximize(kids_[0]);
  Pump();
  ExpectGolden("mdi_maximized_menu");
  EXPECT_EQ(backend_.RowText(0).substr(0, 12), "[■]  File ");
  // The child's title stands before its boxes, as it has no caption of its own.
  EXPECT_NE(backend_.RowText(0).find("one [↓][↕]"), std::string::npos) << backend_.RowText(0);
  // Its first row is the client's: repainting the child's non-client parts leaves it alone.
  SetScrollRange(kids_[0], kScrollVertical, 0, 10, true);
  Pump();
  EXPECT_EQ(backend_.RowText(1).substr(0, 11), "text of one");
  // The restore box at the bar's right end restores the child.
  backend_.ClickCell(78, 0);
  Pump();
  EXPECT_EQ(GetShowState(kids_[0]), ShowState::kNormal);
  EXPECT_EQ(GetText(frame_), "Demo");
  // The minimise box, after maximising again, minimises it.
  MdiMaximize(kids_[0]);
  Pump();
  backend_.ClickCell(75, 0);
  Pump();
  EXPECT_EQ(GetShowState(kids_[0]), ShowState::kMinimized);
}

// Items that reach the bar's right end keep their place: the maximised child's boxes are neither
// drawn over them nor clicked there.
TEST_F(MdiTest, ABarFullOfItemsHidesTheMaximisedChildsBoxes) {
  std::string text;
  for (int i = 1; i <= 6; ++i)
    text +=
        "POPUP \"Item" + std::to_string(i) + "abcd\"\n ITEM \"x\" " + std::to_string(i) + "\nEND\n";
  text += "POPUP \"Help\"\n ITEM \"x\" 7\nEND\n";  // ends two cells before the bar's end
  SetWindowMenu(frame_, LoadMenuFromText(text));
  MoveWin(client_, ClientRect(frame_));
  MdiMaximize(kids_[0]);
  Pump();
  const std::string bar = backend_.RowText(0);
  EXPECT_NE(bar.find("Item6abcd  Help"), std::string::npos) << bar;
  EXPECT_EQ(bar.find("[↓]"), std::string::npos) << bar;
  EXPECT_EQ(bar.find("↕"), std::string::npos) << bar;
  backend_.ClickCell(78, 0);
  Pump();
  EXPECT_EQ(GetShowState(kids_[0]), ShowState::kMaximized);
}

TEST_F(MdiTest, DoubleClickOnTheSystemMenuBoxClosesTheChild) {
  MdiTile(client_, TileKind::kVertical);
  Pump();
  const Rect r = ScreenRectOf(kids_[0]);
  // The first click opens the system menu; the second, within the double-click time, closes.
  backend_.Click(r.left + 2 * kCellWidthPixels + 4, r.top + 8);
  backend_.Click(r.left + 2 * kCellWidthPixels + 4, r.top + 8);
  Pump();
  EXPECT_FALSE(IsWin(kids_[0]));
  // A single click opens it; Down to Minimize (Restore is greyed but highlighted first), Enter.
  const Rect r1 = ScreenRectOf(kids_[1]);
  backend_.Click(r1.left + 2 * kCellWidthPixels + 4, r1.top + 8);
  backend_.PressKey(kVkDown);
  backend_.PressKey(kVkEnter);
  Pump();
  EXPECT_EQ(GetShowState(kids_[1]), ShowState::kMinimized);
}

}  // namespace
}  // namespace vq::platform::test
