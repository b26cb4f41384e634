/* Menus, the ribbon and toolbox, and the mouse: the editor's menu bar with items bound at run
 * time to functions or command strings, help texts and key labels; the two button bars; the mouse
 * position in text cells. Menu ids are 16 bits: the high byte names the top-level popup (its
 * group id, low byte 0), the low byte numbers the item (FILE_MENU, IDM_FILE_CLOSE, ... in
 * velquill/constants.h). Window handles of the window system are 32-bit numbers. */
#ifndef VELQUILL_MENUS_H
#define VELQUILL_MENUS_H

#include <stdint.h>

#include "velquill/api.h"

/* --- Binding items ----------------------------------------------------------------------------
 * 0 when the function exists now, 1 when it does not yet (the binding stays and the lookup is
 * repeated when the item is chosen), -1 for an empty name. One binding per id: the last wins. */
VQ_API int MenuRegisterHandler(int id, const char* function);
VQ_API int MenuAssign(int id, const char* command);
/* The function is called with (main window, group id, popup) whenever that popup opens. */
VQ_API int MenuRegisterInitializer(int group, const char* function);
/* Sets the item's help text (empty when none is given). 0. */
VQ_API int MenuAddHelpString(int id, const char* text);
/* Shows key text right-aligned in every item with this id (none when absent); -1 when no item
 * has the id. Without a key text the item shows the key the current keymap binds to its
 * command. */
VQ_API int MenuAddKeyString(int id, const char* keyText);

/* --- Queries ----------------------------------------------------------------------------------
 * Returned strings belong to the menus and stay valid until the entry changes. */
VQ_API const char* MenuGetHelpStr(int id); /* "" when none */
VQ_API const char* MenuGetHandler(int id); /* the function or command string; null when none */
VQ_API int MenuGetId(int position);        /* group id of the popup at a bar position; 0 */
VQ_API int MenuGetPos(int group);          /* bar position of a group; -1 */
VQ_API int MenuGetItemId(int group, int position); /* id of the item at a position; 0 */
VQ_API int MenuGetItemPos(int group, int id);      /* position of an item in a popup; -1 */
VQ_API int MenuQCount(void);                       /* popups on the bar */
VQ_API int MenuQItemCount(int group);              /* items of a popup; -1 */
VQ_API int MenuQIndex(int id);                     /* group id of the popup holding an id; 0 */
VQ_API uint32_t MenuQHandle(void);                 /* the menu bar */
VQ_API uint32_t MenuQPopupHandle(int group);       /* a popup by group id (nested ones too); 0 */

/* --- Editing the bar and its popups (1 done, 0 not) -------------------------------------------
 * before: the group or item id to insert in front of; 0 appends. An item text "-" is a
 * separator. A handler named "internal_command_handler" is not registered. */
VQ_API int MenuInsert(int group, int before, const char* text);
VQ_API int MenuInsertItem(int group, int before, int id, const char* text, const char* help,
                          const char* keyText, const char* handler);
VQ_API int MenuReplace(int group, const char* text);
VQ_API int MenuReplaceItem(int id, int newId, const char* text, const char* help,
                           const char* keyText, const char* handler);
VQ_API int MenuMove(int group, int before);
VQ_API int MenuMoveItem(int id, int group, int before);
VQ_API int MenuDelete(int group);
VQ_API int MenuDeleteItem(int id);

/* --- Snapshots of the whole menu state (bar, tables, handlers, help texts, initializers, list
 * menus). MenuSetInfo installs a snapshot (which stays the caller's); both 1 / 0. */
VQ_API void* MenuGetInfo(void);
VQ_API int MenuSetInfo(void* info);
VQ_API int MenuFreeInfo(void* info);

/* --- List menus: kinds 0x100 files, 0x200 scraps, 0x300 buffers, 0x400 windows, 0x500
 * projects. */
VQ_API int MenuSetListMenu(int kind, int group); /* 0 = none; the old host is trimmed */
VQ_API int MenuUpdateList(int kind);
/* Deletes the item with this id and everything after it in the popup. 1 / 0. */
VQ_API int MenuTrim(uint32_t popup, int id);

/* --- The ribbon and the toolbox ----------------------------------------------------------------
 * Two bars of buttons (kind 1 bitmap, 2 icon, 3 text caption; in a terminal every button shows
 * its caption or image name as text) and child controls, each with an identifier and a bound
 * command that runs when it is clicked. The twins differ only in the bar they address. Adding a
 * button or control whose identifier is in use replaces the old one. 1 done, 0 not. */
VQ_API int RibbonAddIcon(const char* module, int x, int y, int id, const char* icon,
                         const char* command, const char* help);
VQ_API int ToolboxAddIcon(const char* module, int x, int y, int id, const char* icon,
                          const char* command, const char* help);
VQ_API int RibbonAddBitmap(const char* module, int x, int y, int id, const char* bitmap,
                           const char* command, const char* help);
VQ_API int ToolboxAddBitmap(const char* module, int x, int y, int id, const char* bitmap,
                            const char* command, const char* help);
VQ_API int RibbonAddButton(int x, int y, int width, int height, int id, const char* caption,
                           const char* command);
VQ_API int ToolboxAddButton(int x, int y, int width, int height, int id, const char* caption,
                            const char* command);
/* A child window of a registered class on the bar; 0 without class name or identifier. */
VQ_API int RibbonAddControl(const char* module, int x, int y, int width, int height, int id,
                            uint32_t style, const char* className, const char* windowName);
VQ_API int ToolboxAddControl(const char* module, int x, int y, int width, int height, int id,
                             uint32_t style, const char* className, const char* windowName);
/* A button of kind 1, 2 or 3; returns the identifier, 0 on failure. */
VQ_API int RibbonAddItem(int id, const char* module, int x, int y, int width, int height, int kind,
                         const char* name, const char* help, const char* command);
/* Replaces a button by one of the given kind and name at the same place and size; help and
 * command default to the old ones. The identifier, 0 on failure. */
VQ_API int RibbonSetItem(int id, const char* module, int kind, int pressed, const char* name,
                         const char* help, const char* command);
VQ_API int ToolboxSetItem(int id, const char* module, int kind, int pressed, const char* name,
                          const char* help, const char* command);
VQ_API int RibbonDelControl(int id);
VQ_API int ToolboxDelControl(int id);
VQ_API int RibbonControlAssign(int id, const char* command);
VQ_API int ToolboxControlAssign(int id, const char* command);
VQ_API int RibbonControlPos(int id, int x, int y);
/* Identifier 0 moves the toolbox window itself, kept on the desktop. */
VQ_API int ToolboxControlPos(int id, int x, int y);
VQ_API const char* RibbonQBinding(int id);
VQ_API const char* ToolboxQBinding(int id);
VQ_API int RibbonQUnusedID(void);
VQ_API int ToolboxQUnusedID(void);
VQ_API uint32_t RibbonQIDHWnd(int id);
VQ_API uint32_t ToolboxQIDHWnd(int id);
VQ_API int RibbonQHWndID(uint32_t window);
VQ_API int ToolboxQHWndID(uint32_t window);
VQ_API uint32_t RibbonRedraw(void);
VQ_API uint32_t ToolboxRedraw(void);
VQ_API int RibbonQHeight(void);
VQ_API int ToolboxQHeight(void);
VQ_API int RibbonQWidth(void);
VQ_API int ToolboxQWidth(void);
VQ_API uint32_t WinQHRibbon(void);
VQ_API uint32_t WinQHToolbox(void);
VQ_API int RibbonDlg(void);
VQ_API int ToolboxDlg(void);

/* One button or control of the ribbon, as the iteration gives it. */
typedef struct RibbonControlInfo {
  int kind; /* 1 bitmap, 2 icon, 3 text; 0 for a control */
  int pressed;
  int x, y, width, height;
  int id;
  uint32_t window; /* controls */
  const char* name;
  const char* command;
  const char* help;
} RibbonControlInfo;
/* 1 a button, 2 a control, 0 the end. */
VQ_API int RibbonQFirstControl(RibbonControlInfo* out);
VQ_API int RibbonQNextControl(RibbonControlInfo* out);

/* The ribbon's layout: the top band and the side bar. */
VQ_API int RibbonSetHeight(int value);
VQ_API int RibbonSetWidth(int value);
VQ_API int RibbonSetBottomHeight(int value);
VQ_API int RibbonSetRightWidth(int value);
VQ_API int RibbonQBottomHeight(void);
VQ_API int RibbonQRightWidth(void);
VQ_API int ToolboxSetHeight(int value);
VQ_API int ToolboxSetWidth(int value);
VQ_API int RibbonTopHeight(int value);
VQ_API int RibbonLeftWidth(int value);
VQ_API int RibbonViewSidebar(int on);

/* --- The mouse ---------------------------------------------------------------------------------
 * Cell positions relative to the first text column and row of the editing window under the
 * mouse. */
VQ_API int MouseCursorX(void);
VQ_API int MouseCursorY(void);
VQ_API int MouseCursorStartX(void);
VQ_API int MouseCursorStartY(void);
/* LEFT_DOWN_MASK, MIDDLE_DOWN_MASK, RIGHT_DOWN_MASK of the buttons held now. */
VQ_API int MouseButtons(void);
/* Turns creating windows by dragging on or off; returns the previous setting. */
VQ_API int MouseCreateWin(int flag);

#endif /* VELQUILL_MENUS_H */
