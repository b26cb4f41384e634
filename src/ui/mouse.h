// The mouse over editing windows: the cell position of the mouse for the commands that mouse keys
// run, the mouse cursor shape, dragging the margin column, creating windows by dragging in the
// MDI client, and the editing windows' scroll bars. The editing windows reach it through
// MouseEditMessage and describe themselves through an EditGeometry; the exported functions are in
// include/velquill/menus.h.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace vq::ui {

// What the mouse needs to know of an editing window, and what it asks of it. Pixel figures are
// the window system's virtual pixels in the window's client coordinates.
struct EditGeometry {
  int cellWidth = 0, cellHeight = 0;  // 0: the window has no cell size yet
  int leftPixels = 0, topPixels = 0;  // offsets of the text area
  int gutterCells = 0;                // width of the line-number gutter
  int leftColumn = 1;                 // first visible column (1-based)
  int marginColumn = 0;               // the margin rule's column; 0 none
  int textColumns = 0;                // visible text columns
};
struct MouseWindows {
  // The geometry of an editing window; false when the window is not an editing window.
  bool (*geometry)(platform::Window window, EditGeometry* out);
  // Sets the margin column of the window (WinVisibleMarginColumn).
  void (*setMargin)(platform::Window window, int column);
  // Scrolls the window horizontally by columns.
  void (*scrollColumns)(platform::Window window, int columns);
  // Scrolls by lines (WinScrollV), a page (MovPageUp / MovPageDown: pages -1 / 1) or to the
  // thumb position.
  void (*scrollLines)(platform::Window window, int lines);
  void (*scrollPage)(platform::Window window, int pages);
  void (*scrollToThumb)(platform::Window window, int position);
  // Creates a window at a rectangle of the MDI client (with a new buffer when asked), makes it
  // current and brings it up to date.
  void (*createWindow)(const platform::Rect& rect, bool newBuffer);
  // Whether there is a current window, and whether it is current buffer a system buffer.
  bool (*haveCurrentWindow)();
  // Shows a text on the message line (empty clears it).
  void (*showStatus)(const char* text);
  // The left button was pressed on the text at cell (startColumn, startRow) and the mouse is now
  // over cell (column, row), rows and columns counted from the window's first shown ones (outside
  // the window when the mouse is): the text between is selected. `first` for the first move of
  // a press.
  void (*dragSelect)(platform::Window window, int startColumn, int startRow, int column, int row,
                     bool first);
};
MouseWindows& MouseWindowSlots();

// Handles a mouse, scroll or cursor message of an editing window: records the cell position,
// sets the cursor shape, runs margin drags and the scroll bar. True when the message was used up
// (a margin drag); false when the window procedure should go on with it.
bool MouseEditMessage(platform::Window window, uint32_t msg, intptr_t a, intptr_t b);
// Handles a press in the MDI client while window creation by dragging is on; true when used.
bool MouseClientMessage(platform::Window client, uint32_t msg, intptr_t a, intptr_t b);
// True while the horizontal-move cursor is shown over the margin rule of this window (a left
// press then starts a margin drag, not a mouse key).
bool MouseOverMarginRule(platform::Window window);
// Forgets every state.
void MouseReset();

}  // namespace vq::ui
