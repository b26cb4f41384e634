// The editor's frame: the top-level window "OrvaneVQuillWorkbench" that fills the terminal, with
// the menu bar on the top row, the message line on the bottom row and, between them, the MDI
// client of the active subsystem, in which the editing windows live. The frame can host several
// subsystems (an MDI client with its own menu bar and frame procedure each); one is shown at a
// time, and the editor registers "Editor" when it starts.
//
// The frame reaches the services built by the windows, the message line and the menus through the
// slots of FrameHooks; each has a harmless default until its subsystem installs the real one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/menu.h"
#include "platform/window.h"

namespace vq {

// Checks the files of the buffers for changes by other programs, asking what to do (once at a
// time); answers false (whether something was reloaded is not known here).
bool FrameCheckFiles();

// Runs the command of an item of the menu bar the frame starts with; false for another id.
bool FrameMenuCommand(int id);

using SubSysFrameProcFn = intptr_t (*)(platform::Window w, uint32_t msg, intptr_t a, intptr_t b);

struct FrameHooks {
  // Height of the message line in virtual pixels, and where it goes when the frame is laid out.
  int (*messageLineHeight)() = [] { return 16; };
  void (*layoutMessageLine)(const platform::Rect& area) = [](const platform::Rect&) {};
  void (*clearMessageLine)() = [] {};
  // Brings the current editing window up to date on the screen.
  void (*redrawCurrentWindow)() = [] {};
  // The menu command dispatcher: true when it handled the command (default: the commands of the
  // editor's own menu bar, FrameMenuCommand).
  bool (*menuCommand)(int id) = FrameMenuCommand;
  // A popup is about to open: bring its item states up to date.
  void (*initMenuPopup)(platform::Menu popup) = [](platform::Menu) {};
  // An item was highlighted: show its help text.
  void (*menuSelect)(int id) = [](int) {};
  // The frame's placement changed (saved with the window settings).
  void (*savePlacement)() = [] {};
  // Checks the buffers' files for changes on disk; true when something was reloaded (default:
  // FrameCheckFiles).
  bool (*checkFiles)() = FrameCheckFiles;
};
inline FrameHooks g_frameHooks;

// Registers the window classes and creates the hidden frame with the "Editor" menu, the MDI client
// and the "Editor" subsystem. False (nothing left behind) when a class or window cannot be made.
bool FrameCreate();
// Destroys the frame and forgets the subsystems.
void FrameDestroy();
platform::Window FrameWindow();
// The MDI client of the active subsystem.
platform::Window FrameClient();
// The two hand-off messages' numbers (registered with the window system by FrameCreate).
uint32_t FrameEditMessage();
uint32_t FrameCommandMessage();

// The subsystem registry.
int RegisterSubSystem(uint16_t id, const std::string& name, platform::Window client, int kind,
                      platform::Menu menu, SubSysFrameProcFn proc);
int SelectSubSystem(uint16_t id);
// The active subsystem's menu bar was replaced on the frame: the subsystem keeps the new one.
void FrameMenuReplaced(platform::Menu menu);
// A further subsystem with the menu resource `menuName`; its identifier, 0 on failure.
uint16_t CreateSubSystem(const std::string& menuName);
int SubSystemCount();
// The frame's client area above the message line.
int GetUsableRect(platform::Rect* rect);
// Lays the message line and the client windows out again.
void FrameLayout();

// The handling of one edit hand-off text (a file to open, -gLINE, -xCOMMAND, or empty).
void FrameHandleEditText(const std::string& text);

// The window procedures.
intptr_t VQuillSysWndProc(platform::Window w, uint32_t msg, intptr_t a, intptr_t b);
intptr_t MDIWndProc(platform::Window w, uint32_t msg, intptr_t a, intptr_t b);
intptr_t EditorFrameProc(platform::Window w, uint32_t msg, intptr_t a, intptr_t b);
intptr_t SubSysFrameProc(platform::Window w, uint32_t msg, intptr_t a, intptr_t b);
intptr_t VQuillDlgWndProc(platform::Window w, uint32_t msg, intptr_t a, intptr_t b);

}  // namespace vq
