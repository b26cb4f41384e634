// The ribbon and the toolbox: buttons and controls by identifier, a click running the bound
// command (and a release outside running nothing), Enter in a control, the toolbox kept on the
// desktop, the layout values, and the ribbon drawn as a row of text buttons.
#include "ui/ribbon.h"

#include "ground/system_flags.h"
#include "menus_fixture.h"
#include "platform/keys.h"
#include "platform/paint.h"
#include "velquill/command.h"
#include "velquill/menus.h"
#include "velquill/storage.h"

namespace vq::ui::test {
namespace {

namespace pf = vq::platform;

// The fixture makes a scratch buffer current, turns the ribbon flag on, starts the bars on the
// fixture's frame, and pumps so the bars exist before a test uses them.
class RibbonTest : public UiTest {
 protected:
  RibbonTest() {
    BufSwitchBuffer(BufCreate("scratch", nullptr, 0));
    SetSystemFlags(QSystemFlags() | SYSFLAG_SHOW_RIBBON);
    BarsStart(frame_);
    Pump();
  }
  // A press and a release on the ribbon, in its client pixels.
  void Click(int x, int y, int upX, int upY) {
    const pf::Window r = WinQHRibbon();
    pf::Send(r, pf::kMsgLeftDown, pf::kMouseLeft, pf::PackPoint(x, y));
    pf::Send(r, pf::kMsgMouseMove, pf::kMouseLeft, pf::PackPoint(upX, upY));
    pf::Send(r, pf::kMsgLeftUp, 0, pf::PackPoint(upX, upY));
    Pump();
  }
};

TEST_F(RibbonTest, IdentifiersAreUniqueOnEachBar) {
  // The first free identifier on an empty ribbon is 100, and it becomes 101 once 100 is used; the
  // toolbox counts separately.
  EXPECT_EQ(RibbonQUnusedID(), 100);
  EXPECT_EQ(RibbonAddButton(0, 0, 48, 16, 100, "Save", "BufInsertStr save"), 1);
  EXPECT_EQ(RibbonQUnusedID(), 101);
  EXPECT_EQ(ToolboxQUnusedID(), 100);
  // Reusing 100 replaces the Save button, so only Undo is left.
  EXPECT_EQ(RibbonAddButton(64, 0, 48, 16, 100, "Undo", "BufInsertStr undo"), 1);
  EXPECT_STREQ(RibbonQBinding(100), "BufInsertStr undo");
  RibbonControlInfo info;
  EXPECT_EQ(RibbonQFirstControl(&info), 1);
  EXPECT_STREQ(info.name, "Undo");
  // The 48 passed as the width is reported as 49.
  EXPECT_EQ(info.width, 49);
  EXPECT_EQ(RibbonQNextControl(&info), 0);  // the old button is gone

  // An identifier of 0, a null name, an unknown class name or a control with identifier 0 is
  // refused with 0.
  EXPECT_EQ(RibbonAddButton(0, 0, 48, 16, 0, "NoId", "x"), 0);
  EXPECT_EQ(RibbonAddButton(0, 0, 48, 16, 101, nullptr, "x"), 0);
  EXPECT_EQ(RibbonAddControl(nullptr, 0, 0, 80, 16, 102, 0, "NoSuchClass", ""), 0);
  EXPECT_EQ(RibbonAddControl(nullptr, 0, 0, 80, 16, 0, 0, "#edit", ""), 0);
  EXPECT_EQ(RibbonAddControl(nullptr, 200, 0, 80, 16, 102, 0, "#edit", "find"), 1);
  // Only windowed controls map to a handle: the edit control does, an unknown handle maps to 0,
  // and a button has no handle.
  const uint32_t edit = RibbonQIDHWnd(102);
  EXPECT_NE(edit, 0u);
  EXPECT_EQ(RibbonQHWndID(edit), 102);
  EXPECT_EQ(RibbonQHWndID(12345), 0);
  EXPECT_EQ(RibbonQIDHWnd(100), 0u);  // buttons have no window

  EXPECT_EQ(RibbonControlAssign(100, nullptr), 1);
  EXPECT_EQ(RibbonQBinding(100), nullptr);
  EXPECT_EQ(RibbonControlAssign(999, "x"), 0);
  // RibbonSetItem and RibbonAddItem return the identifier on success and 0 otherwise.
  EXPECT_EQ(RibbonSetItem(100, nullptr, 3, 1, "Redo", nullptr, "BufInsertStr redo"), 100);
  EXPECT_EQ(RibbonSetItem(999, nullptr, 3, 1, "Redo", nullptr, nullptr), 0);
  EXPECT_EQ(RibbonAddItem(103, nullptr, 120, 0, 40, 16, 3, "Find", "Search for text.", "x"), 103);
  EXPECT_EQ(RibbonAddItem(104, nullptr, 120, 0, 40, 16, 7, "Bad", nullptr, "x"), 0);
  // Deleting the control destroys its window, and deleting the same identifier a second time gives
  // 0.
  EXPECT_EQ(RibbonDelControl(102), 1);
  EXPECT_FALSE(pf::IsWin(edit));
  EXPECT_EQ(RibbonDelControl(100), 1);
  EXPECT_EQ(RibbonDelControl(100), 0);
  EXPECT_EQ(RibbonDlg(), 1);
  EXPECT_EQ(ToolboxDlg(), 1);
}

TEST_F(RibbonTest, AClickRunsTheCommandAndAReleaseOutsideRunsNothing) {
  RibbonAddButton(0, 0, 48, 16, 100, "Save", "BufInsertStr clicked");
  // The button covers x 0 to 47, so a release at x 200 runs nothing, while a release at x 16 runs
  // the command.
  Click(8, 8, 200, 8);  // pressed, dragged off, released outside
  EXPECT_EQ(BufferText(), "");
  Click(8, 8, 16, 8);
  EXPECT_EQ(BufferText(), "clicked");
  // After the button moves to x 160, a click at x 8 hits nothing, and x 168 is 8 pixels inside its
  // new place.
  RibbonControlPos(100, 160, 0);
  Click(8, 8, 8, 8);  // nothing there any more
  Click(168, 8, 168, 8);
  EXPECT_EQ(BufferText(), "clickedclicked");
}

TEST_F(RibbonTest, HelpTextsShowWhileTheMouseIsOverAButton) {
  RibbonAddItem(100, nullptr, 0, 0, 48, 16, 3, "Save", "Write the buffer.", "x");
  const pf::Window r = WinQHRibbon();
  // Hovering shows the item's help text in the status; moving off leaves " "; with the hide flag
  // set, hovering shows nothing.
  pf::Send(r, pf::kMsgMouseMove, 0, pf::PackPoint(8, 8));
  EXPECT_EQ(g_status, "Write the buffer.");
  pf::Send(r, pf::kMsgMouseMove, 0, pf::PackPoint(300, 8));
  EXPECT_EQ(g_status, " ");
  SetSystemFlags(QSystemFlags() | SYSFLAG_HIDE_BUTTON_MSGS);
  pf::Send(r, pf::kMsgMouseMove, 0, pf::PackPoint(8, 8));
  EXPECT_EQ(g_status, " ");
}

TEST_F(RibbonTest, EnterInAControlRunsItsCommandWithItsWindowAndIdentifier) {
  ASSERT_EQ(RibbonAddControl(nullptr, 200, 0, 80, 16, 102, 0, "#edit", ""), 1);
  RibbonControlAssign(102, "BufInsertStr");
  pf::SetFocus(RibbonQIDHWnd(102));
  // With the edit control focused, the command message runs its bound command, and the command
  // receives the control's window handle, which is then inserted as decimal text.
  pf::Send(WinQHRibbon(), pf::kMsgCommand, pf::PackCommand(1, 0), 0);
  EXPECT_EQ(BufferText(), std::to_string(RibbonQIDHWnd(102)));
}

TEST_F(RibbonTest, TheToolboxStaysOnTheDesktop) {
  SetSystemFlags(QSystemFlags() | SYSFLAG_SHOW_TOOLBOX);
  ToolboxRedraw();
  EXPECT_TRUE(pf::IsVisible(WinQHToolbox()));
  // A negative width is refused with 0.
  EXPECT_EQ(ToolboxSetWidth(-5), 0);
  EXPECT_EQ(ToolboxSetWidth(160), 160);
  // The height returned is 32 plus half the caption height plus 4.
  EXPECT_EQ(ToolboxSetHeight(32), 32 + pf::GetMetric(pf::kMetricCaptionHeight) / 2 + 4);
  const pf::Rect desk = pf::ScreenRect();
  // The toolbox is asked to go 20 pixels left of the desktop and 500 below it, and it is pulled
  // back: left 0, top 60 above the bottom.
  EXPECT_EQ(ToolboxControlPos(0, -20, desk.bottom + 500), 1);
  const pf::Rect r = pf::WindowRect(WinQHToolbox());
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, desk.bottom - 60);
  EXPECT_EQ(ToolboxAddButton(0, 0, 40, 16, 100, "Go", "BufInsertStr go"), 1);
  // The toolbox has its own identifiers, so its 100 is unknown to the ribbon.
  EXPECT_EQ(RibbonQBinding(100), nullptr);  // the twins address different bars
  EXPECT_STREQ(ToolboxQBinding(100), "BufInsertStr go");
}

TEST_F(RibbonTest, LayoutValues) {
  // INT_MIN passed through the command is limited to 1 << 20 (1048576) rather than overflowing
  // when its sign is flipped; -32 gives 32.
  EXPECT_EQ(LibFunctionExec("RibbonSetHeight -2147483648"), 1 << 20);  // no overflow, bounded
  EXPECT_EQ(RibbonSetHeight(-32), 32);
  EXPECT_EQ(RibbonQHeight(), 32);
  // The bottom height is limited to the client height minus the 32 used at the top.
  EXPECT_EQ(RibbonSetBottomHeight(100000), pf::ClientRect(frame_).height() - 32);
  EXPECT_EQ(RibbonSetBottomHeight(48), 48);
  EXPECT_EQ(RibbonTopHeight(0), 0);
  EXPECT_EQ(RibbonTopHeight(20), 20);
  // A negative top height leaves 20 in place.
  EXPECT_EQ(RibbonTopHeight(-3), 20);
  EXPECT_EQ(RibbonLeftWidth(64), 64);
  EXPECT_EQ(RibbonViewSidebar(1), 0);
  EXPECT_EQ(RibbonViewSidebar(0), 1);
}

TEST_F(RibbonTest, ClosingTheRibbonClearsItsFlag) {
  EXPECT_TRUE(pf::IsVisible(WinQHRibbon()));
  // Closing the window clears the ribbon flag and hides the window.
  pf::Send(WinQHRibbon(), pf::kMsgClose);
  EXPECT_FALSE(QSystemFlags() & SYSFLAG_SHOW_RIBBON);
  EXPECT_FALSE(pf::IsVisible(WinQHRibbon()));
}

TEST_F(RibbonTest, TheRibbonIsARowOfTextButtons) {
  RibbonAddButton(0, 0, 48, 16, 100, "Save", "x");
  RibbonAddBitmap(nullptr, 56, 0, 101, "open", "x", "Open a file.");
  RibbonAddButton(112, 0, 64, 16, 102, "Search", "x");
  RibbonSetItem(102, nullptr, 3, 1, "Search", nullptr, nullptr);
  // The golden file holds the row of text buttons, including the bitmap item.
  ExpectGolden("ribbon_buttons");
}

}  // namespace
}  // namespace vq::ui::test
