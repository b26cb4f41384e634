// Start-up and reset of the marks subsystem: marks, selections, movement, scraps and the
// clipboard. MarksInit runs after the buffer registry has started (it listens to its change
// notifications and makes the scrap buffers); MarksShutdown runs before the registry shuts down and
// returns every process-wide table to its state before MarksInit.
#pragma once

#include "marks/seams.h"
#include "storage/buffer.h"

namespace vq {

void MarksInit();
void MarksShutdown();

// What the storage seams releaseMarks and clearScrap are wired to: forget a buffer's marks (it is
// emptied or destroyed), empty the current scrap.
void MarksReleaseBuffer(HBUFFER buffer);
void ScrapClearCurrent();

// The clipboard's owner window (the main window once it exists): with one, the clipboard is taken
// with delayed rendering and the owner calls ClipboardRender when asked for the text.
void ClipboardSetOwner(uintptr_t window);
void ClipboardRender();

}  // namespace vq
