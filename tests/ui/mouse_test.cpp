// The mouse over an editing window described by a fake geometry: cell positions at the edges of
// a window with a gutter and a horizontal scroll, the cursor shapes, dragging the margin (and Esc
// cancelling it), the scroll bar's line steps, and creating windows by dragging.
#include "ui/mouse.h"

#include "command/input/seams.h"
#include "ground/system_flags.h"
#include "menus_fixture.h"
#include "platform/keys.h"
#include "velquill/input.h"
#include "velquill/menus.h"
#include "velquill/storage.h"

namespace vq::ui::test {
namespace {

namespace pf = vq::platform;

EditGeometry g_geometry;
pf::Window g_edit = 0;
std::vector<std::string> g_calls;

intptr_t EditProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (MouseEditMessage(w, msg, a, b)) return msg == pf::kMsgSetCursor ? 1 : 0;
  return pf::DefaultProc(w, msg, a, b);
}

intptr_t ClientProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (MouseClientMessage(w, msg, a, b)) return 0;
  return pf::DefaultProc(w, msg, a, b);
}

class MouseTest : public UiTest {
 protected:
  MouseTest() {
    g_calls.clear();
    // Text starts 4 pixels in, after a gutter of 5 cells; the view is scrolled to column 11.
    g_geometry = EditGeometry{8, 16, 4, 0, 5, 11, 30, 60};
    pf::RegisterWindowClass("testclient", ClientProc, 0, 0x202020);
    pf::RegisterWindowClass("testedit", EditProc, pf::kClassDoubleClicks, 0x000000);
    pf::CreateParams p;
    p.class_name = "testclient";
    p.parent = frame_;
    p.style = pf::kStyleChild;
    p.rect = {0, 0, 640, 320};
    client_ = pf::CreateWin(p);
    p.class_name = "testedit";
    p.parent = client_;
    p.rect = {80, 32, 560, 288};
    g_edit = pf::CreateWin(p);
    MouseWindows& s = MouseWindowSlots();
    s.geometry = [](pf::Window w, EditGeometry* out) {
      if (w != g_edit) return false;
      *out = g_geometry;
      return true;
    };
    s.setMargin = [](pf::Window, int column) {
      g_calls.push_back("margin " + std::to_string(column));
    };
    s.scrollColumns = [](pf::Window, int columns) {
      g_geometry.leftColumn = std::max(1, g_geometry.leftColumn + columns);
      g_calls.push_back("hscroll " + std::to_string(columns));
    };
    s.scrollLines = [](pf::Window, int lines) {
      g_calls.push_back("lines " + std::to_string(lines));
    };
    s.scrollPage = [](pf::Window, int pages) {
      g_calls.push_back("page " + std::to_string(pages));
    };
    s.scrollToThumb = [](pf::Window, int position) {
      g_calls.push_back("thumb " + std::to_string(position));
    };
    s.createWindow = [](const pf::Rect& r, bool newBuffer) {
      g_calls.push_back("create " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                        std::to_string(r.width()) + "x" + std::to_string(r.height()) +
                        (newBuffer ? " new" : ""));
    };
    s.showStatus = [](const char* text) { g_status = text; };
    Pump();
  }
  ~MouseTest() override { MouseReset(); }
  // The screen pixel at the centre of the edit window's client cell (cx, cy).
  pf::Point Screen(int cx, int cy) { return pf::ClientToScreen(g_edit, {cx * 8 + 4, cy * 16 + 8}); }
  pf::Window client_ = 0;
};

TEST_F(MouseTest, CellPositionsAtTheEdgesOfAWindowWithAGutterAndAScroll) {
  struct Case {
    int x, y;  // client pixels
    int column, row;
  } cases[] = {
      {44, 0, 0, 0},       // the first pixel of the text area
      {47, 15, 0, 0},      // left half of the first cell: its left boundary
      {48, 16, 0, 1},      // the middle of the first cell still rounds to its left boundary
      {49, 16, 1, 1},      // past the middle: the next boundary
      {43, 16, -1, 1},     // the last pixel of the gutter rounds down
      {4, 31, -5, 1},      // the first pixel of the gutter
      {0, 32, -6, 2},      // left of the gutter
      {479, 255, 54, 15},  // the last pixel of the window
  };
  for (const Case& c : cases) {
    pf::Send(g_edit, pf::kMsgMouseMove, 0, pf::PackPoint(c.x, c.y));
    EXPECT_EQ(MouseCursorX(), c.column) << c.x;
    EXPECT_EQ(MouseCursorY(), c.row) << c.y;
  }
  // Moves leave the start position; presses and releases set it.
  pf::Send(g_edit, pf::kMsgLeftDown, pf::kMouseLeft, pf::PackPoint(44, 16));
  EXPECT_EQ(MouseButtons(), LEFT_DOWN_MASK);
  pf::Send(g_edit, pf::kMsgMouseMove, pf::kMouseLeft | pf::kMouseRight, pf::PackPoint(100, 48));
  EXPECT_EQ(MouseButtons(), LEFT_DOWN_MASK | RIGHT_DOWN_MASK);
  EXPECT_EQ(MouseCursorStartX(), 0);
  EXPECT_EQ(MouseCursorStartY(), 1);
  EXPECT_EQ(MouseCursorX(), 7);
  pf::Send(g_edit, pf::kMsgLeftUp, 0, pf::PackPoint(100, 48));
  EXPECT_EQ(MouseCursorStartX(), 7);
  EXPECT_EQ(MouseButtons(), 0);
  // A move still queued is taken before the position is reported.
  const pf::Point queued = pf::ClientToScreen(g_edit, {44 + 8 * 9 + 4, 5 * 16 + 8});
  backend_.MouseMove(queued.x, queued.y);
  EXPECT_EQ(MouseCursorX(), 9);
  EXPECT_EQ(MouseCursorY(), 5);
  // A window without a cell size records nothing.
  g_geometry.cellWidth = 0;
  pf::Send(g_edit, pf::kMsgMouseMove, 0, pf::PackPoint(44, 0));
  EXPECT_EQ(MouseCursorX(), 9);
}

// Clicks and double clicks on the edit window reach the keymaps as mouse keys, and the commands
// they run find the clicked cell.
TEST_F(MouseTest, ClicksAndDoubleClicksReachTheKeymapsWithTheirCell) {
  BufSwitchBuffer(BufCreate("scratch", nullptr, 0));
  g_inputSeams.isEditWindow = [](pf::Window w) { return w == g_edit; };
  pf::SetDoubleClickTime(500);
  KmapAssign("<Mouse_left_click>", "BufInsertStr c");
  KmapAssign("<Mouse_left_dbl_click>", "BufInsertStr d");
  KmapAssign("<Mouse_left_up>", "BufInsertStr u");
  KmapAssign("<F6>", "KmapProcessEnd");
  const pf::Point cell = Screen(5 + 7, 3);
  backend_.Click(cell.x, cell.y);
  backend_.Click(cell.x, cell.y);
  backend_.PressKey(pf::kVkF6);
  KmapProcessBegin();
  EXPECT_EQ(BufferText(), "cdu");  // click; double click; the second release
  EXPECT_EQ(MouseCursorX(), 7);
  EXPECT_EQ(MouseCursorY(), 3);
  g_inputSeams = InputSeams{};
}

TEST_F(MouseTest, CursorShapesOverTheGutterTheRuleAndTheText) {
  const pf::Point gutter = Screen(2, 1);
  backend_.MouseMove(gutter.x, gutter.y);
  Pump();
  EXPECT_EQ(pf::GetCursorShape(), "cur_rtarrow");
  // The margin (column 30, the view from 11) has its rule in the text cell 19.
  const pf::Point rule = Screen(5 + 19, 1);
  backend_.MouseMove(rule.x, rule.y);
  Pump();
  EXPECT_EQ(pf::GetCursorShape(), "cur_moveHorz");
  const pf::Point text = Screen(5 + 3, 1);
  backend_.MouseMove(text.x, text.y);
  Pump();
  EXPECT_EQ(pf::GetCursorShape(), "arrow");
  SetSystemFlags(QSystemFlags() | SYSFLAG_IBEAM_CURSOR);
  backend_.MouseMove(text.x + 8, text.y);
  Pump();
  EXPECT_EQ(pf::GetCursorShape(), "ibeam");
}

TEST_F(MouseTest, DraggingTheMarginSetsTheColumnUnderTheMouse) {
  const pf::Point rule = Screen(5 + 19, 2);
  const pf::Point to = Screen(5 + 24, 2);
  backend_.MouseMove(to.x, to.y, 0);
  backend_.SetIdleHook([&] {
    if (g_status == "Column 34") backend_.MouseUp(to.x, to.y);
  });
  pf::Send(g_edit, pf::kMsgLeftDown, pf::kMouseLeft,
           pf::PackPoint(pf::ScreenToClient(g_edit, rule).x, 40));
  // The mouse is 24 cells (less the text area's 4-pixel offset) into the text of a view that
  // starts at column 11: the nearer boundary is the right edge of column 34.
  EXPECT_EQ(g_calls, std::vector<std::string>{"margin 34"});
  EXPECT_EQ(g_status, "");
}

TEST_F(MouseTest, EscapeCancelsAMarginDrag) {
  const pf::Point rule = Screen(5 + 19, 2);
  const pf::Point to = Screen(5 + 2, 2);
  backend_.MouseMove(to.x, to.y, 0);
  backend_.PressKey(pf::kVkEscape);
  pf::Send(g_edit, pf::kMsgLeftDown, pf::kMouseLeft,
           pf::PackPoint(pf::ScreenToClient(g_edit, rule).x, 40));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_status, "");
}

TEST_F(MouseTest, ScrollBarLineStepsSpeedUpWithin100Ms) {
  pf::Send(g_edit, pf::kMsgVScroll, pf::kScrollLineDown);
  backend_.AdvanceTime(50);
  pf::Send(g_edit, pf::kMsgVScroll, pf::kScrollLineDown);
  backend_.AdvanceTime(100);
  pf::Send(g_edit, pf::kMsgVScroll, pf::kScrollLineUp);
  pf::Send(g_edit, pf::kMsgVScroll, pf::kScrollPageDown);
  pf::Send(g_edit, pf::kMsgVScroll, pf::kScrollThumbTrack, 40);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"lines 1", "lines 3", "lines -1", "page 1", "thumb 40"}));
}

TEST_F(MouseTest, DraggingInTheClientCreatesAWindowLargerThan50Pixels) {
  auto drag = [&](int w, int h) {
    const pf::Point from = pf::ClientToScreen(client_, {20, 20});
    backend_.MouseMove(from.x + w, from.y + h, 0);
    backend_.MouseUp(from.x + w, from.y + h);
    pf::Send(client_, pf::kMsgLeftDown, pf::kMouseLeft, pf::PackPoint(20, 20));
    Pump();
  };
  drag(100, 100);
  EXPECT_TRUE(g_calls.empty());  // switched off
  EXPECT_EQ(MouseCreateWin(1), 0);
  drag(56, 208);
  drag(48, 208);  // 48 wide: too narrow
  EXPECT_EQ(g_calls, std::vector<std::string>{"create 20,20 56x208 new"});
  EXPECT_EQ(MouseCreateWin(0), 1);
}

}  // namespace
}  // namespace vq::ui::test
