// Start and stop of the editing windows and the renderer, and what the start-up wires into the
// lower floors' seams: the window geometry for page moves, the display update of the command loop,
// BufEditFile's window step.
#pragma once

#include <cstdint>

#include "marks/seams.h"
#include "platform/window.h"
#include "storage/buffer.h"

namespace vq {

// Starts the window ring and the renderer's listener (the buffer registry must be running).
void ViewInit();
// Deletes every window and forgets the MDI client; the listener goes.
void ViewShutdown();

// The MDI client (and its frame) in which edit windows are made; 0: windows are records of the
// default size with no window of their own (batch mode).
void ViewSetClient(platform::Window client, platform::Window frame);

// The seams' real functions.
bool ViewMoveGeometry(MoveView* view);
void ViewKeepRow(int row);
bool ViewActivateWindowOf(HBUFFER buffer);
void ViewUpdateDisplay();
void* ViewCurrentWindow();
uint32_t ViewWindowKeymap();
void ViewSetWindowKeymap(uint32_t keymap);
bool ViewIsEditWindow(platform::Window window);
bool ViewFullRepaintPending();
void ViewShowEditedBuffer(HBUFFER buffer);
// The screen was resized: every window lays itself out again and repaints.
void ViewReflow();
// The caret shape settings changed: the current window's caret is made again.
void ViewRebuildCaret();

}  // namespace vq
