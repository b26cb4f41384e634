// Dialogs and message boxes. A dialog is built from a template (a caption, a size in cells and
// controls: static text, single-line edit fields, combo boxes with a drop-down list, list boxes
// and push buttons) and runs modal (RunDialog returns the value given to EndDialog) or modeless
// (the caller's loop hands messages to IsDialogMessage). The dialog manager moves the focus with
// Tab and Shift+Tab, presses the default button on Enter and sends Cancel (id 2) on Esc, and
// presses a button whose & letter is typed. Templates are written in a small text format:
//
//   DIALOG "NAME" "Caption" width height
//     STATIC 101 "&Prompt:" x y w h
//     EDIT 103 "" x y w h
//     COMBO 102 "" x y w h
//     LIST 104 "" x y w h
//     BUTTON 1 "OK" x y w h DEFAULT
//     NUMEDIT 105 "12" x y w h [HEX]    a number field (class "OrvaneEditControl")
//     SPIN 106 "" x y w h               arrows that step the control before it
//     ("OrvaneSpinControl") NUMLIST 107 "" x y w h [HEX]      a list of numbers
//     ("OrvaneListControl")
//   END
//
// Geometry is in cells, relative to the dialog's client area. A number field or list shows its
// numbers in decimal or, with HEX, in hexadecimal, and switches with kNumberSetBase; a number
// field takes only the digits of its base. A spin control steps its buddy (the control written
// just before it) by one, within its range, on a click of an arrow, repeating while the button is
// held (first after 400 ms, then every 50 ms), and on the Up and Down keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace vq::platform {

// Standard command ids of dialog buttons and message-box answers.
enum DialogId : int { kIdOk = 1, kIdCancel = 2, kIdYes = 3, kIdNo = 4 };

enum class ControlKind : uint8_t {
  kStatic,
  kEdit,
  kCombo,
  kList,
  kButton,
  kSpin,
  kNumberEdit,
  kNumberList
};
struct ControlTemplate {
  ControlKind kind = ControlKind::kStatic;
  int id = 0;
  std::string text;
  int x = 0, y = 0, width = 0, height = 1;  // cells
  bool is_default = false;
  bool hex = false;  // number controls: shown in hexadecimal
};
struct DialogTemplate {
  std::string name;
  std::string caption;
  int width = 40, height = 8;  // cells, frame included
  std::vector<ControlTemplate> controls;
};

// Parses templates; false (with *error) on a syntax error.
bool ParseDialogText(const std::string& text, std::vector<DialogTemplate>* out, std::string* error);
void RegisterDialog(const DialogTemplate& dialog);
bool RegisterDialogText(const std::string& text, std::string* error = nullptr);
const DialogTemplate* FindDialog(const std::string& name);
// Registers "DLGEDITPROMPT", "DLGCOMBOPROMPT" and "DLGREPLACEPROMPT" (done by Start).
void RegisterStandardDialogs();

// The dialog procedure: answers non-zero when it handled the message. It receives kMsgInitDialog
// (b: the init value; answer non-zero to focus the first control), kMsgCommand from controls,
// and every other message of the dialog window.
using DialogProc = intptr_t (*)(Window dialog, uint32_t msg, intptr_t a, intptr_t b);

// Runs a modal dialog over owner (disabled meanwhile). Returns the EndDialog value, kIdCancel
// when a quit message ended it, -1 when the template is unknown.
intptr_t RunDialog(const std::string& name, Window owner, DialogProc proc, intptr_t init = 0);
intptr_t RunDialogTemplate(const DialogTemplate& t, Window owner, DialogProc proc,
                           intptr_t init = 0);
// Creates a modeless dialog (shown); 0 when the template is unknown.
Window CreateModelessDialog(const std::string& name, Window owner, DialogProc proc,
                            intptr_t init = 0);
bool EndDialog(Window dialog, intptr_t result);
// Handles a message for a modeless dialog (keyboard navigation) and dispatches it; false when
// the message is not for that dialog.
bool IsDialogMessage(Window dialog, Message& m);

Window GetDialogItem(Window dialog, int id);
bool SetDialogItemText(Window dialog, int id, const std::string& text);
std::string GetDialogItemText(Window dialog, int id);

// Control notifications: the high 16 bits of kMsgCommand's a.
enum Notify : int {
  kNotifyClicked = 0,
  kNotifyChange = 1,     // an edit field's or combo box's text changed
  kNotifySelChange = 2,  // a list's selection changed
  kNotifyDoubleClick = 3,
  kNotifyDropDown = 4,  // a combo box's list opened
};

// Messages to list boxes and combo boxes.
enum ListMsg : uint32_t {
  kListAddString = kMsgCtlMessage,  // b: const char*; returns the index
  kListDeleteString,                // a: index
  kListResetContent,
  kListGetCount,
  kListGetCurSel,      // -1 for none
  kListSetCurSel,      // a: index (-1 none); a combo also takes the item's text
  kListGetText,        // a: index; b: std::string*; returns 0 or -1
  kComboShowDropDown,  // a: 1 open, 0 close
  kComboIsDropped,
  kNumberSetBase,  // number controls: a: 10 or 16; the numbers shown are rewritten; old base
  kNumberGetBase,
  kNumberSetValue,  // number fields: a: the value
  kNumberGetValue,  // number fields: the value; list: the selected item's; b: bool* valid or null
  kNumberAddValue,  // number lists: a: the value; returns the index
  kSpinSetRange,    // spin controls: a: minimum, b: maximum (default 0 to 0x7FFFFFFF)
};

// Message boxes.
enum class MessageBoxButtons : uint8_t { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageBoxIcon : uint8_t { kNone, kError, kWarning, kInformation, kQuestion };
struct MessageBoxSpec {
  std::string text;
  std::string caption = "Error";
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
  int default_button = 0;  // index of the default button (0 the first)
  bool task_modal = true;  // every top-level window is disabled while the box is up
};
// Shows a message box and returns kIdOk, kIdCancel, kIdYes or kIdNo.
int MessageBox(Window owner, const MessageBoxSpec& spec);

}  // namespace vq::platform
