// The mouse over the real editing windows: cell positions at the edges of a window with a gutter
// and a horizontal scroll, a margin drag reaching the window's margin column, the vertical scroll
// bar's steps and thumb, and a window dragged out in the MDI client.
#include <string>

#include "platform/keys.h"
#include "ui/mouse.h"
#include "velquill/menus.h"
#include "view_fixture.h"

namespace vq::test {
namespace {

namespace pf = vq::platform;

class WindowMouseTest : public ViewFixture {
 protected:
  // A window of 60 x 12 cells with the line-number gutter and 40 numbered lines, its view
  // scrolled to column 11.
  WindowMouseTest() {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + std::string(70, 'x') + "\n";
    win_ = Window(0, 0, 60, 12);
    Lay(text);
    WinSetSysFlags(WinQSysFlags() | WINDOW_LINENUMBERS);
    WinSetTopLeft(1, 11);
    Show();
    handle_ = win_->state.handle;
  }
  // Client pixel of the text area's left edge: the margin cells, then the gutter.
  int TextLeft() const {
    const auto& s = win_->state;
    return ((s.marginWidth + s.cellWidth - 1) / s.cellWidth + s.numberWidth) * s.cellWidth;
  }
  HWINDOW win_ = nullptr;
  pf::Window handle_ = 0;
};

TEST_F(WindowMouseTest, CellPositionsAtTheEdgesOfAGutteredScrolledWindow) {
  ASSERT_EQ(win_->state.numberWidth, 10);
  ASSERT_EQ(WinQLeftColumn(), 11);
  const int left = TextLeft();
  const pf::Rect client = pf::ClientRect(handle_);
  struct Case {
    int x, y;
    int column, row;
  } cases[] = {
      {left, 0, 0, 0},                       // the first text pixel: the first visible column
      {left + 3, 15, 0, 0},                  // left half of the first cell
      {left + 5, 16, 1, 1},                  // past its middle: the next boundary
      {left - 1, 16, -1, 1},                 // the gutter's last pixel rounds down
      {0, 16, -10, 1},                       // the gutter's first pixel
      {client.right - 1, client.bottom - 1,  // the window's last pixel
       (client.right - 1 - left + 3) / 8, (client.bottom - 1) / 16},
  };
  for (const Case& c : cases) {
    pf::Send(handle_, pf::kMsgMouseMove, 0, pf::PackPoint(c.x, c.y));
    EXPECT_EQ(MouseCursorX(), c.column) << c.x;
    EXPECT_EQ(MouseCursorY(), c.row) << c.y;
  }
  // A press sets the start position; the horizontal scroll does not shift the cell.
  pf::Send(handle_, pf::kMsgLeftDown, pf::kMouseLeft, pf::PackPoint(left + 8 * 4, 16 * 3));
  pf::Send(handle_, pf::kMsgLeftUp, 0, pf::PackPoint(left + 8 * 4, 16 * 3));
  EXPECT_EQ(MouseCursorStartX(), 4);
  EXPECT_EQ(MouseCursorStartY(), 3);
}

TEST_F(WindowMouseTest, DraggingTheMarginRuleSetsTheWindowsMarginColumn) {
  WinVisibleMarginColumn(30);
  Show();
  // Column 30 of a view from column 11 is the 20th text cell; the rule is in it.
  const int y = 16 * 2 + 8;
  const pf::Point rule = pf::ClientToScreen(handle_, {TextLeft() + 19 * 8 + 4, y});
  const pf::Point to = pf::ClientToScreen(handle_, {TextLeft() + 25 * 8 + 4, y});
  backend_.MouseMove(rule.x, rule.y, 0);
  Show();
  EXPECT_TRUE(ui::MouseOverMarginRule(handle_));
  backend_.MouseDown(rule.x, rule.y);
  backend_.MouseMove(to.x, to.y, pf::kMouseLeft);
  backend_.MouseUp(to.x, to.y);
  Show();
  // 25 cells and a half into a view from column 11: the nearer boundary is the right edge of
  // column 35.
  EXPECT_EQ(WinVisibleMarginColumn(-1), 35);
}

TEST_F(WindowMouseTest, ScrollBarStepsPagesAndThumbMoveTheView) {
  pf::Send(handle_, pf::kMsgVScroll, pf::kScrollLineDown);
  EXPECT_EQ(WinQFirstLine(), 2);
  pf::Send(handle_, pf::kMsgVScroll, pf::kScrollLineDown);  // within 100 ms: three lines
  EXPECT_EQ(WinQFirstLine(), 5);
  pf::Send(handle_, pf::kMsgVScroll, pf::kScrollThumbTrack, 64);  // half way down 41 lines
  EXPECT_EQ(WinQFirstLine(), 20);
  const int before = WinQFirstLine();
  pf::Send(handle_, pf::kMsgVScroll, pf::kScrollPageUp);
  EXPECT_LT(WinQFirstLine(), before);
}

TEST_F(WindowMouseTest, DraggingInTheClientCreatesAWindow) {
  MouseCreateWin(1);
  const pf::Rect client = pf::ClientRect(client_);
  const pf::Point from = pf::ClientToScreen(client_, {client.right - 200, client.bottom - 120});
  const pf::Point to = pf::ClientToScreen(client_, {client.right - 40, client.bottom - 24});
  // The fixture's MDI client has the platform's procedure; the editor's hands its presses to
  // the mouse in the same way.
  backend_.MouseMove(to.x, to.y);
  backend_.MouseUp(to.x, to.y);
  const pf::Point press = pf::ScreenToClient(client_, from);
  EXPECT_TRUE(ui::MouseClientMessage(client_, pf::kMsgLeftDown, pf::kMouseLeft,
                                     pf::PackPoint(press.x, press.y)));
  Show();
  HWINDOW made = WinQCurrentWindow();
  ASSERT_NE(made, win_);
  EXPECT_EQ(WinQAttached(made), buffer_);
  const pf::Rect r = pf::WindowRect(made->state.handle);
  EXPECT_EQ(r.left, client.right - 200);
  EXPECT_EQ(r.top, client.bottom - 120);
  EXPECT_EQ(r.width(), 160);
  EXPECT_EQ(r.height(), 96);
  MouseCreateWin(0);
}

}  // namespace
}  // namespace vq::test
