// The view floor's seams: what the windows and the renderer ask of services built above them.
// Every slot has a harmless default; the start-up (src/app/startup.cpp) installs the real function
// when the service starts, tests install recording ones, and StartupReset puts the defaults back.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace vq {

struct ViewSeams {
  // The caret of kind 1-4 (1 insert, 2 insert in virtual space, 3 overtype, 4 overtype in virtual
  // space) in percent of the cell, -100 to 100; a negative value anchors the caret at the right (or
  // bottom) edge of the cell. Default: a quarter-cell bar, a whole cell in overtype mode.
  void (*caretShape)(int kind, int* widthPercent, int* heightPercent) = [](int kind, int* width,
                                                                           int* height) {
    *width = kind >= 3 ? 100 : 25;
    *height = 100;
  };
  // The mouse over an editing window: button and move messages, the cursor shape
  // (kMsgSetCursor) and the vertical scroll bar (kMsgVScroll, the window already current). True
  // when the message was used up. Default: nothing is used.
  bool (*mouseMessage)(platform::Window window, uint32_t msg, intptr_t a, intptr_t b) =
      [](platform::Window, uint32_t, intptr_t, intptr_t) { return false; };
  // An editing window was created, deleted or given a title (the menus' window list and bar
  // follow them). Default: nothing.
  void (*windowsChanged)() = [] {};
};

inline ViewSeams g_viewSeams;

}  // namespace vq
