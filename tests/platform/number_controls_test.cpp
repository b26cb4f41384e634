// The number controls of dialogs and moving a window from the keyboard: a number field that takes
// only the digits of its base, a spin control stepping its buddy by clicks (repeating while held)
// and keys inside its range, a number list switching between decimal and hexadecimal, and the
// system menu's Move and Size.
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform_fixture.h"

namespace vq::platform::test {
namespace {

constexpr char kNumbers[] = R"(DIALOG "NUMBERS" "Tab Settings" 36 10
  STATIC 100 "&Width:" 2 1 8 1
  NUMEDIT 101 "8" 11 1 6 1
  SPIN 102 "" 17 1 2 1
  STATIC 103 "&Codes:" 2 3 8 1
  NUMLIST 104 "" 11 3 10 3 HEX
  BUTTON 1 "OK" 4 7 8 1 DEFAULT
  BUTTON 2 "Cancel" 20 7 12 1
END
)";

std::vector<std::string> g_changes;

intptr_t OwnerProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  return DefaultProc(w, msg, a, b);
}

intptr_t NumbersProc(Window dlg, uint32_t msg, intptr_t a, intptr_t) {
  if (msg == kMsgInitDialog) {
    Send(GetDialogItem(dlg, 102), kSpinSetRange, 1, 16);
    for (int v : {9, 255, 4096}) Send(GetDialogItem(dlg, 104), kNumberAddValue, v);
    Send(GetDialogItem(dlg, 104), kListSetCurSel, 1);
    return 1;
  }
  if (msg == kMsgCommand && CommandCode(a) == kNotifyChange)
    g_changes.push_back(GetDialogItemText(dlg, CommandId(a)));
  return 0;
}

class NumberControlsTest : public PlatformTest {
 protected:
  NumberControlsTest() {
    g_changes.clear();
    RegisterWindowClass("owner", OwnerProc, 0, 0x000080);
    CreateParams p;
    p.class_name = "owner";
    p.rect = ScreenRect();
    owner_ = CreateWin(p);
    EXPECT_TRUE(RegisterDialogText(kNumbers));
    Pump();
  }
  // Runs the dialog; `body` runs once when it waits for input, then OK ends it.
  void Run(const std::function<void(Window)>& body) {
    bool ran = false;
    backend_.SetIdleHook([&] {
      if (ran) return;
      ran = true;
      Window dlg = 0;
      for (Window w : GetChildren(0))
        if (GetText(w) == "Tab Settings") dlg = w;
      ASSERT_NE(dlg, 0u);
      body(dlg);
      EndDialog(dlg, kIdOk);
    });
    RunDialog("NUMBERS", owner_, NumbersProc);
    backend_.SetIdleHook(nullptr);
    EXPECT_TRUE(ran);
  }
  Window owner_ = 0;
};

TEST_F(NumberControlsTest, ANumberFieldTakesOnlyTheDigitsOfItsBase) {
  Run([&](Window dlg) {
    const Window field = GetDialogItem(dlg, 101);
    EXPECT_EQ(GetClassName(field), "OrvaneEditControl");
    SetFocus(field);
    Send(field, kMsgKeyDown, kVkEnd);  // the focus selected the whole text
    for (char32_t ch : {U'1', U'x', U'2', U'-', U'f'}) Send(field, kMsgChar, ch);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "812");
    bool valid = false;
    EXPECT_EQ(Send(field, kNumberGetValue, 0, reinterpret_cast<intptr_t>(&valid)), 812);
    EXPECT_TRUE(valid);
    EXPECT_EQ(Send(field, kNumberSetBase, 16), 10);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "32C");
    Send(field, kMsgChar, U'f');
    EXPECT_EQ(Send(field, kNumberGetValue), 0x32CF);
    Send(field, kNumberSetValue, -1);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "FFFFFFFF");
    EXPECT_EQ(Send(field, kNumberGetValue), -1);
    EXPECT_EQ(Send(field, kNumberSetBase, 10), 16);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "-1");
    EXPECT_EQ(Send(field, kNumberSetBase, 7), 0);
    SetDialogItemText(dlg, 101, "99999999999");
    EXPECT_EQ(Send(field, kNumberGetValue, 0, reinterpret_cast<intptr_t>(&valid)), 0);
    EXPECT_FALSE(valid);
  });
}

TEST_F(NumberControlsTest, TheSpinStepsItsBuddyInsideItsRangeAndRepeatsWhileHeld) {
  Run([&](Window dlg) {
    const Window spin = GetDialogItem(dlg, 102);
    EXPECT_EQ(GetClassName(spin), "OrvaneSpinControl");
    // Up is the right cell of a one-row spin; a press steps at once, then after 400 ms and
    // every 50 ms while held.
    Send(spin, kMsgLeftDown, kMouseLeft, PackPoint(12, 8));
    EXPECT_EQ(GetDialogItemText(dlg, 101), "9");
    RunFor(399);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "9");
    RunFor(1);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "10");
    RunFor(100);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "12");
    Send(spin, kMsgLeftUp, 0, PackPoint(12, 8));
    RunFor(500);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "12");
    // Keys, clamped to the range 1 to 16.
    for (int i = 0; i < 10; ++i) Send(spin, kMsgKeyDown, kVkUp);
    EXPECT_EQ(GetDialogItemText(dlg, 101), "16");
    Send(spin, kMsgLeftDown, kMouseLeft, PackPoint(4, 8));
    Send(spin, kMsgLeftUp, 0, PackPoint(4, 8));
    EXPECT_EQ(GetDialogItemText(dlg, 101), "15");
    EXPECT_EQ(g_changes.front(), "9");
    EXPECT_EQ(g_changes.back(), "15");
  });
}

TEST_F(NumberControlsTest, ANumberListShowsItsValuesInEitherBase) {
  Run([&](Window dlg) {
    const Window list = GetDialogItem(dlg, 104);
    EXPECT_EQ(GetClassName(list), "OrvaneListControl");
    std::string text;
    Send(list, kListGetText, 2, reinterpret_cast<intptr_t>(&text));
    EXPECT_EQ(text, "1000");
    EXPECT_EQ(Send(list, kNumberGetValue), 255);
    Send(list, kNumberSetBase, 10);
    Send(list, kListGetText, 2, reinterpret_cast<intptr_t>(&text));
    EXPECT_EQ(text, "4096");
    Send(list, kListDeleteString, 0);
    EXPECT_EQ(Send(list, kListSetCurSel, 0), 0);
    EXPECT_EQ(Send(list, kNumberGetValue), 255);
  });
}

TEST_F(NumberControlsTest, DialogWithTheNumberControls) {
  Run([&](Window dlg) {
    SetFocus(GetDialogItem(dlg, 102));
    Send(GetDialogItem(dlg, 102), kMsgKeyDown, kVkUp);
    Pump();
    ExpectGolden("dialog_number_controls");
  });
}

TEST_F(NumberControlsTest, TheSystemMenusMoveAndSizeUseTheArrows) {
  CreateParams p;
  p.class_name = "owner";
  p.title = "Tool";
  p.rect = CellRect(10, 5, 20, 6);
  p.style = kStyleCaption | kStyleBorder | kStyleSizeable | kStylePopup;
  const Window w = CreateWin(p);
  Pump();
  backend_.PressKey(kVkRight);
  backend_.PressKey(kVkRight);
  backend_.PressKey(kVkDown);
  backend_.PressKey(kVkEnter);
  Send(w, kMsgSysCommand, kSysMove);
  EXPECT_EQ(WindowRect(w), CellRect(12, 6, 20, 6));
  backend_.PressKey(kVkLeft);
  backend_.PressKey(kVkUp);
  backend_.PressKey(kVkUp);
  backend_.PressKey(kVkUp);  // not smaller than the frame allows
  backend_.PressKey(kVkEnter);
  Send(w, kMsgSysCommand, kSysSize);
  EXPECT_EQ(WindowRect(w), CellRect(12, 6, 19, 3));
  backend_.PressKey(kVkRight);
  backend_.PressKey(kVkEscape);  // puts it back
  Send(w, kMsgSysCommand, kSysMove);
  EXPECT_EQ(WindowRect(w), CellRect(12, 6, 19, 3));
  // Move and Size are items of the system menu.
  const Menu m = GetSystemMenu(w);
  EXPECT_GE(FindItem(m, kSysMove), 0);
  EXPECT_GE(FindItem(m, kSysSize), 0);
}

}  // namespace
}  // namespace vq::platform::test
