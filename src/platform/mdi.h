// The MDI client and its child windows. An MDI client (class "mdiclient") is a child window that
// fills a frame's usable area; its children are framed, captioned windows that can be activated,
// cycled, maximised (filling the client without a frame: their title then joins the frame's
// title and their system-menu box and restore box appear on the frame's menu bar), minimised to
// icons along the client's bottom, restored, tiled, cascaded and destroyed.
#pragma once

#include <string>

#include "platform/window.h"

namespace vq::platform {

inline constexpr char kMdiClientClass[] = "mdiclient";

// Creates an MDI client inside frame at rect (frame client coordinates).
Window MdiCreateClient(Window frame, const Rect& rect, uint32_t extra_style = 0);
// Creates a child of the given class; fields of rect may be kDefault. A child is created
// maximised when the active child is maximised. The new child becomes the active one unless
// style has kStyleHidden.
Window MdiCreateChild(Window client, const std::string& class_name, const std::string& title,
                      const Rect& rect, uint32_t style = 0);
bool MdiDestroy(Window child);
bool MdiActivate(Window child);
Window MdiGetActive(Window client, bool* maximized = nullptr);
Window MdiNext(Window client, bool previous = false);  // activates and returns the next child
bool MdiMaximize(Window child);
bool MdiMinimize(Window child);
bool MdiRestore(Window child);
enum class TileKind { kHorizontal, kVertical };  // stacked rows / side-by-side columns
int MdiTile(Window client, TileKind kind);       // returns the number of windows tiled
int MdiCascade(Window client);
void MdiArrangeIcons(Window client);
Window MdiClientOf(Window child);
// The maximised active child of an MDI client inside frame, or 0.
Window MdiMaximizedChildOfFrame(Window frame);
// The default procedure for MDI children: handles activation on a click, system commands
// (close, minimise, maximise, restore, next) and forwards the rest to DefaultProc.
intptr_t MdiChildDefaultProc(Window w, uint32_t msg, intptr_t a, intptr_t b);
// Keys the MDI client handles for its children: Ctrl+F4 closes, Ctrl+F6 / Ctrl+Tab cycle.
// Returns true when the message was used.
bool MdiTranslateKeys(Window client, const Message& m);

}  // namespace vq::platform
