/* Editing windows and their display: the ring of windows, each a view of one buffer with its own
 * cursor, scroll position and display options, and the update that brings a window's screen up
 * to date. The current window is the implicit argument of most functions; every query answers 0
 * (or none) when there is no current window. Window flags WINDOW_... and the view modes
 * BUFFER_HEX_BIN, BUFFER_HEX_ASCII and BUFFER_COMPACT: see velquill/constants.h. */
#ifndef VELQUILL_VIEW_H
#define VELQUILL_VIEW_H

#include "velquill/api.h"

/* An editing-window handle: the address of its node, valid while the node is on the ring. */
typedef struct WindowNode* HWINDOW;

/* --- The ring and the current window -------------------------------------------------------- */
/* Creates a window (coordinates in pixels of the MDI client; 0x80000000 takes the creation
 * position). The current window does not change. Null when it cannot be made. */
VQ_API HWINDOW WinCreate(int x, int y, int width, int height, uint32_t flags);
/* Deletes a window (null: the current one). 1, or 0 when refused or invalid. */
VQ_API int WinDelWindow(HWINDOW window);
/* Shows a buffer (or none) in a window. 1, or 0 for an invalid handle. */
VQ_API int WinAttachBuf(HWINDOW window, HBUFFER buffer);
VQ_API HBUFFER WinQAttached(HWINDOW window);
/* Sets the title of a window (null: the current one); for the window-title function of an
 * extension library. 0, or -1 for an invalid handle. */
VQ_API int WinSetTitle(HWINDOW window, const char* title);
/* Makes a window (or none) current with its events; the current window afterwards. */
VQ_API HWINDOW WinSetCurrentWindow(HWINDOW window);
/* Makes a window current without events, cursor hand-over or buffer change; the previous one. */
VQ_API HWINDOW WinSwitchWindow(HWINDOW window);
VQ_API HWINDOW WinQCurrentWindow(void);
VQ_API HWINDOW WinQList(void);
VQ_API HWINDOW WinQNext(int includeSystem);
VQ_API HWINDOW WinQPrev(int includeSystem);
VQ_API int WinQIsValidHandle(HWINDOW window);
VQ_API int WinQIsSystem(void);
VQ_API HWINDOW WinFindBufferWindow(HBUFFER buffer, int includeSystem, int makeCurrent, int create);
/* Called with each window current in turn; the walk ends when it returns 0. */
typedef int (*WinEnumProc)(const char* context);
/* Runs the command (or calls the procedure with it) with each window current; flags bit 1
 * includes system windows. The window current before is current again afterwards. */
VQ_API int WinEnumerate(const char* command, WinEnumProc procedure, int flags);
VQ_API int BufQViews(void);

/* --- Geometry and scrolling --------------------------------------------------------------------
 */
VQ_API uint32_t WinQHCurrent(void);
VQ_API uint32_t WinQHFrame(void);
VQ_API uint32_t WinQHClient(void);
VQ_API uint32_t WinQHInstance(void);
VQ_API int WinQFirstLine(void);
VQ_API int WinQLeftColumn(void);
VQ_API int WinQCursorX(void);
VQ_API int WinQCursorY(void);
VQ_API int WinQTextHeight(void);
VQ_API int WinQTextWidth(void);
VQ_API int WinSetTopLeft(int line, int column);
VQ_API int WinScrollV(int rows);
VQ_API int WinScrollH(int columns);
VQ_API int WinScrollHInc(int columns);
VQ_API int WinLeftMargin(int margin);

/* --- Display options (each returns the previous value; -1 or no argument only asks) ----------- */
VQ_API int WinVisibleEOL(int value);
VQ_API int WinVisibleTabs(int value);
VQ_API int WinVisibleVirtSpaces(int value);
VQ_API int WinVisibleEOF(int value);
VQ_API int WinVisibleSpaces(int value);
VQ_API int WinVisibleVirtLines(int value);
VQ_API int WinVisibleMarginColumn(int value);
VQ_API int WinVisibleSeparator(int value);

/* --- Flags and positions ---------------------------------------------------------------------- */
VQ_API uint32_t WinQSysFlags(void);
VQ_API uint32_t WinQUserFlags(void);
VQ_API uint32_t WinSetSysFlags(uint32_t flags);
VQ_API uint32_t WinToggleSysFlags(uint32_t mask);
VQ_API uint32_t WinSetUserFlags(uint32_t flags);
VQ_API uint32_t WinToggleUserFlags(uint32_t mask);
/* Positions of the frame or an edit window by its window-system handle, in pixels. */
VQ_API int WinSetPos(uint32_t handle, int left, int top, int right, int bottom);
VQ_API int WinQPos(uint32_t handle, int* left, int* top, int* right, int* bottom);
VQ_API int WinQIconPos(uint32_t handle, int* x, int* y);
VQ_API int WinSetIconPos(uint32_t handle, int x, int y);
VQ_API int WinSetCreationPos(int x, int y, int width, int height);
VQ_API int WinSetModelWindow(void);
/* The edit window next to the cursor: 1 up, 2 left, 3 down, 4 right. */
VQ_API HWINDOW WinQAdjacent(int direction);

/* --- Display ------------------------------------------------------------------------------------
 */
VQ_API int WinRedraw(HWINDOW window);
VQ_API int WinRedrawLines(void);
VQ_API int WinUpdate(void);
VQ_API int BufSetAscii(void);
VQ_API int BufSetHexBinary(void);
VQ_API int BufSetHexAscii(void);
VQ_API int BufSetCompact(void);

#endif /* VELQUILL_VIEW_H */
