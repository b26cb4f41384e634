// Hooks through which the core reaches subsystems that sit above it (the window system, the event
// system). Each hook has a harmless default; the subsystem that provides the service installs its
// function at start-up, and tests install recording ones.
#pragma once

#include <cstdint>

namespace vq::hooks {

// Sounds the bell once.
extern void (*beep)();
// Marks every editing window for a full repaint (after text was replaced by a read-failure filler).
extern void (*repaintAllWindows)();
// Triggers an event with its data and returns the handlers' answer (0 when none objects).
extern int (*triggerEvent)(int event, intptr_t data);
// True when the current buffer ends its text at the first Ctrl-Z byte (BUFFER_CTRL_Z_EOF); asked by
// the block store when it reads a file block for the first time.
extern bool (*currentBufferStopsAtCtrlZ)();

}  // namespace vq::hooks
