// The ribbon and the toolbox: two bar windows of class "OrvaneVQuillRibbon" that hold drawn
// buttons and child controls, each bound to a command string. The ribbon is docked along the top
// of the frame; the toolbox floats. The exported functions are in include/velquill/menus.h.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace vq::ui {

// Creates both bar windows for the frame (shown as the system flags say). Stop destroys them and
// forgets every button and control.
void BarsStart(platform::Window frame);
void BarsStop();

// What the bars ask of the frame. Default: nothing to lay out.
struct BarServices {
  // The frame lays its children out again (the ribbon's height or position changed).
  void (*layoutFrame)();
  // The frame and the current editing window take the focus back before a bar runs a command.
  void (*focusEditor)();
};
BarServices& BarServicesSlots();

// The window procedure of both bars.
intptr_t VQuillDlgControlWndProc(platform::Window w, uint32_t msg, intptr_t a, intptr_t b);

}  // namespace vq::ui
