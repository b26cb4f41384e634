// Start and stop of the editing windows and the renderer, and the functions the start-up installs
// in the seams of the floors below.
#include "view/view_start.h"

#include "velquill/view.h"
#include "view/window.h"

namespace vq {

void ViewInit() {
  view::WindowsStart();
  view::RendererStart();
}

void ViewShutdown() {
  view::RendererStop();
  view::WindowsStop();
}

void ViewSetClient(platform::Window client, platform::Window frame) {
  view::SetMdiClient(client, frame);
}

bool ViewMoveGeometry(MoveView* view) {
  return view::MoveViewOfCurrent(view);
}

void ViewKeepRow(int row) {
  view::KeepRowOfCurrent(row);
}

bool ViewActivateWindowOf(HBUFFER buffer) {
  return WinFindBufferWindow(buffer, 0, 1, 0) != nullptr;
}

void ViewUpdateDisplay() {
  view::UpdateAll();
}

void* ViewCurrentWindow() {
  return view::CurrentWindow();
}

uint32_t ViewWindowKeymap() {
  HWINDOW w = view::CurrentWindow();
  return w != nullptr ? w->state.keymap : 0;
}

void ViewSetWindowKeymap(uint32_t keymap) {
  HWINDOW w = view::CurrentWindow();
  if (w != nullptr) w->state.keymap = keymap;
}

bool ViewIsEditWindow(platform::Window window) {
  HWINDOW w = view::CurrentWindow();
  return w != nullptr && window != 0 && w->state.handle == window;
}

bool ViewFullRepaintPending() {
  return view::FullRepaintPending();
}

void ViewShowEditedBuffer(HBUFFER buffer) {
  view::ShowEditedBuffer(buffer);
}

void ViewReflow() {
  view::LayoutAll();
  view::EachWindow([](HWINDOW w) { view::MarkAllDirty(w); });
  view::UpdateAll();
}

}  // namespace vq
