// The frame on the headless backend: what it holds (menu bar, MDI client above the message line's
// row), the subsystem registry, dropped files, the window-state flags, the hand-off texts, the
// close request answered by the quit question, and the menu command without a handler.
#include "app/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "app/system.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "velquill/constants.h"
#include "velquill/menus.h"
#include "velquill/storage.h"
#include "velquill/system.h"
#include "velquill/view.h"

namespace vq {
namespace {

namespace pf = vq::platform;

class FrameTest : public test::TrapFixture {
 protected:
  FrameTest() {
    for (const char* v : {"VQTMP", "TMPDIR", "TMP", "TEMP"}) unsetenv(v);
    setenv("VQTMP", dir_.path().c_str(), 1);
    setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    pf::Start(backend_);
    EXPECT_EQ(Startup(kStartEditor | kStartFrame), 0);
    frame_ = FrameWindow();
    pf::ShowWin(frame_, pf::kShowMaximized);
  }
  ~FrameTest() override {
    g_askYesNoCancel = nullptr;
    StartupReset();
    pf::Stop();
  }
  std::string File(const std::string& name, const std::string& text) {
    test::WriteFile(dir_.file(name), text);
    return dir_.file(name);
  }
  test::TempDir dir_;
  pf::HeadlessBackend backend_{80, 25};
  pf::Window frame_ = 0;
};

TEST_F(FrameTest, FrameHoldsTheMenuBarAndTheClientAboveTheMessageLine) {
  ASSERT_TRUE(pf::IsWin(frame_));
  EXPECT_EQ(pf::GetClassName(frame_), "OrvaneVQuillWorkbench");
  EXPECT_EQ(pf::GetText(frame_), "Velquill");
  EXPECT_NE(pf::GetWindowMenu(frame_), 0u);
  pf::ProcessPending();
  EXPECT_TRUE(backend_.FindText("File"));
  const pf::Rect client = pf::ClientRect(frame_);
  pf::Rect usable;
  EXPECT_EQ(GetUsableRect(&usable), 1);
  EXPECT_EQ(usable.bottom, client.bottom - 16);  // the message line's row
  EXPECT_EQ(pf::WindowRect(FrameClient()), usable);
  EXPECT_EQ(SubSystemCount(), 1);
  EXPECT_EQ(SysQFrameWindow(), frame_);
}

TEST_F(FrameTest, SubsystemsSwapMenuAndClientAndKeepTheirFocus) {
  const pf::Window editorClient = FrameClient();
  const pf::Menu editorMenu = pf::GetWindowMenu(frame_);
  pf::RegisterMenuResource("Other", "POPUP \"&Tools\"\n  ITEM \"&New\" 5379\nEND\n");
  const uint16_t other = CreateSubSystem("Other");
  ASSERT_EQ(other, 1003);
  EXPECT_EQ(FrameClient(), editorClient);  // registering does not switch
  EXPECT_EQ(SelectSubSystem(4242), -1);
  EXPECT_EQ(SelectSubSystem(1002), 0);  // already active

  pf::SetFocus(editorClient);
  EXPECT_EQ(SelectSubSystem(other), 0);
  EXPECT_NE(FrameClient(), editorClient);
  EXPECT_NE(pf::GetWindowMenu(frame_), editorMenu);
  EXPECT_FALSE(pf::IsVisible(editorClient));
  EXPECT_TRUE(pf::IsVisible(FrameClient()));
  // The system command with a subsystem's number selects it.
  pf::Send(frame_, pf::kMsgSysCommand, 1002, 0);
  EXPECT_EQ(FrameClient(), editorClient);
  EXPECT_EQ(pf::GetWindowMenu(frame_), editorMenu);
  EXPECT_EQ(pf::GetFocus(), editorClient);  // the focus it had comes back
}

TEST_F(FrameTest, DroppedFilesOpenInOrder) {
  const std::vector<std::string> files = {File("a.txt", "a\n"), File("b.txt", "b\n"),
                                          File("c.txt", "c\n")};
  backend_.DropFiles(files);
  pf::ProcessPending();
  EXPECT_EQ(BufQBufferCount(), 3);
  EXPECT_STREQ(BufQFilename(), files[2].c_str());
  EXPECT_EQ(QSystemFlags() & SYSFLAG_WIN_MINIMIZED, 0u);
}

TEST_F(FrameTest, SizingSetsTheWindowStateFlags) {
  pf::ShowWin(frame_, pf::kShowMinimized);
  EXPECT_NE(SysQFlags() & SYSFLAG_WIN_MINIMIZED, 0u);
  pf::ShowWin(frame_, pf::kShowMaximized);
  EXPECT_EQ(SysQFlags() & (SYSFLAG_WIN_MINIMIZED | SYSFLAG_WIN_MAXIMIZED),
            static_cast<uint32_t>(SYSFLAG_WIN_MAXIMIZED));
  // And the flags act on the frame.
  SysSetFlags(SYSFLAG_WIN_MINIMIZED);
  EXPECT_EQ(pf::GetShowState(frame_), pf::ShowState::kMinimized);
  SysSetFlags(0);
  EXPECT_EQ(pf::GetShowState(frame_), pf::ShowState::kNormal);
}

TEST_F(FrameTest, HandOffTextsOpenMoveAndRun) {
  const std::string a = File("a.txt", "1\n2\n3\n4\n");
  FrameHandleEditText(a);
  EXPECT_STREQ(BufQFilename(), a.c_str());
  FrameHandleEditText("-G3");
  EXPECT_EQ(BufQCurrentLine(), 3);
  FrameHandleEditText("-xBufInsertStr 'x'");
  EXPECT_EQ(BufQModified(), 1);
  FrameHandleEditText("-q");  // another option: nothing
  FrameHandleEditText("");
  EXPECT_EQ(BufQBufferCount(), 1);
  // Through the frame's own message, as the socket delivers it.
  const std::string b = File("b.txt", "b\n");
  pf::Send(frame_, FrameEditMessage(), 0, reinterpret_cast<intptr_t>(&b));
  EXPECT_STREQ(BufQFilename(), b.c_str());
}

TEST_F(FrameTest, CloseAsksAndCancelKeepsTheEditor) {
  FrameHandleEditText(File("a.txt", "a\n"));
  BufInsertStr("x");
  static int asked = 0;
  g_askYesNoCancel = [](const char*, const char*) {
    ++asked;
    return -1;  // Cancel
  };
  pf::Send(frame_, pf::kMsgClose);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(pf::IsWin(frame_));
  EXPECT_FALSE(SysQQuitting());
}

TEST_F(FrameTest, LosingTheFocusSavesWhenAskedTo) {
  const std::string a = File("a.txt", "a\n");
  FrameHandleEditText(a);
  BufInsertStr("x");
  backend_.Focus(true);
  pf::ProcessPending();
  backend_.Focus(false);
  pf::ProcessPending();
  EXPECT_EQ(test::ReadFile(a), "a\n");  // the flag is off
  backend_.Focus(true);
  pf::ProcessPending();
  SysSetFlags(SysQFlags() | SYSFLAG_SAVE_ON_FOCUS_LOSS);
  backend_.Focus(false);
  pf::ProcessPending();
  EXPECT_EQ(test::ReadFile(a), "xa\n");
  EXPECT_EQ(BufQModified(), 0);
}

TEST_F(FrameTest, TheBreakKeyIsTakenFromTheInput) {
  pf::SetFocus(frame_);
  EXPECT_EQ(SysQBreakPressed(), 0);
  backend_.PressKey('A');
  EXPECT_EQ(SysQBreakPressed(), 0);  // another key comes first
  pf::ProcessPending();
  backend_.PressKey(KEY_CTRL_CODE | 'C');
  EXPECT_EQ(SysQBreakPressed(), 1);
  EXPECT_EQ(SysQBreakPressed(), 0);  // taken, with its release
  backend_.PressKey(pf::kVkCancel);
  EXPECT_EQ(SysQBreakPressed(), 1);
}

TEST_F(FrameTest, AMenuCommandWithoutAHandlerSaysSo) {
  bool shown = false;
  backend_.SetIdleHook([&] {
    // The box waits for an answer: read the screen, then dismiss it.
    if (!shown && backend_.FindText("Menu item handler not found.")) {
      shown = true;
      backend_.PressKey(pf::kVkEscape);
    }
  });
  pf::Send(frame_, pf::kMsgCommand, pf::PackCommand(0x0777, 0), 0);
  EXPECT_TRUE(shown) << backend_.Text();
}

// The Window menu lists the editing windows, numbered, with the titles their frames show and the
// current one ticked; an entry makes its window current. Closing the last window puts the
// "VELQUILL" bar on the frame, opening one the "EDITOR" bar again.
TEST_F(FrameTest, TheWindowListAndTheBarFollowTheEditingWindows) {
  auto text = [](pf::Menu menu, int id) {
    pf::MenuItem item;
    const int at = pf::FindItem(menu, id);
    return at >= 0 && pf::GetItem(menu, at, &item) ? item.text : std::string("<none>");
  };
  auto ticked = [](pf::Menu menu, int id) {
    return (pf::GetItemFlags(menu, id) & pf::kMenuChecked) != 0;
  };
  BufEditFile(File("one.txt", "1\n").c_str());
  HWINDOW first = WinQCurrentWindow();
  ASSERT_NE(first, nullptr);
  HWINDOW second = WinCreate(0, 0, 40 * 8, 10 * 16, 0);
  ASSERT_NE(second, nullptr);
  WinSetTitle(second, "second");
  pf::ProcessPending();
  pf::Menu windows = MenuQPopupHandle(WINDOW_MENU);
  ASSERT_NE(windows, 0u);
  EXPECT_EQ(text(windows, 0x401), "&1 " + pf::GetText(static_cast<pf::Window>(WinQHCurrent())));
  EXPECT_EQ(text(windows, 0x402), "&2 second");
  EXPECT_EQ(text(windows, 0x403), "<none>");
  pf::Send(frame_, pf::kMsgInitMenuPopup, static_cast<intptr_t>(windows), 0);
  EXPECT_TRUE(ticked(windows, 0x401));
  EXPECT_FALSE(ticked(windows, 0x402));
  pf::Send(frame_, pf::kMsgCommand, pf::PackCommand(0x402, 0), 0);
  EXPECT_EQ(WinQCurrentWindow(), second);
  pf::Send(frame_, pf::kMsgInitMenuPopup, static_cast<intptr_t>(windows), 0);
  EXPECT_TRUE(ticked(windows, 0x402));
  EXPECT_FALSE(ticked(windows, 0x401));

  // Down to one window, then none: the small bar.
  ASSERT_EQ(WinDelWindow(second), 1);
  EXPECT_EQ(text(windows, 0x402), "<none>");
  ASSERT_EQ(WinDelWindow(first), 1);
  pf::Menu bar = pf::GetWindowMenu(frame_);
  EXPECT_EQ(pf::ItemCount(bar), 2);
  EXPECT_EQ(MenuQPopupHandle(WINDOW_MENU), 0u);
  // A window again: the editing bar, with the window in its list.
  BufEditFile(File("two.txt", "2\n").c_str());
  bar = pf::GetWindowMenu(frame_);
  EXPECT_EQ(pf::ItemCount(bar), 10);
  windows = MenuQPopupHandle(WINDOW_MENU);
  EXPECT_NE(text(windows, 0x401).find("two.txt"), std::string::npos) << text(windows, 0x401);
}

}  // namespace
}  // namespace vq
