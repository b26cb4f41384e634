// The editing windows' inside: the window state and node, the ring, the current window, the
// view geometry, and what the renderer keeps per window (the screen-row model with its dirty
// flags). The exported functions are declared in include/velquill/view.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/window.h"
#include "velquill/api.h"
#include "velquill/view.h"
#include "view/window_defaults.h"

namespace vq {
struct MoveView;
}

namespace vq::view {

// Redraw flags of a window.
enum : uint32_t {
  kRedrawFull = 0x8,         // every row repaints
  kRedrawScrollBars = 0x10,  // the scroll bars are refreshed (set with kRedrawFull by a mode)
};

inline constexpr int kNumberAreaColumns = 10;  // the gutter: "%8ld: " or "%08lX: "
inline constexpr int kHexTextColumns = 36 + 16;
inline constexpr int kDefaultCreate = static_cast<int>(0x80000000u);

struct WindowState {
  platform::Window handle = 0;  // the MDI child, 0 when no window system runs
  uint32_t keymap = 0;
  uint32_t sysFlags = 0;
  uint32_t userFlags = 0;
  uint32_t redraw = kRedrawFull | kRedrawScrollBars;
  int rows = 2;     // text rows, a partly visible last row included
  int columns = 2;  // text columns, a partly visible last column included
  int leftMargin = 0;
  int marginWidth = 0;  // pixels
  int firstLine = 1;
  int firstColumn = 1;
  int cursorRow = 0;
  int cursorColumn = 0;
  int drawnLine = 0;  // the cursor line and column at the last update
  int drawnColumn = 0;
  int cellWidth = platform::kCellWidthPixels;
  int cellHeight = platform::kCellHeightPixels;
  int hScrollInc = 0;
  int marginColumn = 0;
  // Display characters: 0 shows a blank, any other value the character of that code (a byte
  // value: 0x20-0x7E as ASCII, 0xA0-0xFF as Latin-1).
  uint8_t visEol = 0, visTabs = 0, visVirtSpaces = 0, visEof = 0, visSpaces = 0, visVirtLines = 0,
          visSeparator = 0;
  int numberWidth = 0;  // columns of the gutter: 0 or kNumberAreaColumns
  platform::Rect savedRect;
  WindowFont font;        // a stock font or a font handle (the colours and fonts' record)
  WindowColours colours;  // text, selection, line numbers, ... (attribute bytes)
};

// What the renderer keeps per window: the screen-row model. Rows are grown, never shrunk.
struct RowModel {
  std::vector<uint8_t> dirty;                       // 1: compose and paint this row at the update
  std::vector<std::vector<platform::Cell>> screen;  // what each row shows (margin, gutter, text)
  bool valid = false;                               // a paint happened since the last layout
  int lastTopLine = 0;                              // top line and left column of the last paint
  int lastLeftColumn = 0;
  int lastRows = 0;
  int lastColumns = 0;
  int selType = 0;  // the selection as last painted (exclusive form), to repaint what it leaves
  int selFirstLine = 0;
  int selLastLine = 0;
  int selFirstColumn = 0;
  int selLastColumn = 0;
  long composed = 0;  // rows composed since the window was made (tests count them)
};

}  // namespace vq::view

// The window node; HWINDOW is its address.
struct WindowNode {
  vq::view::WindowState state;
  HBUFFER buffer = nullptr;
  WindowNode* next = nullptr;
  WindowNode* prev = nullptr;
  bool hasSavedCursor = false;
  int savedLine = 1;
  int savedColumn = 1;
  uint32_t viewMode = 0;  // the view mode last applied
  vq::view::RowModel model;
};

namespace vq::view {

// The ring.
HWINDOW FirstWindow();
HWINDOW CurrentWindow();
bool IsWindow(HWINDOW window);
// The window showing a platform window, or null.
HWINDOW WindowOfHandle(platform::Window handle);
// Calls fn for each window of the ring as it is now; fn may create and delete windows (a window
// deleted meanwhile is skipped).
template <class Fn>
void EachWindow(Fn&& fn) {
  HWINDOW first = FirstWindow();
  if (first == nullptr) return;
  std::vector<HWINDOW> ring;
  HWINDOW w = first;
  do {
    ring.push_back(w);
    w = w->next;
  } while (w != first);
  for (HWINDOW each : ring)
    if (ring.size() == 1 || IsWindow(each)) fn(each);
}

// The MDI client the edit windows live in (0: windows are records only, with the default size).
void SetMdiClient(platform::Window client, platform::Window frame);
platform::Window MdiClient();
platform::Window Frame();

// Recomputes rows, columns and margin from the font and the window's client size; marks the
// window for a full repaint.
void Layout(HWINDOW window);
// Lays out every window (after the screen was resized).
void LayoutAll();
// Applies the view mode of the window's buffer to it (number area, layout, repaint).
void ApplyViewMode(HWINDOW window);
// Refreshes the window's title (SetWindowTitle of an extension, else the buffer's name).
void RefreshTitle(HWINDOW window);

// The vertical scroll bar's thumb of the current window was moved to a position (0-128).
void ScrollToThumb(HWINDOW window, int position);

// The cursor the window shows: the buffer's when it is current, else its saved one.
void WindowCursor(HWINDOW window, int* line, int* column);

// The renderer (renderer.cpp).
void MarkAllDirty(HWINDOW window);
void MarkLinesDirty(HBUFFER buffer, int firstLine, int count);
void UpdateWindow(HWINDOW window);
void UpdateAll();
// True while a window waits for a full repaint (the command loop never skips that update).
bool FullRepaintPending();
// Makes the current window's caret again (its shape settings changed).
void RebuildCaret();
// The text scroll step: the top line and left column that keep the cursor visible.
void FollowCursor(HWINDOW window);
void RendererStart();
void RendererStop();

// Start and stop of the windows (view_start.cpp).
void WindowsStart();
void WindowsStop();

// The byte offset of a line's start in the current buffer.
int OffsetOfLine(int line);
// What the marks floor asks through its seams: the current window's geometry for page and
// window-relative moves, and the row a page move keeps.
bool MoveViewOfCurrent(vq::MoveView* view);
void KeepRowOfCurrent(int row);
// Sets the current buffer's view mode and applies it to the windows that show it.
void ApplyModeToCurrent(uint32_t mode);
// BufEditFile's window step: shows the buffer it opened.
void ShowEditedBuffer(HBUFFER buffer);
// The flags of a window the editor makes itself: the default window flags.
uint32_t DefaultWindowFlags();
// True when an editing window is on the screen (not a system window, hidden or minimised).
bool AnyWindowShown();
// Maximises a window in the client (its flags, size and title follow), as WinSetSysFlags would.
void Maximize(HWINDOW window);
// A buffer is being deleted: its windows are deleted or given the next buffer.
void ForgetBuffer(HBUFFER buffer);

}  // namespace vq::view
