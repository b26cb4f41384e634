// MDI (being written).
#include "platform/mdi.h"
#include "platform/internal.h"
namespace vq::platform::detail {
void MdiChildDestroyed(Node&) {}
void MdiReset() {}
bool MdiChildMaximized(const Node&) {
  return false;
}
bool MdiIsActiveChild(Window) {
  return false;
}
void RegisterMdiClasses() {}
}  // namespace vq::platform::detail
