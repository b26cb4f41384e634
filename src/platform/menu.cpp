// Menus (being written).
#include "platform/menu.h"
#include "platform/internal.h"
namespace vq::platform::detail {
void MenuBarPaint(Node&, const Rect&) {}
bool MenuBarClick(Node&, Point) {
  return false;
}
void TrackMenuBarFromKey(Window, char32_t) {}
void MenuCleanup() {}
void TrackSystemMenu(Window) {}
void RegisterMenuClasses() {}
}  // namespace vq::platform::detail
