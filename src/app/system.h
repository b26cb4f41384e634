// The editor's process-wide services behind the Sys functions (velquill/system.h): the state the
// start-up, the frame and the main loop share with them.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace vq {

// Starts the services afresh (flags words other than the system flags, hooks, wait depth, caret
// table, the quitting flag, the last exit code) and listens for the idle tick that reports
// finished background programs. Stop forgets the hooks and stops listening; programs still
// running in the background are left to run.
void SystemStart();
void SystemStop();

// True once SysQuit or SysExit accepted the end of the editor; the exit code it carries.
bool SysQQuitting();
int SysQExitCode();

// Saves every modified, non-system buffer (with `onlyNamed`, those with a file name), showing
// "Writing NAME" and "Write successful." on the way. False at the first failure, which is
// reported; the buffer that was current is current again either way.
bool SysSaveModifiedBuffers(bool onlyNamed);

// The frame window that the window-state flags act on and message boxes belong to (0: none).
void SysSetFrameWindow(platform::Window frame);
platform::Window SysQFrameWindow();

// Runs the message hook registered for this window and message, if any; true when one ran (the
// message is then handled).
bool SysRunMessageHooks(platform::Window window, uint32_t message, intptr_t a, intptr_t b);

// Reports at most one background program that has ended (the idle tick calls it).
void SysReapBackground();

// The caret shape of kind 1-4 in percent of the cell; the function that rebuilds the current
// window's caret after a change (installed by the start-up once windows exist).
struct CaretPercent {
  int height = 100;
  int width = 25;
};
CaretPercent SysCaretShape(int kind);
inline void (*g_rebuildCaret)() = [] {};

// How SysQuit asks about modified buffers: answers 1 Yes, 0 No, -1 Cancel. The default shows a
// message box when the frame exists and otherwise asks the storage floor's question (Yes or No).
inline int (*g_askYesNoCancel)(const char* caption, const char* text) = nullptr;

}  // namespace vq
