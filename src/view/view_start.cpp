// Start and stop of the editing windows and the renderer, and the functions the start-up installs
// in the seams of the floors below.
#include "view/view_start.h"

#include "storage/position.h"
#include "velquill/view.h"
#include "view/colours.h"
#include "view/window.h"

namespace vq {

namespace {

// What the colours, attributes and fonts ask of the windows.
void InstallLinks() {
  g_windowLinks.currentColours = []() -> WindowColours* {
    HWINDOW w = view::CurrentWindow();
    return w != nullptr ? &w->state.colours : nullptr;
  };
  g_windowLinks.currentFont = []() -> WindowFont* {
    HWINDOW w = view::CurrentWindow();
    return w != nullptr ? &w->state.font : nullptr;
  };
  g_windowLinks.redrawCurrent = [](int flags) {
    HWINDOW w = view::CurrentWindow();
    if (w == nullptr) return;
    w->state.redraw |= static_cast<uint32_t>(flags);
    if (flags & view::kRedrawFull) view::MarkAllDirty(w);
  };
  g_windowLinks.repaintSpan = [](HBUFFER buffer, TextPos first, TextPos last) {
    HWINDOW current = view::CurrentWindow();
    const bool own =
        current != nullptr && current->buffer == buffer && BufQCurrentBuffer() == buffer;
    const int from = own ? PosLineOf(first) : 0;
    const int to = own ? PosLineOf(last) : 0;
    view::EachWindow([&](HWINDOW w) {
      if (w->buffer != buffer) return;
      if (w == current && own) {
        view::MarkLinesDirty(buffer, from, to - from + 1);
      } else {
        view::MarkAllDirty(w);
      }
    });
  };
  g_windowLinks.rebuildCompact = [](HBUFFER buffer) {
    view::EachWindow([&](HWINDOW w) {
      if (w->buffer == buffer) view::MarkAllDirty(w);
    });
  };
  g_windowLinks.repaintAll = [] { view::EachWindow([](HWINDOW w) { view::MarkAllDirty(w); }); };
  g_windowLinks.fontChanged = [] {
    HWINDOW w = view::CurrentWindow();
    if (w != nullptr) view::Layout(w);
  };
}

void RemoveLinks() {
  const WindowLinks defaults;
  g_windowLinks.currentColours = defaults.currentColours;
  g_windowLinks.currentFont = defaults.currentFont;
  g_windowLinks.redrawCurrent = defaults.redrawCurrent;
  g_windowLinks.repaintSpan = defaults.repaintSpan;
  g_windowLinks.rebuildCompact = defaults.rebuildCompact;
  g_windowLinks.repaintAll = defaults.repaintAll;
  g_windowLinks.fontChanged = defaults.fontChanged;
}

}  // namespace

void ViewInit() {
  view::WindowsStart();
  view::RendererStart();
  InstallLinks();
}

void ViewShutdown() {
  RemoveLinks();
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

void ViewRebuildCaret() {
  view::RebuildCaret();
}

void ViewReflow() {
  view::LayoutAll();
  view::EachWindow([](HWINDOW w) { view::MarkAllDirty(w); });
  view::UpdateAll();
}

}  // namespace vq
