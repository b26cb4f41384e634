// Menus: menu bars and popups with items that carry an id, a label with an & accelerator and an
// optional key label after a tab, check and grey states, separators and nested popups. Menus are
// built by code or from a text definition; a window's menu bar is drawn on the row under its
// caption. Keyboard (F10, Alt+letter, arrows, Enter, Esc, accelerator letters) and mouse operation
// run a modal menu loop that sends the owner kMsgInitMenu, kMsgInitMenuPopup before a popup
// opens, kMsgMenuSelect as items are highlighted, kMsgMenuChar for letters no item claims, and
// finally posts kMsgCommand with the chosen id (kMsgSysCommand for system-menu items).
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace vq::platform {

using Menu = uint32_t;

enum MenuItemFlags : uint32_t {
  kMenuChecked = 1,
  kMenuGreyed = 2,  // shown grey and cannot be chosen
  kMenuSeparator = 4,
  kMenuPopup = 8,  // the item opens a nested popup
};

struct MenuItem {
  std::string text;  // label, with & before the accelerator and "\t" before a key label
  int id = 0;
  uint32_t flags = 0;
  Menu popup = 0;
};

// Results of kMsgMenuChar.
inline constexpr intptr_t kMenuCharIgnore = 0;  // beep and stay
inline constexpr intptr_t kMenuCharClose = 1 << 16;
inline intptr_t MenuCharExecute(int position) {
  return (2 << 16) | (position & 0xFFFF);
}

Menu CreateMenuBar();
Menu CreatePopupMenu();
bool DestroyMenu(Menu menu);  // with its nested popups
bool IsMenu(Menu menu);

// Item editing. Positions count from 0; -1 appends. By-id functions search nested popups too; a
// separator is found by its id when it has one (a list that follows it trims from there).
bool InsertItem(Menu menu, int position, const MenuItem& item);
bool AppendItem(Menu menu, const std::string& text, int id, uint32_t flags = 0, Menu popup = 0);
bool AppendSeparator(Menu menu);
bool DeleteItemAt(Menu menu, int position);  // a nested popup is destroyed with its item
bool DeleteItemById(Menu menu, int id);
bool ModifyItem(Menu menu, int id, const MenuItem& item);
bool ModifyItemAt(Menu menu, int position, const MenuItem& item);
// Deletes the item with this id and every item after it in the popup that holds it.
bool TrimMenu(Menu menu, int id);
bool CheckItem(Menu menu, int id, bool checked);
bool GreyItem(Menu menu, int id, bool greyed);
uint32_t GetItemFlags(Menu menu, int id);  // 0xFFFFFFFF when absent
int ItemCount(Menu menu);                  // -1 for an invalid menu
bool GetItem(Menu menu, int position, MenuItem* out);
int FindItem(Menu menu, int id);           // position in this menu, -1 when absent
Menu FindPopupHolding(Menu menu, int id);  // the popup (menu or a nested one) holding id
Menu GetSubMenu(Menu menu, int position);

// Menu bars of windows.
bool SetWindowMenu(Window w, Menu menu);  // the old bar is not destroyed
Menu GetWindowMenu(Window w);
void DrawMenuBar(Window w);
// The system menu of a window (Restore, Minimize, Maximize, Close, Next), created on first use.
Menu GetSystemMenu(Window w);

// Menu definitions in text:
//   POPUP "&File"            a popup with the items up to its END
//     ITEM "&Open...\tCtrl+O" 0x1006 [CHECKED] [GREYED]
//     SEPARATOR
//     POPUP "&Recent" [id]    nested popups nest
//     END
//   END
//   ITEM "&Help" 0x1901      items directly on the bar
// Lines starting with # or // are comments. Returns 0 and fills *error on a syntax error.
Menu LoadMenuFromText(const std::string& text, std::string* error = nullptr);
void RegisterMenuResource(const std::string& name, const std::string& text);
Menu LoadMenuResource(const std::string& name);  // a new menu each time; 0 when unknown

// Shows a popup at a screen point and runs the menu loop. Returns the chosen id (0 for none);
// with post_command the id is also posted to the owner as kMsgCommand.
int TrackPopupMenu(Menu popup, Point screen, Window owner, bool post_command = true);
bool InMenuMode();
void EndMenuMode();  // closes the running menu loop without a choice

}  // namespace vq::platform
