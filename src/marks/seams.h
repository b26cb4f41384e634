// The marks floor's seams: the calls cursor movement, selections and scraps make up to the windows
// and menus, which are built above it. Every slot has a harmless default; the start-up
// (src/app/startup.cpp) installs the real function when the service starts, tests install recording
// ones, and StartupReset puts the defaults back.
#pragma once

#include <cstdint>

#include "velquill/api.h"

namespace vq {

// The window geometry and view mode that page and window-relative moves and the hex and compact
// engines need.
struct MoveView {
  int rows = 24;      // R: the window's row count, a partly visible last row included
  int cursorRow = 0;  // r: the cursor's row, 0 at the top
  uint32_t mode = 0;  // the view-mode bits (BUFFER_HEX_BIN, BUFFER_HEX_ASCII, BUFFER_COMPACT)
};

// What the windows showing a buffer are told about its selections.
enum class SelectionNote {
  kAboutToChange,   // before a selection is begun or changed in place
  kCreated,         // a selection was begun
  kEnded,           // the open selection was ended
  kResumed,         // an ended selection was opened again
  kRemoved,         // the current selection was removed
  kChanged,         // swapped, adjusted or restored by undo in place
  kCurrentChanged,  // another selection (or none) is current
  kNormalized,      // put in text order
};

struct MarksSeams {
  // Fills the view of the current buffer's window; false when it is not shown in one (default: not
  // shown, so the page is 24 rows, the cursor is on the first of them, and the view mode comes
  // from the buffer's flags).
  bool (*moveView)(MoveView* view) = [](MoveView*) { return false; };
  // After a page move: scrolls the window so that the cursor stands on `row` again.
  void (*keepRow)(int row) = [](int) {};
  // A selection of the current buffer changed: its windows repaint what it covers.
  void (*selectionNote)(SelectionNote note) = [](SelectionNote) {};
  // MarkGoto under SYSFLAG_ONE_BUF_PER_WIN: makes a window that shows the buffer current (and
  // with it the buffer); false when none does, and the buffer is simply made current.
  bool (*activateWindowOf)(HBUFFER buffer) = [](HBUFFER) { return false; };
  // The number of scraps in the ring changed: the menus that list them are rebuilt.
  void (*scrapCountChanged)(int count) = [](int) {};
};

inline MarksSeams g_marksSeams;

}  // namespace vq
