// Start and stop of the editing windows and the renderer, and what the start-up wires into the
// lower floors' seams: the window geometry for page moves, the display update of the command loop,
// BufEditFile's window step.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "marks/seams.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "velquill/view.h"

namespace vq {

// Starts the window ring and the renderer's listener (the buffer registry must be running).
void ViewInit();
// Deletes every window and forgets the MDI client; the listener goes.
void ViewShutdown();

// The MDI client (and its frame) in which edit windows are made; 0: windows are records of the
// default size with no window of their own (batch mode).
void ViewSetClient(platform::Window client, platform::Window frame);

// The seams' real functions.
bool ViewMoveGeometry(MoveView* view);
void ViewKeepRow(int row);
bool ViewActivateWindowOf(HBUFFER buffer);
void ViewUpdateDisplay();
void* ViewCurrentWindow();
uint32_t ViewWindowKeymap();
void ViewSetWindowKeymap(uint32_t keymap);
bool ViewIsEditWindow(platform::Window window);
bool ViewFullRepaintPending();
void ViewShowEditedBuffer(HBUFFER buffer);
// The editing windows that are not system windows, in ring order from the first, with the titles
// their frames show; and making one current with the display brought up to date (the menus'
// window list).
std::vector<std::pair<HWINDOW, std::string>> ViewWindowList();
void ViewActivateWindow(HWINDOW window);
// The screen was resized: every window lays itself out again and repaints.
void ViewReflow();
// The caret shape settings changed: the current window's caret is made again.
void ViewRebuildCaret();

// What the mouse asks of the editing windows (filled into its slots by the start-up). Pixels are
// the window's client coordinates.
struct ViewTextArea {
  int cellWidth = 0, cellHeight = 0;
  int leftPixels = 0;    // the left margin, in whole cells as the renderer draws it
  int gutterCells = 0;   // the line-number gutter
  int leftColumn = 1;    // first visible column
  int marginColumn = 0;  // the margin rule's column; 0 none
  int textColumns = 0;
};
// The text area of the editing window shown in a platform window; false for any other window.
bool ViewTextAreaOf(platform::Window window, ViewTextArea* out);
// The window becomes current (if it is not) and gets a margin column / scrolls by columns.
void ViewSetMarginColumn(platform::Window window, int column);
void ViewScrollColumns(platform::Window window, int columns);
// The current window scrolls by lines (negative: towards the start), a page (MovPageUp for a
// negative count, else MovPageDown) or to the vertical thumb position.
void ViewScrollLines(int lines);
void ViewScrollPage(int pages);
void ViewScrollThumb(platform::Window window, int position);
// A window at a rectangle of the MDI client (with a new buffer when asked), made current and
// brought up to date.
void ViewCreateWindowAt(const platform::Rect& rect, bool newBuffer);
// A drag over the window's text: the first move drops any selection and starts a character
// selection at the press's cell; every move takes the cursor, and the selection's end, to the
// mouse's cell (kept within the rows shown).
void ViewDragSelect(platform::Window window, int startColumn, int startRow, int column, int row,
                    bool first);
bool ViewHaveCurrentWindow();

}  // namespace vq
