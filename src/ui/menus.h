// The menu bar of the frame: start and stop, the frame's menu messages, choosing an item, and the
// services the menus ask of subsystems that come with the frame (the message line, histories,
// the editing windows). The exported functions are in include/velquill/menus.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/window.h"

namespace vq::ui {

// What the menus need from the frame's other parts. Every slot has a harmless default; the
// start-up fills them in, tests install recording ones, and MenusStop puts the defaults back.
struct MenuServices {
  // Shows a text on the message line (empty: clears it). Default: MsgMessage.
  void (*showStatus)(const char* text);
  // The entries of a history list, newest first ("FILELIST", "PROJECTS"). Default: the history
  // functions by name, when the message line provides them.
  std::vector<std::string> (*historyEntries)(const char* list);
  // The editing windows in ring order with their titles, and the current one. Default: none.
  std::vector<std::pair<void*, std::string>> (*windows)();
  void* (*currentWindow)();
  // Makes a window current. Default: nothing.
  void (*activateWindow)(void* window);
  // The frame shows another bar (the "EDITOR" and "VELQUILL" bars follow the windows). Default:
  // nothing.
  void (*barChanged)(platform::Menu bar);
  // Shows a task-modal warning box. Default: the window system's message box over the frame.
  void (*warn)(const char* text);
};
MenuServices& Services();
void ResetServices();

// Puts the "EDITOR" bar onto the frame (a bar the frame already shows, built from the same
// resource, is adopted and stays the frame's), reads the menu tables and seeds the help texts;
// installs the help key of the menu loop. Stop forgets every table and binding.
void MenusStart(platform::Window frame);
void MenusStop();
// Puts the named bar ("EDITOR" or "VELQUILL") onto the frame with its menu table. False when
// unknown.
bool MenuUseBar(const std::string& name);
platform::Window MenuFrame();

// Handles the frame's menu messages (kMsgInitMenuPopup, kMsgMenuSelect, kMsgCommand of menu
// ids); true when handled, with the result in *result.
bool MenuFrameMessage(platform::Window frame, uint32_t msg, intptr_t a, intptr_t b,
                      intptr_t* result);
// Runs an item as if it were chosen; MenuRun answers false (and warns of nothing) when the id has
// neither a binding nor a behaviour of the editor's own, MenuChoose warns then.
bool MenuRun(int id);
void MenuChoose(int id);
// The frame's menu hooks: a popup is about to open; an item (or a popup by its group id) was
// highlighted, -1 for none, a system-menu item or the menu closing.
void MenuPopupOpening(platform::Menu popup);
void MenuHighlight(int id);
// The identifier of the last highlighted item (-1 for system-menu items, 0 none).
int MenuLastHighlighted();
// Asks for a list to be rebuilt (carried out when no menu is open).
void MenuListChanged(int kind);
// The editing windows were created, deleted or retitled: the window list is rebuilt, and the
// frame shows the "VELQUILL" bar while there is none and the "EDITOR" bar while there is one
// (both carried out when no menu is open).
void MenuWindowsChanged();

}  // namespace vq::ui
