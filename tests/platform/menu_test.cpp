// Menus through the headless backend: a bar opened with F10, walked with the arrows and chosen
// with Enter; the same with the mouse; Alt+letter and nested popups; greyed items; the owner's
// notifications; item editing and the text definitions.
#include "platform/menu.h"

#include "platform_fixture.h"

namespace vq::platform::test {
namespace {

// Each owner notification is appended here as a short string, in arrival order. The log outlives a
// single test, so the fixture clears it and every test compares only its own sequence.
std::vector<std::string> g_events;
// This is the owner's answer to a letter that matches no item. The fixture resets it to ignore;
// tests set it to close the menu or to MenuCharExecute(index).
intptr_t g_menuchar_answer = kMenuCharIgnore;
// Counts the enter-idle notifications the owner gets while a menu loop waits for input.
int g_idle = 0;

// Turns the menu notifications into log strings. For example, "popup N" takes N from the x of the
// point packed into b, which in the F10 test is 1 for the Edit popup.
intptr_t OwnerProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case kMsgCommand:
      g_events.push_back("command " + std::to_string(CommandId(a)));
      return 0;
    case kMsgEnterIdle:
      ++g_idle;
      return 0;
    case kMsgInitMenu:
      g_events.push_back("initmenu");
      return 0;
    case kMsgInitMenuPopup:
      g_events.push_back("popup " + std::to_string(UnpackPoint(b).x));
      return 0;
    case kMsgMenuSelect:
      // A zero b marks the menu closing. Otherwise the selection is logged; in the F10 trace the
      // two bar popups appear as "select 0" and "select 1".
      if (b == 0)
        g_events.push_back("closed");
      else
        g_events.push_back("select " + std::to_string(CommandId(a)));
      return 0;
    case kMsgMenuChar:
      // The test presses 'Q' and expects "menuchar q", so the letter arrives here lower-cased.
      g_events.push_back("menuchar " + std::string(1, static_cast<char>(a)));
      return g_menuchar_answer;
    default:
      return DefaultProc(w, msg, a, b);
  }
}

// Ids are written in hex, but the log prints them in decimal: Paste 0x110C is "command 4364", 2
// beta.c 0x102 is 258 and Help 0x1901 is 6401. The separator counts as an item, so File holds five
// items and Recent sits at index 3.
constexpr char kTestMenu[] = R"(# a test menu
POPUP "&File"
  ITEM "&New\tCtrl+N" 0x1005
  ITEM "&Open..." 0x1006
  SEPARATOR
  POPUP "&Recent"
    ITEM "&1 alpha.c" 0x101
    ITEM "&2 beta.c" 0x102
  END
  ITEM "E&xit\tAlt+F4" 0x1004
END
POPUP "&Edit"
  ITEM "&Undo" 0x110D GREYED
  ITEM "&Word Wrap" 0x110E CHECKED
  ITEM "&Paste" 0x110C
END
ITEM "&Help" 0x1901
)";

class MenuTest : public PlatformTest {
 protected:
  // The menu is attached before the window is shown maximised, so the bar takes the top screen row
  // from the start.
  MenuTest() {
    g_events.clear();
    g_menuchar_answer = kMenuCharIgnore;
    RegisterWindowClass("owner", OwnerProc, 0, 0x000000);
    std::string error;
    bar_ = LoadMenuFromText(kTestMenu, &error);
    EXPECT_NE(bar_, 0u) << error;
    CreateParams p;
    p.class_name = "owner";
    p.title = "Owner";
    p.rect = ScreenRect();
    p.style = kStyleHidden;
    owner_ = CreateWin(p);
    SetWindowMenu(owner_, bar_);
    ShowWin(owner_, kShowMaximized);
    Pump();
  }
  // rfind at position 0 is a prefix test, so only the "command …" entries are kept, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const std::string& e : g_events)
      if (e.rfind("command", 0) == 0) out.push_back(e);
    return out;
  }
  Menu bar_ = 0;
  Window owner_ = 0;
};

TEST_F(MenuTest, BarIsDrawnOnTheTopRowAndShrinksTheClientArea) {
  // Each bar title is drawn with two spaces before it, and the & marker is not drawn.
  EXPECT_EQ(backend_.RowText(0).substr(0, 19), "  File  Edit  Help ");
  // The bar costs exactly one cell row of the client area.
  EXPECT_EQ(ClientRect(owner_).height(), ScreenRect().height() - kCellHeightPixels);
  EXPECT_EQ(backend_.screen().at(2, 0).fg, GetSysColour(kColourMenuHot));  // the F of File
}

TEST_F(MenuTest, F10ArrowsAndEnterChooseAnItem) {
  bool checked = false;
  backend_.PressKey(kVkF10);
  backend_.PressKey(kVkRight);
  backend_.PressKey(kVkDown);
  // Keys pressed before Pump only queue up. The hook runs once the menu loop waits, and the flag
  // keeps later idle calls from repeating the golden check and the key presses.
  backend_.SetIdleHook([&] {
    if (checked) return;
    checked = true;
    ExpectGolden("menu_edit_open");
    backend_.PressKey(kVkDown);  // Undo is greyed but can be highlighted: to Word Wrap
    backend_.PressKey(kVkDown);  // Paste
    backend_.PressKey(kVkEnter);
  });
  g_idle = 0;
  Pump();
  EXPECT_TRUE(checked);
  EXPECT_GE(g_idle, 1);  // the owner got idle time while the menu waited
  // Undo 0x110D (4365) is highlighted first. The two Downs pass over Word Wrap 4366 to Paste 4364.
  // "closed" is logged before the command arrives.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"initmenu", "select 0", "select 1", "popup 1", "select 4365",
                                      "select 4366", "select 4364", "closed", "command 4364"}));
  EXPECT_FALSE(InMenuMode());
  Pump();
  EXPECT_FALSE(backend_.FindText("Word Wrap"));  // the popup is gone
}

TEST_F(MenuTest, MouseOpensThePopupAndChoosesTheItem) {
  int x = 0, y = 0;
  ASSERT_TRUE(backend_.FindText("Edit", &x, &y));
  backend_.ClickCell(x, y);
  bool clicked = false;
  backend_.SetIdleHook([&] {
    if (clicked) return;
    clicked = true;
    int px = 0, py = 0;
    ASSERT_TRUE(backend_.FindText("Word Wrap", &px, &py));
    // The check mark is drawn in the cell just left of the item's text.
    EXPECT_EQ(backend_.screen().at(px - 1, py).ch, U'✓');
    ASSERT_TRUE(backend_.FindText("Paste", &px, &py));
    backend_.ClickCell(px, py);
  });
  Pump();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"command 4364"}));
}

TEST_F(MenuTest, AltLetterOpensNestedPopupsAndGreyedItemsCannotBeChosen) {
  // Alt+F opens File and R opens Recent with its first item highlighted. Down then moves to 2
  // beta.c, so 258 is chosen.
  backend_.PressKey('F' | KEY_ALT_CODE);
  backend_.PressKey('R');
  backend_.PressKey(kVkDown);
  backend_.PressKey(kVkEnter);
  Pump();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"command 258"}));
  g_events.clear();
  backend_.PressKey('E' | KEY_ALT_CODE);
  backend_.PressKey(kVkEnter);   // on the greyed Undo: nothing
  backend_.PressKey(kVkEscape);  // closes the popup, back to the bar
  backend_.PressKey(kVkEscape);  // leaves the menu
  Pump();
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(InMenuMode());
  // An item directly on the bar is chosen by its letter.
  backend_.PressKey('H' | KEY_ALT_CODE);
  Pump();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"command 6401"}));
}

TEST_F(MenuTest, UnknownLettersAskTheOwner) {
  g_menuchar_answer = kMenuCharClose;
  backend_.PressKey('E' | KEY_ALT_CODE);
  backend_.PressKey('Q');
  Pump();
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "menuchar q"), g_events.end())
      << ::testing::PrintToString(g_events);
  EXPECT_FALSE(InMenuMode());
  g_events.clear();
  // Index 2 of the Edit popup is Paste, so the owner's answer chooses 4364 even though Z matches
  // nothing.
  g_menuchar_answer = MenuCharExecute(2);  // the owner picks Paste
  backend_.PressKey('E' | KEY_ALT_CODE);
  backend_.PressKey('Z');
  Pump();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"command 4364"}));
}

// The hook consumes only F1 key-downs and logs whether it was reached from a menu (kind 1) or from
// a dialog.
bool HelpHook(Message& m, int kind) {
  if (m.msg != kMsgKeyDown || m.a != kVkF1) return false;
  g_events.push_back("help in " + std::string(kind == 1 ? "menu" : "dialog"));
  return true;
}

TEST_F(MenuTest, TheModalHookSeesKeysFirstAndAltSpaceOpensTheSystemMenu) {
  SetModalMessageHook(HelpHook);
  backend_.PressKey(kVkF10);
  backend_.PressKey(kVkDown);
  backend_.PressKey(kVkF1);
  backend_.PressKey(kVkEscape);
  backend_.PressKey(kVkEscape);
  Pump();
  SetModalMessageHook(nullptr);
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), "help in menu"), g_events.end());
  EXPECT_TRUE(IsWin(owner_));
  // Alt+Space, then Close (Alt+F4's entry) with its letter.
  bool seen = false;
  // Alt+Space opens the owner's system menu. Its Close entry is shown with Alt+F4, and pressing C
  // there destroys the owner.
  backend_.PressKey(kVkSpace | KEY_ALT_CODE);
  backend_.SetIdleHook([&] {
    if (seen) return;
    seen = true;
    EXPECT_TRUE(backend_.FindText("Alt+F4"));
    backend_.PressKey('C');
  });
  Pump();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(IsWin(owner_));
}

TEST_F(MenuTest, ClickOutsideClosesWithoutACommand) {
  backend_.PressKey(kVkF10);
  backend_.PressKey(kVkDown);
  // Cell (60, 20) lies outside the dropped File popup.
  backend_.ClickCell(60, 20);
  Pump();
  EXPECT_TRUE(Commands().empty());
  EXPECT_FALSE(InMenuMode());
}

TEST_F(MenuTest, ItemsAreInsertedModifiedDeletedAndTrimmed) {
  const Menu file = GetSubMenu(bar_, 0);
  ASSERT_NE(file, 0u);
  EXPECT_EQ(ItemCount(file), 5);
  EXPECT_EQ(FindPopupHolding(bar_, 0x102), GetSubMenu(file, 3));
  MenuItem item;
  item.text = "&Save\tCtrl+S";
  item.id = 0x1009;
  // Inserting at 2 places Save before the separator, which makes six items and shifts Recent to
  // index 4.
  EXPECT_TRUE(InsertItem(file, 2, item));
  EXPECT_EQ(FindItem(file, 0x1009), 2);
  EXPECT_TRUE(CheckItem(bar_, 0x1009, true));
  EXPECT_EQ(GetItemFlags(bar_, 0x1009), static_cast<uint32_t>(kMenuChecked));
  item.text = "Save &All";
  item.id = 0x100F;
  // ModifyItem replaces the id as well as the text, so the old id 0x1009 is no longer found.
  EXPECT_TRUE(ModifyItem(bar_, 0x1009, item));
  EXPECT_EQ(FindItem(file, 0x1009), -1);
  EXPECT_EQ(FindItem(file, 0x100F), 2);
  EXPECT_TRUE(DeleteItemById(bar_, 0x101));
  EXPECT_EQ(ItemCount(GetSubMenu(file, 4)), 1);
  // Trimming from Save All (index 2) leaves only New and Open.
  EXPECT_TRUE(TrimMenu(bar_, 0x100F));  // Save All and everything after it
  EXPECT_EQ(ItemCount(file), 2);
  EXPECT_FALSE(DeleteItemById(bar_, 0x4242));
  std::string error;
  EXPECT_EQ(LoadMenuFromText("POPUP \"&A\"\n ITEM \"x\" 1\n", &error), 0u);
  EXPECT_EQ(error, "line 2: POPUP without END");
  EXPECT_EQ(LoadMenuFromText("ITEM nolabel 1\n", &error), 0u);
  RegisterMenuResource("TEST", kTestMenu);
  const Menu again = LoadMenuResource("TEST");
  // Loading the resource builds a new menu each time, with File, Edit and Help on its bar.
  EXPECT_NE(again, bar_);
  EXPECT_EQ(ItemCount(again), 3);
  EXPECT_EQ(LoadMenuResource("NONE"), 0u);
}

}  // namespace
}  // namespace vq::platform::test
