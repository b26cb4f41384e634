// The keyboard floor's seams: the calls the key layer and the command loop make to services built
// above them (the editing windows, the display, the mouse pointer). Every slot has a harmless
// default; the start-up (src/app/startup.cpp) installs the real function when the service starts,
// tests install recording ones, and StartupReset puts the defaults back. Questions go through
// g_storageSeams.ask.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace vq {

struct InputSeams {
  // Brings the current window up to date on the screen (default: nothing to update).
  void (*updateDisplay)() = [] {};
  // True while a window waits for a full repaint: the loop then never skips an update.
  bool (*fullRepaintPending)() = [] { return false; };
  // The current editing window, or null when there is none.
  void* (*currentWindow)() = []() -> void* { return nullptr; };
  // The current window's local keymap (0: none); only asked when there is a current window.
  uint32_t (*windowKeymap)() = []() -> uint32_t { return 0; };
  // Gives the current window a local keymap (0 clears it).
  void (*setWindowKeymap)(uint32_t keymap) = [](uint32_t) {};
  // True when messages of this window may become keys (the frame, the MDI client, the current
  // edit window, the message line). Default: every window.
  bool (*isKeyWindow)(platform::Window window) = [](platform::Window) { return true; };
  // True for the current edit window: its mouse buttons become mouse key codes (default: none).
  bool (*isEditWindow)(platform::Window window) = [](platform::Window) { return false; };
  // True when the window shows the special sizing pointer (a left press then is no key).
  bool (*sizingPointer)(platform::Window window) = [](platform::Window) { return false; };
  // True when the mouse pointer is over the current window; hides it while typing.
  bool (*pointerOverCurrentWindow)() = [] { return false; };
  void (*hidePointer)() = [] {};
  // A key-down given to the window system: true when the window system's own keys took it (the
  // MDI client's Ctrl+Tab and Ctrl+F4). Default: none are taken.
  bool (*windowSystemKey)(const platform::Message& m) = [](const platform::Message&) {
    return false;
  };
};

inline InputSeams g_inputSeams;

}  // namespace vq
