// Start-up and reset of the marks subsystem: marks, selections, movement, scraps and the
// clipboard. MarksInit runs after the buffer registry has started (it listens to its change
// notifications and makes the scrap buffers); MarksShutdown runs before the registry shuts down and
// returns every process-wide table to its state before MarksInit.
#pragma once

#include "storage/buffer.h"

namespace vq {

void MarksInit();
void MarksShutdown();

// The window geometry and view mode that page and window-relative moves and the hex and compact
// engines need. The windows subsystem installs its function; without one the page is 24 rows,
// the cursor is on the first of them, and the view mode comes from the buffer's flags.
struct MoveView {
  int rows = 24;      // R: the window's row count, a partly visible last row included
  int cursorRow = 0;  // r: the cursor's row, 0 at the top
  uint32_t mode = 0;  // the view-mode bits (BUFFER_HEX_BIN, BUFFER_HEX_ASCII, BUFFER_COMPACT)
};
struct MoveViewSeam {
  // Fills the view of the current buffer's window; false when it is not shown in one.
  bool (*query)(MoveView* view) = nullptr;
  // After a page move: scrolls the window so that the cursor stands on `row` again.
  void (*keepRow)(int row) = nullptr;
};
void MovSetViewSeam(const MoveViewSeam& seam);

// The clipboard's owner window (the main window once it exists): with one, the clipboard is taken
// with delayed rendering and the owner calls ClipboardRender when asked for the text.
void ClipboardSetOwner(uintptr_t window);
void ClipboardRender();

}  // namespace vq
