// A small program built on the platform layer alone (not the editor): a frame with a menu bar,
// three MDI windows showing text, a message line, a message box and a prompt dialog. It runs on
// any backend; the headless entry point drives it with a scripted tour and prints the screens.
#pragma once

#include "platform/backend.h"

namespace vq::platform::demo {

// Creates the demo's windows on a started window system; returns the frame window.
uint32_t CreateDemo();
// Handles every message that is ready, as the demo's loop does, without waiting; false once a
// quit message was seen.
bool PumpDemo();
// Runs the demo's message loop until it quits; returns the exit code.
int RunDemoLoop();

}  // namespace vq::platform::demo
