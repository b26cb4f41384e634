// Start and stop of the editing windows and the renderer, and the functions the start-up installs
// in the seams of the floors below.
#include "view/view_start.h"

#include <algorithm>

#include "storage/position.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/view.h"
#include "view/colours.h"
#include "view/window.h"

namespace vq {

namespace {

// What the colours, attributes and fonts ask of the windows.
void InstallLinks() {
  // Gives null when no window is current, so every caller of this slot has to handle null;
  // currentFont below does the same.
  g_windowLinks.currentColours = []() -> WindowColours* {
    HWINDOW w = view::CurrentWindow();
    return w != nullptr ? &w->state.colours : nullptr;
  };
  g_windowLinks.currentFont = []() -> WindowFont* {
    HWINDOW w = view::CurrentWindow();
    return w != nullptr ? &w->state.font : nullptr;
  };
  // Flags are ORed into the window's pending redraw and wait there for the next update; only
  // kRedrawFull also marks every row dirty at once.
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
  // Layout comes first because rows, columns and cell size follow the font; the repaint after it
  // uses the new geometry.
  g_windowLinks.fontChanged = [] {
    HWINDOW w = view::CurrentWindow();
    if (w == nullptr) return;
    view::Layout(w);
    view::MarkAllDirty(w);  // bold or underlined cells come with the new font
  };
}

// Copies each slot from a freshly built WindowLinks, so a slot added to InstallLinks needs its own
// line here or its installed function outlives the shutdown.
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

// The windows start before the renderer and the links come last; ViewShutdown undoes the steps in
// reverse, taking the links out before the windows they reach go.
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

// Only the current window is compared, so a platform window of a non-current edit window also
// gives false, and a handle of 0 never matches.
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

// Every window is laid out before any is marked dirty, and the update runs once after all of them.
void ViewReflow() {
  view::LayoutAll();
  view::EachWindow([](HWINDOW w) { view::MarkAllDirty(w); });
  view::UpdateAll();
}

namespace {

// Null when the handle has no window, the window left the ring, or WinSetCurrentWindow did not
// make it current; each caller stops there.
HWINDOW MadeCurrent(platform::Window window) {
  HWINDOW w = view::WindowOfHandle(window);
  if (w == nullptr || !view::IsWindow(w)) return nullptr;
  if (w != view::CurrentWindow()) WinSetCurrentWindow(w);
  return w == view::CurrentWindow() ? w : nullptr;
}

}  // namespace

// A window's title is its platform window's text, then its buffer's name when the buffer is still
// on the ring, then "Untitled"; system windows are left out.
std::vector<std::pair<HWINDOW, std::string>> ViewWindowList() {
  std::vector<std::pair<HWINDOW, std::string>> out;
  view::EachWindow([&](HWINDOW w) {
    if (w->state.sysFlags & WINDOW_SYSTEM) return;
    std::string title;
    if (w->state.handle != 0 && platform::IsWin(w->state.handle))
      title = platform::GetText(w->state.handle);
    if (title.empty() && w->buffer != nullptr && IsOnRing(w->buffer) && w->buffer->name != nullptr)
      title = w->buffer->name;
    out.emplace_back(w, title.empty() ? "Untitled" : title);
  });
  return out;
}

void ViewActivateWindow(HWINDOW window) {
  if (!view::IsWindow(window)) return;
  if (window != view::CurrentWindow()) WinSetCurrentWindow(window);
  view::UpdateAll();
}

bool ViewTextAreaOf(platform::Window window, ViewTextArea* out) {
  HWINDOW w = window != 0 ? view::WindowOfHandle(window) : nullptr;
  if (w == nullptr || !view::IsWindow(w)) return false;
  const view::WindowState& s = w->state;
  out->cellWidth = s.cellWidth;
  out->cellHeight = s.cellHeight;
  // Rounds the margin up to whole cells: 10 pixels with 8-pixel cells gives (10 + 7) / 8 = 2
  // cells, so leftPixels is 16; the max keeps a zero cell width from dividing by zero.
  const int cells = (s.marginWidth + s.cellWidth - 1) / std::max(s.cellWidth, 1);
  out->leftPixels = cells * s.cellWidth;
  out->gutterCells = s.numberWidth;
  out->leftColumn = s.firstColumn;
  out->marginColumn = s.marginColumn;
  out->textColumns = s.columns;
  return true;
}

void ViewSetMarginColumn(platform::Window window, int column) {
  if (MadeCurrent(window) == nullptr) return;
  WinVisibleMarginColumn(column);
  view::UpdateAll();
}

void ViewScrollColumns(platform::Window window, int columns) {
  if (MadeCurrent(window) == nullptr) return;
  WinScrollH(-columns);  // a positive count scrolls towards column 1
  view::UpdateAll();
}

void ViewScrollLines(int lines) {
  WinScrollV(-lines);  // a positive count scrolls towards the first line
}

void ViewScrollPage(int pages) {
  // A count of zero pages down, like any positive one.
  pages < 0 ? MovPageUp() : MovPageDown();
}

void ViewScrollThumb(platform::Window window, int position) {
  HWINDOW w = MadeCurrent(window);
  if (w != nullptr) view::ScrollToThumb(w, position);
}

void ViewDragSelect(platform::Window window, int startColumn, int startRow, int column, int row,
                    bool first) {
  HWINDOW w = MadeCurrent(window);
  // Marks work on the current buffer, so a window showing another buffer ignores the drag.
  if (w == nullptr || w->buffer == nullptr || w->buffer != BufQCurrentBuffer()) return;
  const int top = WinQFirstLine();
  const int left = WinQLeftColumn();
  const int lastRow = std::max(w->state.rows - 2, 0);
  if (first) {
    MarkRemoveAllSel();
    MovAbs(top + std::clamp(startRow, 0, lastRow), left + std::max(startColumn, 0));
    MarkBeginSel(SELECTION_EXCLUSIVE);
  } else if (MarkQSelType() == SELECTION_NONE) {
    return;  // the selection went meanwhile (a key): this drag selects no more
  } else {
    MarkResumeSel();
  }
  MovAbs(top + std::clamp(row, 0, lastRow), left + std::max(column, 0));
  MarkEndSel();
  view::UpdateAll();
}

void ViewCreateWindowAt(const platform::Rect& rect, bool newBuffer) {
  HWINDOW w =
      WinCreate(rect.left, rect.top, rect.width(), rect.height(), view::DefaultWindowFlags());
  if (w == nullptr) return;
  // If BufCreate fails, the window keeps the buffer WinCreate gave it and is still made current.
  if (newBuffer) {
    HBUFFER buffer = BufCreate(nullptr, nullptr, 0);
    if (buffer != nullptr) WinAttachBuf(w, buffer);
  }
  WinSetCurrentWindow(w);
  view::UpdateAll();
}

bool ViewHaveCurrentWindow() {
  return view::CurrentWindow() != nullptr;
}

}  // namespace vq
