// The menus: the resources and their tables, binding items to commands and functions, help texts
// on the message line while an item is highlighted, key labels that follow the keymaps, the list
// menus, editing the bar, snapshots and the help key.
#include "ui/menus.h"

#include <set>

#include "ground/system_flags.h"
#include "menus_fixture.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "ui/menu_resources.h"
#include "velquill/command.h"
#include "velquill/input.h"
#include "velquill/library.h"
#include "velquill/marks.h"
#include "velquill/menus.h"
#include "velquill/storage.h"

namespace vq::ui::test {
namespace {

namespace pf = vq::platform;

// Fixture for the menu tests. Each test starts with a fresh buffer named "scratch" as the current
// buffer and a new keymap "menus" as the current keymap, so every KmapAssign in a test binds into
// that keymap.
class MenusTest : public UiTest {
 protected:
  MenusTest() {
    BufSwitchBuffer(BufCreate("scratch", nullptr, 0));
    keymap_ = KmapCreate("menus");
    KmapSetCurrent(keymap_);
  }
  static std::string ItemText(int id) {
    const pf::Menu m = pf::FindPopupHolding(MenuQHandle(), id);
    pf::MenuItem it;
    if (!m || !pf::GetItem(m, pf::FindItem(m, id), &it)) return "<none>";
    return it.text;
  }
  // Sends the frame the message the window system sends when a popup opens, with the group's bar
  // position packed in. Initializers, key labels and list ticks are refreshed on this message, so
  // tests call it before reading them.
  void OpenPopup(int group) {
    pf::Send(frame_, pf::kMsgInitMenuPopup, MenuQPopupHandle(group),
             pf::PackPoint(MenuGetPos(group), 0));
  }
  HKEYMAP keymap_ = 0;
};

// The bar's ten groups stand in table order: position i holds groups[i], and MenuGetPos maps each
// id back to i.
TEST_F(MenusTest, TheBarsFollowTheirMenuTablesAndPopupData) {
  ASSERT_EQ(MenuQCount(), 10);
  const int groups[] = {FILE_MENU,   EDIT_MENU, SRCH_MENU,    PROJECT_MENU, BUFFER_MENU,
                        WINDOW_MENU, KEY_MENU,  UTILITY_MENU, OPTIONS_MENU, HELP_MENU};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(MenuGetId(i), groups[i]);
    EXPECT_EQ(MenuGetPos(groups[i]), i);
  }
  // Each of the six nested popups must have its own handle and sit inside its parent popup at the
  // position its data gives.
  const std::vector<PopupData> nested = MenuPopupDataResource();
  ASSERT_EQ(nested.size(), 6u);
  for (const PopupData& p : nested) {
    EXPECT_NE(MenuQPopupHandle(p.id), 0u) << std::hex << p.id;
    EXPECT_EQ(pf::GetSubMenu(MenuQPopupHandle(p.parent), p.position), MenuQPopupHandle(p.id))
        << std::hex << p.id;
  }
  // An item in a nested popup reports that popup's id, MARK_MENU, which is not one of the ten bar
  // groups.
  EXPECT_EQ(MenuQIndex(IDM_MARK_SET), MARK_MENU);
  EXPECT_EQ(MenuGetItemId(FILE_MENU, 0), IDM_FILE_NEW);
  EXPECT_EQ(MenuGetItemPos(FILE_MENU, IDM_FILE_EXIT), 16);
  EXPECT_STREQ(MenuGetHelpStr(IDM_FILE_NEW), "Create a new file to edit.");
  EXPECT_STREQ(MenuGetHelpStr(FILE_MENU), "File Operations");
  // Unknown ids fail softly: an empty help text, id 0 for an index past the last group, and -1 as
  // the item count of an unknown group.
  EXPECT_STREQ(MenuGetHelpStr(0x7777), "");
  EXPECT_EQ(MenuGetId(10), 0);
  EXPECT_EQ(MenuQItemCount(0x7700), -1);

  // Swaps in the bar named "VELQUILL", which has two groups with Help last. An unknown name
  // returns false.
  ASSERT_TRUE(MenuUseBar("VELQUILL"));
  EXPECT_EQ(MenuQCount(), 2);
  EXPECT_EQ(MenuGetId(1), HELP_MENU);
  EXPECT_EQ(ItemText(IDM_ABOUT_VQUILL), "A&bout Velquill...");
  EXPECT_FALSE(MenuUseBar("NOSUCHMENU"));
}

TEST_F(MenusTest, AnItemRunsItsCommandAndTheLastBindingWins) {
  // Return codes: 0 when the function is known, 1 when it is unknown but the binding is stored
  // anyway, -1 for empty or blank text or a null handler. The refused null leaves the earlier
  // binding in place.
  EXPECT_EQ(MenuAssign(IDM_FILE_NEW, "BufInsertStr first"), 0);
  EXPECT_EQ(MenuAssign(IDM_FILE_NEW, "BufInsertStr second"), 0);
  EXPECT_EQ(MenuAssign(IDM_FILE_OPEN, "NoSuchFunction 1"), 1);
  EXPECT_EQ(MenuAssign(IDM_FILE_OPEN, ""), -1);
  EXPECT_EQ(MenuAssign(IDM_FILE_OPEN, "   "), -1);
  EXPECT_EQ(MenuRegisterHandler(IDM_FILE_OPEN, nullptr), -1);
  EXPECT_STREQ(MenuGetHandler(IDM_FILE_OPEN), "NoSuchFunction 1");
  EXPECT_EQ(MenuRegisterInitializer(FILE_MENU, ""), -1);
  EXPECT_EQ(MenuRegisterInitializer(FILE_MENU, "NotYetLoaded"), 1);

  // A posted command message reaches the menus only when the queue is pumped. The text "second"
  // shows that the later assignment replaced the first.
  pf::Post(frame_, pf::kMsgCommand, pf::PackCommand(IDM_FILE_NEW, 0), 0);
  Pump();
  EXPECT_EQ(BufferText(), "second");
  EXPECT_EQ(KmapBusy(-1), 0);  // busy only while the item ran

  // A function handler is called with the frame and the id; one that would take them for a
  // string is refused.
  for (int i = 0; i < 30; ++i) BufInsertStr("\n");
  // A function handler gets the frame handle as its first argument, so MovToLine moves to the line
  // whose number equals that handle. The 30 blank lines give the move a line to land on.
  EXPECT_EQ(MenuRegisterHandler(IDM_FILE_SAVE_AS, "MovToLine"), 0);
  MenuChoose(IDM_FILE_SAVE_AS);
  EXPECT_EQ(BufQCurrentLine(), static_cast<int>(frame_));
  // BufInsertStr takes a string, so choosing the item only warns and never passes it a window
  // handle.
  EXPECT_EQ(MenuRegisterHandler(IDM_FILE_SAVE_AS, "BufInsertStr"), 0);
  MenuChoose(IDM_FILE_SAVE_AS);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0],
            "The menu handler \"BufInsertStr\" does not take a window and a menu id.");
  g_warnings.clear();
  // A function handler replaces the command string.
  EXPECT_EQ(MenuRegisterHandler(IDM_FILE_NEW, "NoSuchFunction"), 1);
  EXPECT_STREQ(MenuGetHandler(IDM_FILE_NEW), "NoSuchFunction");
  // Three kinds of choice give the same warning: an unknown function, the unknown command bound
  // earlier, and an unbound item with no built-in action. The buffer is left as it was.
  MenuChoose(IDM_FILE_NEW);
  MenuChoose(IDM_FILE_OPEN);
  MenuChoose(IDM_FILE_PRINT);  // nothing bound and not the editor's own
  EXPECT_EQ(g_warnings, std::vector<std::string>(3, "Menu item handler not found."));
  EXPECT_EQ(BufferText(), "second");
}

TEST_F(MenusTest, InitializersRunWhenTheirPopupOpens) {
  for (int i = 0; i < 30; ++i) BufInsertStr("\n");
  MovAbs(30, 1);
  EXPECT_EQ(MenuRegisterInitializer(EDIT_MENU, "MovToLine"), 0);
  EXPECT_EQ(MenuRegisterInitializer(EDIT_MENU, "BufInsertStr"), 0);  // refused when it runs
  OpenPopup(FILE_MENU);
  EXPECT_EQ(BufQCurrentLine(), 30);
  // After the Edit popup opens, the caret sits on the frame-numbered line and that line is still
  // empty, so the refused BufInsertStr inserted nothing.
  OpenPopup(EDIT_MENU);
  EXPECT_EQ(BufQCurrentLine(), static_cast<int>(frame_));
  EXPECT_EQ(BufQLineLength(), 0);
}

TEST_F(MenusTest, TheEditorsOwnItemsWorkWithoutBindings) {
  MenuAssign(IDM_FILE_NEW, "BufInsertStr abc");
  MenuChoose(IDM_FILE_NEW);
  // Undo takes back the insert made by the bound item and Redo puts it back, with no binding on
  // either item.
  MenuChoose(IDM_EDIT_UNDO);
  EXPECT_EQ(BufferText(), "");
  MenuChoose(IDM_EDIT_REDO);
  EXPECT_EQ(BufferText(), "abc");
  // The two scrap items switch SYSFLAG_CLIPBOARD on and off.
  MenuChoose(IDM_EDIT_SCRAP_CLIPBRD);
  EXPECT_TRUE(QSystemFlags() & SYSFLAG_CLIPBOARD);
  MenuChoose(IDM_EDIT_SCRAP_BUFFER);
  EXPECT_FALSE(QSystemFlags() & SYSFLAG_CLIPBOARD);
  HBUFFER first = BufQCurrentBuffer();
  MenuChoose(IDM_BUFFER_CREATE);
  EXPECT_NE(BufQCurrentBuffer(), first);
  EXPECT_TRUE(g_warnings.empty());
}

TEST_F(MenusTest, HighlightingShowsTheHelpTextAndTheGroupsText) {
  const pf::Menu file = MenuQPopupHandle(FILE_MENU);
  // Highlighting an item shows its help text. A null help string clears the text, so the line then
  // shows nothing.
  pf::Send(frame_, pf::kMsgMenuSelect, pf::PackCommand(IDM_FILE_OPEN, 0), file);
  EXPECT_EQ(g_status, "Open a file for editing or viewing.");
  EXPECT_EQ(MenuLastHighlighted(), IDM_FILE_OPEN);
  MenuAddHelpString(IDM_FILE_OPEN, nullptr);
  pf::Send(frame_, pf::kMsgMenuSelect, pf::PackCommand(IDM_FILE_OPEN, 0), file);
  EXPECT_EQ(g_status, "");
  // When the popup flag is set and the menu is the bar itself, the id is read as a group and the
  // group's text is shown.
  pf::Send(frame_, pf::kMsgMenuSelect, pf::PackCommand(SRCH_MENU, pf::kMenuPopup), MenuQHandle());
  EXPECT_EQ(g_status, "Search/replace functions.");
  // Highlighting the system Close item with a menu of 1 resets the last highlighted item to -1.
  pf::Send(frame_, pf::kMsgMenuSelect, pf::PackCommand(pf::kSysClose, 0), 1);
  EXPECT_EQ(MenuLastHighlighted(), -1);
}

// A key label comes from the keymap entry whose command matches the item's binding, and it is
// worked out when the popup opens. Redo has no key yet, so it has no tab part.
TEST_F(MenusTest, KeyLabelsFollowTheKeymap) {
  KmapAssign("<Ctrl-z>", "BufUndo");
  MenuAssign(IDM_FILE_NEW, "BufInsertStr new");
  KmapAssign("<Ctrl-n>", "BufInsertStr new");
  OpenPopup(EDIT_MENU);
  OpenPopup(FILE_MENU);
  EXPECT_EQ(ItemText(IDM_EDIT_UNDO), "&Undo\tCtrl-Z");
  EXPECT_EQ(ItemText(IDM_FILE_NEW), "&New...\tCtrl-N");
  EXPECT_EQ(ItemText(IDM_EDIT_REDO), "&Redo");

  // After the rebinding, Ctrl-Z belongs to Redo and Undo is found through F9 instead.
  KmapAssign("<Ctrl-z>", "BufRedo");
  KmapAssign("<F9>", "BufUndo");
  OpenPopup(EDIT_MENU);
  EXPECT_EQ(ItemText(IDM_EDIT_UNDO), "&Undo\tF9");
  EXPECT_EQ(ItemText(IDM_EDIT_REDO), "&Redo\tCtrl-Z");

  // A key text given by hand stays whatever the keymap says, until it is taken away.
  EXPECT_EQ(MenuAddKeyString(IDM_EDIT_UNDO, "Alt+Bksp"), 0);
  OpenPopup(EDIT_MENU);
  EXPECT_EQ(ItemText(IDM_EDIT_UNDO), "&Undo\tAlt+Bksp");
  // Clearing the hand-given text removes the label at once. The keymap's F9 comes back only on the
  // next open. An unknown id returns -1.
  EXPECT_EQ(MenuAddKeyString(IDM_EDIT_UNDO, nullptr), 0);
  EXPECT_EQ(ItemText(IDM_EDIT_UNDO), "&Undo");
  OpenPopup(EDIT_MENU);
  EXPECT_EQ(ItemText(IDM_EDIT_UNDO), "&Undo\tF9");
  EXPECT_EQ(MenuAddKeyString(0x7777, "x"), -1);
}

// Buffer list entries are 0x301 onward, and their text starts with a three-character "&N " prefix.
// With the 11 new buffers plus scratch there are twelve buffers, so nine entries fill the list and
// 0x30A holds "More Buffers...".
TEST_F(MenusTest, TheBufferListFollowsBuffersCreatedAndDeleted) {
  std::vector<HBUFFER> made;
  for (int i = 1; i <= 11; ++i)
    made.push_back(BufCreate(("b" + std::to_string(i)).c_str(), nullptr, 0));
  const pf::Menu buffers = MenuQPopupHandle(BUFFER_MENU);
  EXPECT_GE(pf::FindItem(buffers, 0x300), 0);
  // Twelve ordinary buffers: nine entries and "More Buffers...".
  EXPECT_NE(ItemText(0x309), "<none>");
  EXPECT_EQ(ItemText(0x30A), "&More Buffers...");
  for (int i = 0; i < 9; ++i) BufDelBuffer(made[static_cast<size_t>(i)]);
  std::set<std::string> shown;
  // The order of the three buffers left is not fixed, so their names are compared as a set.
  for (int id = 0x301; id <= 0x303; ++id) shown.insert(ItemText(id).substr(3));
  EXPECT_EQ(shown, (std::set<std::string>{"scratch", "b10", "b11"}));
  EXPECT_EQ(ItemText(0x304), "<none>");
  EXPECT_EQ(ItemText(0x30A), "<none>");

  // The current buffer is ticked; an entry makes its buffer current.
  const std::string second = ItemText(0x302).substr(3);
  // The test does not fix which of the first two entries is scratch, so the ticked entry is worked
  // out from the text.
  const int current = ItemText(0x301).substr(3) == "scratch" ? 0x301 : 0x302;
  OpenPopup(BUFFER_MENU);
  EXPECT_TRUE(pf::GetItemFlags(buffers, current) & pf::kMenuChecked);
  MenuChoose(0x302);
  EXPECT_EQ(BufQCurrentBuffer(), BufFindBuffer(second.c_str(), 1, 0));
  OpenPopup(BUFFER_MENU);
  EXPECT_TRUE(pf::GetItemFlags(buffers, 0x302) & pf::kMenuChecked);

  // "More Buffers..." is Buffer Select.
  MenuAssign(IDM_BUFFER_SELECT, "BufInsertStr select");
  MenuChoose(0x30A);
  EXPECT_EQ(BufferText(), "select");

  // The list moves to another popup; the old host is trimmed.
  EXPECT_EQ(MenuSetListMenu(0x300, EDIT_MENU), 1);
  EXPECT_LT(pf::FindItem(buffers, 0x300), 0);
  EXPECT_GE(pf::FindItem(MenuQPopupHandle(EDIT_MENU), 0x301), 0);
  EXPECT_EQ(MenuSetListMenu(0x300, 0x7700), 0);
  EXPECT_EQ(MenuSetListMenu(0x600, EDIT_MENU), 0);
}

// The scrap list needs two or more scrap buffers. With three, entries 0x201 to 0x203 are numbered
// from 0, so choosing 0x202 selects scrap 1.
TEST_F(MenusTest, ScrapListsNeedTwoScrapBuffers) {
  const pf::Menu edit = MenuQPopupHandle(EDIT_MENU);
  MenuUpdateList(0x200);
  EXPECT_LT(pf::FindItem(edit, 0x200), 0);
  ScrapSetCount(3);
  MenuUpdateList(0x200);
  EXPECT_EQ(ItemText(0x201), "Scrap buffer &0");
  EXPECT_EQ(ItemText(0x203), "Scrap buffer &2");
  MenuChoose(0x202);
  EXPECT_EQ(ScrapQCurrent(), 1);
  // An unbound item of a popup whose low bits look like a list item is not one.
  EXPECT_FALSE(MenuRun(0x1201));
  EXPECT_EQ(ScrapQCurrent(), 1);
  EXPECT_EQ(MenuUpdateList(0x250), 0);
}

TEST_F(MenusTest, FileWindowAndProjectListsComeFromTheirSources) {
  // Static so that the capture-free lambdas below can reach them.
  static void* g_activated = nullptr;
  static int g_one = 1, g_two = 2;
  Services().historyEntries = [](const char* list) {
    return std::string(list) == "FILELIST" ? std::vector<std::string>{"/tmp/vqmenus.c", "b.c"}
                                           : std::vector<std::string>{"proj"};
  };
  Services().windows = [] {
    return std::vector<std::pair<void*, std::string>>{{&g_one, "one"}, {&g_two, "two"}};
  };
  Services().currentWindow = []() -> void* { return &g_two; };
  Services().activateWindow = [](void* w) { g_activated = w; };

  MenuUpdateList(0x100);
  EXPECT_EQ(ItemText(0x101), "<none>");  // the file list needs its system flag
  SetSystemFlags(QSystemFlags() | SYSFLAG_SHOW_FILE_LIST);
  // With the flag set, the history gives the entries, numbered from 1. Choosing one opens that
  // file.
  MenuUpdateList(0x100);
  EXPECT_EQ(ItemText(0x101), "&1 /tmp/vqmenus.c");
  MenuChoose(0x101);
  EXPECT_STREQ(BufQFilename(), "/tmp/vqmenus.c");

  MenuUpdateList(0x400);
  EXPECT_EQ(ItemText(0x402), "&2 two");
  // Opening the popup ticks the entry of the window that currentWindow returns. Choosing an entry
  // passes its pointer to activateWindow.
  OpenPopup(WINDOW_MENU);
  EXPECT_TRUE(pf::GetItemFlags(MenuQPopupHandle(WINDOW_MENU), 0x402) & pf::kMenuChecked);
  MenuChoose(0x401);
  EXPECT_EQ(g_activated, &g_one);

  MenuUpdateList(0x500);
  EXPECT_EQ(ItemText(0x501), "&1 proj");
  MenuChoose(0x501);  // without ProjOpen nothing happens, and nothing is wrong
  EXPECT_TRUE(g_warnings.empty());
}

TEST_F(MenusTest, EditingTheBarAndTrimming) {
  // Inserting before Help returns 1 and puts the new group at position 9, which pushes Help to 10.
  // A second insert with the same id returns 0.
  EXPECT_EQ(MenuInsert(0x1B00, HELP_MENU, "&Tools"), 1);
  EXPECT_EQ(MenuInsert(0x1B00, 0, "&Again"), 0);
  EXPECT_EQ(MenuGetPos(0x1B00), 9);
  EXPECT_EQ(MenuGetPos(HELP_MENU), 10);
  // The handler name "internal_command_handler" stores no handler, so MenuGetHandler returns null.
  // The key text becomes the label.
  EXPECT_EQ(MenuInsertItem(0x1B00, 0, 0x1B01, "&Lint", "Run the linter.", "F7",
                           "internal_command_handler"),
            1);
  EXPECT_EQ(ItemText(0x1B01), "&Lint\tF7");
  EXPECT_STREQ(MenuGetHelpStr(0x1B01), "Run the linter.");
  EXPECT_EQ(MenuGetHandler(0x1B01), nullptr);
  // Inserting before 0x1B01 puts 0x1B02 at position 0.
  EXPECT_EQ(MenuInsertItem(0x1B00, 0x1B01, 0x1B02, "&Format", nullptr, nullptr, "Fmt"), 1);
  EXPECT_EQ(MenuGetItemPos(0x1B00, 0x1B02), 0);
  EXPECT_STREQ(MenuGetHandler(0x1B02), "Fmt");
  EXPECT_EQ(MenuReplaceItem(0x1B02, 0x1B03, "&Indent", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ItemText(0x1B03), "&Indent");
  EXPECT_EQ(MenuMoveItem(0x1B03, HELP_MENU, IDM_HELP_INDEX), 1);
  EXPECT_EQ(MenuQIndex(0x1B03), HELP_MENU);
  // Moving the group before File puts it at position 0, and its items move with it.
  EXPECT_EQ(MenuMove(0x1B00, FILE_MENU), 1);
  EXPECT_EQ(MenuGetId(0), 0x1B00);
  EXPECT_EQ(ItemText(0x1B01), "&Lint\tF7");  // the popup moved with its items
  EXPECT_EQ(MenuReplace(0x1B00, "T&ools"), 1);
  EXPECT_EQ(MenuDeleteItem(0x1B01), 1);
  EXPECT_EQ(MenuDelete(0x1B00), 1);
  EXPECT_EQ(MenuQCount(), 10);
  EXPECT_EQ(MenuDelete(0x1B00), 0);

  const pf::Menu file = MenuQPopupHandle(FILE_MENU);
  // Trimming the File popup at IDM_FILE_PRINT returns 1 and leaves 13 items. An unknown menu
  // handle returns 0.
  EXPECT_EQ(MenuTrim(file, IDM_FILE_PRINT), 1);
  EXPECT_EQ(pf::ItemCount(file), 13);
  EXPECT_EQ(MenuTrim(0x7FFFFFF, 1), 0);
}

TEST_F(MenusTest, ASnapshotPutsTheWholeStateBack) {
  MenuAssign(IDM_FILE_NEW, "BufInsertStr old");
  // The snapshot taken here holds the bar's groups, bindings and help texts. MenuSetInfo puts them
  // all back and attaches the bar to the frame again.
  void* info = MenuGetInfo();
  MenuDelete(KEY_MENU);
  MenuAssign(IDM_FILE_NEW, "BufInsertStr new");
  MenuAddHelpString(IDM_FILE_NEW, "changed");
  EXPECT_EQ(MenuQCount(), 9);
  EXPECT_EQ(MenuSetInfo(info), 1);
  EXPECT_EQ(MenuQCount(), 10);
  EXPECT_EQ(MenuGetPos(KEY_MENU), 6);
  EXPECT_STREQ(MenuGetHandler(IDM_FILE_NEW), "BufInsertStr old");
  EXPECT_STREQ(MenuGetHelpStr(IDM_FILE_NEW), "Create a new file to edit.");
  EXPECT_EQ(pf::GetWindowMenu(frame_), MenuQHandle());
  // Freeing works once; a second free returns 0. Null, or a pointer that is not a snapshot, is
  // refused with 0.
  EXPECT_EQ(MenuFreeInfo(info), 1);
  EXPECT_EQ(MenuFreeInfo(info), 0);
  int notASnapshot = 0;
  EXPECT_EQ(MenuSetInfo(&notASnapshot), 0);
  EXPECT_EQ(MenuSetInfo(nullptr), 0);
}

// The whole path through the window system: F10 opens the bar, the arrows move, help texts and
// key labels show, a buffer made while the menu is open joins the list when it closes, F1 runs
// "VQHelp" with the item's help text and Enter chooses.
TEST_F(MenusTest, TheMenuLoopShowsHelpTextsAndKeyLabels) {
  KmapAssign("<Ctrl-n>", "BufInsertStr new");
  MenuAssign(IDM_FILE_NEW, "BufInsertStr new");
  MenuAssign(IDM_FILE_OPEN, "BufInsertStr open");
  // Replacing VQHelp with BufInsertStr makes F1 insert the item's help text into the buffer, where
  // the test can see it.
  ASSERT_EQ(LibFunctionReplace("VQHelp", "BufInsertStr"), 1);
  int step = 0;
  backend_.PressKey(pf::kVkF10);
  // Each idle turn of the menu loop checks one step and presses the next key. step counts how far
  // the loop got.
  backend_.SetIdleHook([&] {
    switch (step++) {
      case 0:
        EXPECT_EQ(g_status, "File Operations");
        backend_.PressKey(pf::kVkDown);
        break;
      case 1:
        EXPECT_EQ(g_status, "Create a new file to edit.");
        ExpectGolden("menu_file_open");
        BufCreate("late", nullptr, 0);
        // A buffer made while the menu is open stays out of the list until the menu closes.
        EXPECT_EQ(ItemText(0x302), "<none>");  // remembered until the menu closes
        backend_.PressKey(pf::kVkF1);
        break;
      case 2:
        EXPECT_EQ(BufferText(), "Create a new file to edit.");
        backend_.PressKey(pf::kVkDown);
        backend_.PressKey(pf::kVkEnter);
        break;
      default:
        break;
    }
  });
  Pump();
  Pump();
  EXPECT_GE(step, 3);
  // Down moves from New to Open, and Enter runs its binding, which adds "open" after the inserted
  // help text.
  EXPECT_EQ(BufferText(), "Create a new file to edit.open");
  EXPECT_EQ(ItemText(0x302), "&2 late");
}

}  // namespace
}  // namespace vq::ui::test
