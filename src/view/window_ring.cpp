// The ring of editing windows: creating and deleting windows, attaching buffers, the current
// window and the hand-over of the buffer's one cursor between the windows that show it.
//
// The ring is circular and doubly linked; g_first is its first window and g_current the current
// one (or null). Invariants:
//   1. g_current is null or on the ring; g_first is null exactly when the ring is empty.
//   2. A window that is not current and shows a buffer keeps a saved cursor (line, column); the
//      current window has none: its cursor is the buffer's own.
//   3. The current window's buffer is the current buffer whenever both exist.
// Each buffer remembers the first line and column of the last window that left it (g_viewMemory),
// so a window that shows it again opens where the last one was.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "command/interpreter.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "marks/marks_internal.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/seams.h"
#include "storage/text_change.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/files.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/view.h"
#include "view/colours.h"
#include "view/fonts.h"
#include "view/seams.h"
#include "view/window.h"
#include "view/window_defaults.h"

namespace vq::view {
namespace {

// New windows are linked in right after the current window (or after g_first when none is
// current), so ring order follows where each window was created, not when.
HWINDOW g_first = nullptr;
HWINDOW g_current = nullptr;
WindowState g_model;
// The x, y, width and height that WinCreate puts in place of each kDefaultCreate coordinate of a
// non-system window; WinSetCreationPos sets each slot, and an argument it was not given resets
// that slot to kDefaultCreate.
int g_creation[4] = {kDefaultCreate, kDefaultCreate, kDefaultCreate, kDefaultCreate};
// Set by SetMdiClient and zeroed by WindowsStop; while g_client is zero, HaveWindowSystem is false
// and windows are created without platform handles.
platform::Window g_client = 0;
platform::Window g_frame = 0;
// Raised around MdiCreateChild, MdiActivate and MdiDestroy so that the kMsgMdiActivate they cause
// does not re-enter WinSetCurrentWindow.
bool g_activating = false;  // an MDI activation we asked for is under way

struct ViewMemory {
  int firstLine = 1;
  int firstColumn = 1;
};
// Keyed by buffer pointer; Remember overwrites the entry, so the last window to leave a buffer
// decides where the next one opens. ForgetBuffer erases the entry and WindowsStart/WindowsStop
// clear the map.
std::unordered_map<HBUFFER, ViewMemory> g_viewMemory;

// WinCreate passes the same text to MdiCreateChild as a literal, so the two must stay equal or
// children get a class that is never registered.
constexpr char kEditClass[] = "OrvaneEditClient";

// A window without a buffer leaves the memory untouched.
void Remember(HWINDOW w) {
  if (w->buffer != nullptr) g_viewMemory[w->buffer] = {w->state.firstLine, w->state.firstColumn};
}

// The buffer's own cursor, wherever its state lives now.
void BufferCursor(HBUFFER buffer, int* line, int* column) {
  const BufferState& s = StateOf(buffer);
  *line = s.line;
  *column = s.column;
}

// Declared ahead because EditWindowProc calls it before its definition.
void ScrollBarMoved(HWINDOW w, bool vertical, int code, int position);

// Every message number from kMsgLeftDown to kMsgMouseMove inclusive counts as a mouse message, as
// does kMsgSetCursor.
bool IsMouseMessage(uint32_t msg) {
  return msg == platform::kMsgSetCursor ||
         (msg >= platform::kMsgLeftDown && msg <= platform::kMsgMouseMove);
}

// The procedure of every edit child. A handle not yet stored on a ring window (for instance during
// MdiCreateChild, before WinCreate stores the handle) gives w null, and its messages fall through
// to MdiChildDefaultProc.
intptr_t EditWindowProc(platform::Window handle, uint32_t msg, intptr_t a, intptr_t b) {
  HWINDOW w = WindowOfHandle(handle);
  // The mouse code sees the mouse messages first: a margin drag uses the press up, the cursor
  // shape answers kMsgSetCursor.
  if (w != nullptr && IsMouseMessage(msg) && g_viewSeams.mouseMessage(handle, msg, a, b)) return 1;
  switch (msg) {
    // The paint region is validated by BeginPaint/EndPaint without drawing through the painter;
    // the window is then redrawn entirely by UpdateWindow after every row is marked dirty.
    case platform::kMsgPaint: {
      platform::PaintInfo info;
      platform::Painter* p = platform::BeginPaint(handle, &info);
      platform::EndPaint(handle, p);
      if (w != nullptr) {
        MarkAllDirty(w);
        UpdateWindow(w);
      }
      return 0;
    }
    case platform::kMsgEraseBackground:
      return 1;  // every cell is painted by the update
    // Any size code other than maximised or minimised means restored and clears both flags. Layout
    // then recomputes rows and columns, and the break still lets the MDI default procedure handle
    // the message.
    case platform::kMsgSize:
      if (w != nullptr) {
        if (a == platform::kSizeMaximized) {
          w->state.sysFlags = (w->state.sysFlags | WINDOW_MAXIMIZED) & ~WINDOW_MINIMIZED;
        } else if (a == platform::kSizeMinimized) {
          w->state.sysFlags = (w->state.sysFlags | WINDOW_MINIMIZED) & ~WINDOW_MAXIMIZED;
        } else {
          w->state.sysFlags &= ~(WINDOW_MAXIMIZED | WINDOW_MINIMIZED);
        }
        Layout(w);
      }
      break;
    case platform::kMsgMdiActivate:
      // A window the user activated (a click, Ctrl+F6) becomes the current window.
      if (w != nullptr && !g_activating && static_cast<platform::Window>(b) == handle &&
          w != g_current)
        WinSetCurrentWindow(w);
      break;
    case platform::kMsgVScroll:
    case platform::kMsgHScroll:
      // Using a scroll bar makes its window current first. An EVENT_WINDOW_UNCURRENT handler can
      // refuse that, hence the repeated w == g_current checks; a refused window scrolls nothing.
      // The message is still answered with 0.
      if (w != nullptr) {
        if (w != g_current) WinSetCurrentWindow(w);
        // A vertical scroll is offered to the mouse code first; if it takes it, the screen is
        // refreshed and ScrollBarMoved is skipped.
        if (w == g_current && msg == platform::kMsgVScroll &&
            g_viewSeams.mouseMessage(handle, msg, a, b)) {
          UpdateAll();
          return 0;
        }
        if (w == g_current)
          ScrollBarMoved(w, msg == platform::kMsgVScroll, static_cast<int>(a), static_cast<int>(b));
        return 0;
      }
      break;
    // Returning 0 keeps the platform from destroying the window itself; WinDelWindow may refuse
    // (closing event, a cancelled save), and the window then stays open.
    case platform::kMsgClose:
      if (w != nullptr) {
        WinDelWindow(w);
        return 0;
      }
      break;
    default:
      break;
  }
  return platform::MdiChildDefaultProc(handle, msg, a, b);
}

// A scroll bar of the current window was used: lines and pages scroll the text, the thumb sets
// the top line (text and compact views) or the cursor's row (hex views).
void ScrollBarMoved(HWINDOW w, bool vertical, int code, int position) {
  // Only the window showing the current buffer scrolls, because WinScrollV, WinScrollH and
  // WinSetTopLeft work on the current window and buffer.
  if (w->buffer == nullptr || w->buffer != BufQCurrentBuffer()) return;
  const WindowState& s = w->state;
  // A page is the visible rows less two, at least one: 26 rows scroll 24 lines per page.
  const int page = std::max(s.rows - 2, 1);
  // A vertical line-up passes +1 to WinScrollV, while a horizontal line-up (leftwards) passes -1
  // to WinScrollH; the pages follow the same signs.
  const int sign = vertical ? 1 : -1;
  auto scroll = [&](int n) { vertical ? WinScrollV(n) : WinScrollH(n); };
  switch (code) {
    case platform::kScrollLineUp:
      scroll(1 * sign);
      break;
    case platform::kScrollLineDown:
      scroll(-1 * sign);
      break;
    case platform::kScrollPageUp:
      scroll(page * sign);
      break;
    case platform::kScrollPageDown:
      scroll(-page * sign);
      break;
    case platform::kScrollThumbPosition:
    case platform::kScrollThumbTrack:
      if (!vertical) {
        // The horizontal thumb is taken directly as the first column, clamped to 1..511, with the
        // top line unchanged.
        WinSetTopLeft(s.firstLine, std::clamp(position, 1, 511));
      } else if (StateOf(w->buffer).sysFlags & (BUFFER_HEX_BIN | BUFFER_HEX_ASCII)) {
        // The thumb's 0..128 range is mapped onto rows of 16 bytes. With 1000 bytes, rows = 62,
        // and position 64 gives 64*62/128 = 31 rows, so offset 496.
        const int64_t rows = PosBufferSize() / 16;
        MovToOffset(static_cast<int>(std::clamp<int64_t>(position, 0, 128) * rows / 128 * 16));
      } else {
        const int total = std::max(PosLineOf(EndOfText()), 1);
        const int64_t line = std::clamp<int64_t>(position, 0, 128) * total / 128;
        WinSetTopLeft(static_cast<int>(std::max<int64_t>(line, 1)), s.firstColumn);
      }
      break;
    default:
      // Other codes, such as the end of a drag, return without a redraw.
      return;
  }
  UpdateAll();
}

// A new window's settings from the model window's defaults, and back.
void TakeDefaults(WindowState& s, const WindowDefaults& d) {
  // sysFlags are not copied here; WinCreate sets them from its flags argument. visSeparator is
  // cleared whatever d.visElision holds.
  s.colours = d.colours;
  s.font = d.font;
  s.keymap = d.keymap;
  s.userFlags = d.userFlags;
  s.hScrollInc = d.hInc;
  s.visEof = d.visEof;
  s.visEol = d.visEol;
  s.visSeparator = 0;
  s.visSpaces = d.visSpaces;
  s.visTabs = d.visTabs;
  s.visVirtLines = d.visVirtLines;
  s.visVirtSpaces = d.visVirtSpaces;
  s.marginColumn = d.marginColumn;
  s.leftMargin = d.leftMargin;
}

// Only the WINDOW_RW_MASK bits reach the defaults. visElision is not written, so it keeps its
// value, and marginColumn is narrowed to 16 bits.
void GiveDefaults(const WindowState& s, WindowDefaults& d) {
  d.colours = s.colours;
  d.font = s.font;
  d.keymap = s.keymap;
  d.sysFlags = s.sysFlags & WINDOW_RW_MASK;
  d.userFlags = s.userFlags;
  d.hInc = s.hScrollInc;
  d.visEof = s.visEof;
  d.visEol = s.visEol;
  d.visSpaces = s.visSpaces;
  d.visTabs = s.visTabs;
  d.visVirtLines = s.visVirtLines;
  d.visVirtSpaces = s.visVirtSpaces;
  d.marginColumn = static_cast<uint16_t>(s.marginColumn);
  d.leftMargin = s.leftMargin;
}

// With flags 0 the style is border, caption, sizeable, and both minimise and maximise boxes. A
// dialog frame drops the sizeable frame and both boxes even without WINDOW_NOT_SIZEABLE.
uint32_t StyleOf(uint32_t flags) {
  uint32_t style = 0;
  if (!(flags & WINDOW_NO_BORDER)) style |= platform::kStyleBorder;
  if (!(flags & WINDOW_NO_CAPTION)) style |= platform::kStyleCaption;
  if (!(flags & WINDOW_NOT_SIZEABLE) && !(flags & WINDOW_DLG_FRAME))
    style |= platform::kStyleSizeable | platform::kStyleMinimizeBox | platform::kStyleMaximizeBox;
  if (flags & WINDOW_DLG_FRAME) style |= platform::kStyleDialogFrame;
  if (flags & WINDOW_VSCROLLBAR) style |= platform::kStyleVScroll;
  if (flags & WINDOW_HSCROLLBAR) style |= platform::kStyleHScroll;
  if (flags & WINDOW_HIDDEN) style |= platform::kStyleHidden;
  if (flags & WINDOW_DISABLED) style |= platform::kStyleDisabled;
  return style;
}

bool HaveWindowSystem() {
  return g_client != 0 && platform::Started() && platform::IsWin(g_client);
}

// Removing the only window empties the ring and clears the current window. Otherwise g_first and
// g_current step back to the previous window when they pointed at w. w's own links are left as
// they were; the caller deletes it.
void Unlink(HWINDOW w) {
  if (w->next == w) {
    g_first = nullptr;
    g_current = nullptr;
    return;
  }
  if (g_first == w) g_first = w->prev;
  if (g_current == w) g_current = w->prev;
  w->prev->next = w->next;
  w->next->prev = w->prev;
}

// Hands the buffer's cursor from the current window to w (steps 1 and 2 of a switch, without
// events). The old window keeps its cursor and view.
void LeaveCurrent() {
  // g_current is not changed here; the caller does that. The cursor is saved only while the buffer
  // is still on the buffer ring, but the view is remembered either way.
  HWINDOW old = g_current;
  if (old == nullptr || old->buffer == nullptr) return;
  if (IsOnRing(old->buffer)) {
    BufferCursor(old->buffer, &old->savedLine, &old->savedColumn);
    old->hasSavedCursor = true;
  }
  Remember(old);
}

// g_current is set first, so the buffer switch and ApplyViewMode see the new window. The view mode
// is reapplied because the buffer's mode may have changed while another window showed it. A system
// window never moves the buffer's cursor to its saved position.
void EnterCurrent(HWINDOW w, bool moveCursor) {
  g_current = w;
  w->state.redraw |= kRedrawFull;
  if (w->buffer != nullptr && IsOnRing(w->buffer)) {
    if (BufQCurrentBuffer() != w->buffer) BufSetCurrentBuffer(w->buffer);
    ApplyViewMode(w);
    if (moveCursor && w->hasSavedCursor && !(w->state.sysFlags & WINDOW_SYSTEM))
      marks::GoTo(w->savedLine, w->savedColumn, false);
  }
  // Cleared even when the saved cursor was not applied, keeping invariant 2: the current window
  // has no saved cursor.
  w->hasSavedCursor = false;
  // The drawn position starts at the cursor the window now shows, the buffer's own one.
  int line = 1, column = 1;
  WindowCursor(w, &line, &column);
  w->state.drawnLine = line;
  w->state.drawnColumn = column;
}

}  // namespace

HWINDOW FirstWindow() {
  return g_first;
}
HWINDOW CurrentWindow() {
  return g_current;
}

// A linear walk by pointer identity. Unlink removes a window before it is deleted, so a deleted
// window is never found here.
bool IsWindow(HWINDOW window) {
  if (window == nullptr || g_first == nullptr) return false;
  HWINDOW w = g_first;
  do {
    if (w == window) return true;
    w = w->next;
  } while (w != g_first);
  return false;
}

// Handle 0 never matches, so windows made without a window system cannot be found by handle.
HWINDOW WindowOfHandle(platform::Window handle) {
  if (handle == 0 || g_first == nullptr) return nullptr;
  HWINDOW w = g_first;
  do {
    if (w->state.handle == handle) return w;
    w = w->next;
  } while (w != g_first);
  return nullptr;
}

// The class is registered at most once, and only when a client is given and the platform has
// started; later calls just replace the two handles.
void SetMdiClient(platform::Window client, platform::Window frame) {
  g_client = client;
  g_frame = frame;
  if (client != 0 && platform::Started() && platform::FindClass(kEditClass) == nullptr) {
    platform::WindowClass cls;
    cls.name = kEditClass;
    cls.proc = EditWindowProc;
    cls.style = platform::kClassDoubleClicks;
    cls.erase_background = false;
    cls.cursor = "ibeam";
    platform::RegisterWindowClass(cls);
  }
}

// Gives 0 once the client window no longer exists, even though g_client is still set.
platform::Window MdiClient() {
  return HaveWindowSystem() ? g_client : 0;
}
platform::Window Frame() {
  return g_frame;
}

// 1,1 when there is no buffer or it has left the buffer ring. The current window, and any window
// without a saved cursor, read the buffer's live cursor.
void WindowCursor(HWINDOW window, int* line, int* column) {
  *line = 1;
  *column = 1;
  if (window->buffer == nullptr || !IsOnRing(window->buffer)) return;
  if (window == g_current || !window->hasSavedCursor) {
    BufferCursor(window->buffer, line, column);
  } else {
    *line = window->savedLine;
    *column = window->savedColumn;
  }
}

// Without a buffer, the number area comes only from WINDOW_LINENUMBERS and viewMode keeps its old
// value. Hex views always get the number area and are pinned to column 1.
void ApplyViewMode(HWINDOW w) {
  if (w->buffer == nullptr || !IsOnRing(w->buffer)) {
    w->state.numberWidth = (w->state.sysFlags & WINDOW_LINENUMBERS) ? kNumberAreaColumns : 0;
    Layout(w);
    return;
  }
  const uint32_t mode = StateOf(w->buffer).sysFlags & BUFFER_VIEW_MODE;
  const bool hex = (mode & (BUFFER_HEX_BIN | BUFFER_HEX_ASCII)) != 0;
  w->state.numberWidth = hex || (w->state.sysFlags & WINDOW_LINENUMBERS) ? kNumberAreaColumns : 0;
  if (hex) w->state.firstColumn = 1;
  w->viewMode = mode;
  w->state.redraw |= kRedrawFull | kRedrawScrollBars;
  Layout(w);
}

// The cell comes from the platform's metrics for a stock font once the platform has started,
// otherwise from FontLookOf. A window with no live handle is laid out as 80 by 24 cells. A 640x400
// client with 8x16 cells gives 400/16+1 = 26 rows and 640/8+1 = 81 columns, less the margin and
// number area.
void Layout(HWINDOW w) {
  WindowState& s = w->state;
  platform::TextMetrics metrics;
  // A created font is the editor's own handle, shown in the platform's cell; a stock font is
  // asked of the platform.
  const uint32_t font =
      s.font.handle == 0 && platform::Started() ? platform::StockFontHandle(s.font.stock) : 0;
  // A stock font whose metrics cannot be read raises an error instead of laying out with made-up
  // sizes.
  if (font != 0 && !platform::GetTextMetrics(font, &metrics)) ErrRaise(ERR_NO_FONT_METRICS);
  const FontLook look = FontLookOf(s.font);
  s.cellWidth = font != 0 && metrics.average_width > 0 ? metrics.average_width : look.cellWidth;
  s.cellHeight = font != 0 && metrics.height > 0 ? metrics.height : look.cellHeight;
  int width = 80 * s.cellWidth;
  int height = 24 * s.cellHeight;
  if (s.handle != 0 && platform::IsWin(s.handle)) {
    const platform::Rect client = platform::ClientRect(s.handle);
    width = client.width();
    height = client.height();
    const platform::ShowState show = platform::GetShowState(s.handle);
    // The restore rectangle is taken only in the normal show state, so maximising or minimising
    // does not overwrite it.
    if (show == platform::ShowState::kNormal) s.savedRect = platform::WindowRect(s.handle);
  }
  // The +1 counts a partly visible row; at least 2 rows keep rows - 2 a valid cursor index.
  s.rows = std::max(height / s.cellHeight + 1, 2);
  s.marginWidth =
      (s.sysFlags & WINDOW_MARGIN_PERCENT) ? (s.cellWidth * s.leftMargin + 50) / 100 : s.leftMargin;
  if (w->buffer != nullptr && IsOnRing(w->buffer) &&
      (StateOf(w->buffer).sysFlags & BUFFER_VIEW_MODE) == BUFFER_COMPACT) {
    // The compact view's marker width follows the cell height: up to 14 gives 9, over 30 gives 31,
    // otherwise 11. A 9x16 cell gives a margin of 8 + 11 = 19 pixels, replacing any configured
    // margin.
    const int marker = s.cellHeight <= 14 ? 9 : (s.cellHeight > 30 ? 31 : 11);
    s.marginWidth = (s.cellWidth / 2) * 2 + marker;
  }
  s.marginWidth = std::max(s.marginWidth, 0);
  s.columns = std::max((width - s.marginWidth) / s.cellWidth + 1, 2);
  if (s.numberWidth > 0) s.columns = std::max(s.columns - s.numberWidth, 2);
  // Keeps the cursor inside the new grid after a resize; rows - 2 and columns - 2 are the last
  // indices used.
  s.cursorRow = std::clamp(s.cursorRow, 0, s.rows - 2);
  s.cursorColumn = std::clamp(s.cursorColumn, 0, s.columns - 2);
  s.redraw |= kRedrawFull;
}

void LayoutAll() {
  EachWindow([](HWINDOW w) { Layout(w); });
}

// When a script function SetWindowTitle exists, it takes over entirely and gets the window pointer
// as an integer; that path does not raise windowsChanged.
void RefreshTitle(HWINDOW w) {
  if (w->state.handle == 0 || !platform::IsWin(w->state.handle)) return;
  if (LibFunctionExists("SetWindowTitle")) {
    const intptr_t value = reinterpret_cast<intptr_t>(w);
    LibFunctionExecArgs("SetWindowTitle", 1, &value);
    return;
  }
  std::string title = "<no buffer attached>";
  if (w->buffer != nullptr && IsOnRing(w->buffer)) {
    const char* name = w->buffer->name;
    title = name != nullptr && *name ? name : "Untitled";
  }
  platform::SetText(w->state.handle, title);
  g_viewSeams.windowsChanged();
}

// A buffer is going away: windows that show it are deleted or given the next buffer.
void ForgetBuffer(HBUFFER buffer) {
  // The replacement is the first ordinary buffer on the buffer ring after this one, following next
  // links until null or back to this buffer; it may be null.
  g_viewMemory.erase(buffer);
  HBUFFER next = nullptr;
  for (HBUFFER b = buffer->next; b != nullptr && b != buffer; b = b->next) {
    if (b->kind == kBufferOrdinary && IsOnRing(b)) {
      next = b;
      break;
    }
  }
  // In one-buffer-per-window mode, windows of a non-system buffer close with it instead of
  // switching buffer.
  const bool oneBuffer =
      (QSystemFlags() & SYSFLAG_ONE_BUF_PER_WIN) && buffer->kind != kBufferSystem;
  EachWindow([&](HWINDOW w) {
    if (w->buffer != buffer) return;
    if ((w->state.sysFlags & WINDOW_SYSTEM) || oneBuffer) {
      // The buffer is detached before WinDelWindow so its last-view check finds no view and does
      // not prompt or delete the buffer again.
      w->buffer = nullptr;
      w->hasSavedCursor = false;
      WinDelWindow(w);
      return;
    }
    w->buffer = next;
    w->hasSavedCursor = false;
    w->state.firstLine = 1;
    w->state.firstColumn = 1;
    if (next != nullptr) {
      // The count check avoids operator[] inserting an entry for next.
      const ViewMemory m = g_viewMemory.count(next) ? g_viewMemory[next] : ViewMemory{};
      w->state.firstLine = m.firstLine;
      w->state.firstColumn = m.firstColumn;
      // The current window keeps reading the live cursor. Others get a saved cursor copied from
      // next's cursor so invariant 2 holds.
      if (w != g_current) {
        BufferCursor(next, &w->savedLine, &w->savedColumn);
        w->hasSavedCursor = true;
      }
    }
    MarkAllDirty(w);
    RefreshTitle(w);
  });
}

// Resets state without freeing windows; WindowsStop is the one that frees.
void WindowsStart() {
  g_first = nullptr;
  g_current = nullptr;
  g_model = WindowState{};
  for (int& v : g_creation) v = kDefaultCreate;
  g_viewMemory.clear();
}

// Each pass unlinks whatever g_first is, deletes it and destroys its platform window, with no
// events and no save prompts.
void WindowsStop() {
  while (g_first != nullptr) {
    HWINDOW w = g_first;
    Unlink(w);
    if (w->state.handle != 0 && platform::Started() && platform::IsWin(w->state.handle))
      platform::MdiDestroy(w->state.handle);
    delete w;
  }
  g_current = nullptr;
  g_viewMemory.clear();
  g_client = 0;
  g_frame = 0;
}

// The flags of a window the editor makes itself (for an opened buffer, by dragging in the client):
// the default window flags, as WinCreate by name without arguments takes them, so that such
// windows have the scroll bars and borders the defaults ask for.
uint32_t DefaultWindowFlags() {
  return ModelWindowDefaults().sysFlags & WINDOW_RW_MASK;
}

// True when an editing window is on the screen: one that is neither a system window, hidden
// nor minimised.
bool AnyWindowShown() {
  bool shown = false;
  EachWindow([&](HWINDOW w) {
    if (!(w->state.sysFlags & (WINDOW_SYSTEM | WINDOW_HIDDEN | WINDOW_MINIMIZED))) shown = true;
  });
  return shown;
}

// Called by BufEditFile: shows the buffer it opened in a window.
void ShowEditedBuffer(HBUFFER buffer) {
  // A buffer not on the buffer ring is ignored. In one-buffer-per-window mode, a window already
  // showing the buffer becomes current, or an empty non-system current window takes it.
  if (buffer == nullptr || !IsOnRing(buffer)) return;
  if (QSystemFlags() & SYSFLAG_ONE_BUF_PER_WIN) {
    HWINDOW shown = nullptr;
    EachWindow([&](HWINDOW w) {
      if (shown == nullptr && w->buffer == buffer) shown = w;
    });
    if (shown != nullptr) {
      WinSetCurrentWindow(shown);
      return;
    }
    if (g_current != nullptr && g_current->buffer == nullptr &&
        !(g_current->state.sysFlags & WINDOW_SYSTEM)) {
      WinAttachBuf(g_current, buffer);
      return;
    }
  } else {
    // Otherwise the current window (or the first) takes the buffer in place of its own, stepping
    // once past a system window. It is made current before attaching, so WinAttachBuf switches the
    // current buffer instead of storing a saved cursor.
    HWINDOW target = g_current != nullptr ? g_current : g_first;
    if (target != nullptr && (target->state.sysFlags & WINDOW_SYSTEM)) target = target->next;
    if (target != nullptr && !(target->state.sysFlags & WINDOW_SYSTEM)) {
      if (target != g_current) WinSetCurrentWindow(target);
      WinAttachBuf(target, buffer);
      return;
    }
  }
  // The first window the user sees fills the client, as a terminal editor's does; later ones
  // open beside it at the creation size (or maximised too, while the active one is).
  const bool alone = HaveWindowSystem() && !AnyWindowShown();
  HWINDOW created = WinCreate(kDefaultCreate, kDefaultCreate, kDefaultCreate, kDefaultCreate,
                              DefaultWindowFlags());
  if (created == nullptr) return;
  WinSetCurrentWindow(created);
  if (alone) Maximize(created);
  WinAttachBuf(created, buffer);
}

// Ignored unless the window exists and is current, the same rule ScrollBarMoved applies to the
// buffer.
void ScrollToThumb(HWINDOW window, int position) {
  if (IsWindow(window) && window == g_current)
    ScrollBarMoved(window, true, platform::kScrollThumbTrack, position);
}

}  // namespace vq::view

using namespace vq;
using namespace vq::view;

HWINDOW WinCreate(int x, int y, int width, int height, uint32_t flags) {
  // An argument count of 0 (called by name with nothing) takes the model's default flags and
  // default coordinates. A positive count defaults each missing coordinate and clears the flags
  // below five arguments: two arguments keep x and y, default width and height, and give flags 0.
  // A negative count keeps everything passed.
  const int given = g_storageSeams.argCount();
  if (given == 0) {
    flags = ModelWindowDefaults().sysFlags & WINDOW_RW_MASK;
    x = y = width = height = kDefaultCreate;
  } else if (given > 0) {
    int* coords[] = {&x, &y, &width, &height};
    for (int i = 0; i < 4; ++i)
      if (i >= given) *coords[i] = kDefaultCreate;
    if (given < 5) flags = 0;
  }
  // A system window ignores the creation position set by WinSetCreationPos.
  if (!(flags & WINDOW_SYSTEM)) {
    int* coords[] = {&x, &y, &width, &height};
    for (int i = 0; i < 4; ++i)
      if (*coords[i] == kDefaultCreate) *coords[i] = g_creation[i];
  }
  // Starts from the model state, then overlays the current defaults, so values set through
  // SysSetDefault win over those copied by WinSetModelWindow.
  auto* w = new WindowNode;
  w->state = g_model;
  TakeDefaults(w->state, ModelWindowDefaults());
  w->state.sysFlags = flags & WINDOW_RW_MASK;
  w->state.redraw = kRedrawFull | kRedrawScrollBars;
  w->state.firstLine = 1;
  w->state.firstColumn = 1;
  w->state.cursorRow = 0;
  w->state.cursorColumn = 0;
  // A new window opens maximised while the active MDI child is.
  if (HaveWindowSystem()) {
    bool maximized = false;
    platform::MdiGetActive(g_client, &maximized);
    if (maximized) w->state.sysFlags |= WINDOW_MAXIMIZED;
    auto pick = [](int v) { return v == kDefaultCreate ? platform::kDefault : v; };
    // right and bottom stay kDefaultCreate unless the origin and size are both known; x 10 with
    // width 300 gives right 310.
    platform::Rect rect{pick(x), pick(y), kDefaultCreate, kDefaultCreate};
    if (x != kDefaultCreate && width != kDefaultCreate) rect.right = x + width;
    if (y != kDefaultCreate && height != kDefaultCreate) rect.bottom = y + height;
    // The creation activates the new child; the flag keeps that from making it current, since the
    // old current window is reactivated below.
    g_activating = true;
    w->state.handle = platform::MdiCreateChild(g_client, "OrvaneEditClient", "Untitled", rect,
                                               StyleOf(w->state.sysFlags));
    g_activating = false;
    // A failed creation frees the node before it is linked, so the ring is untouched.
    if (w->state.handle == 0) {
      delete w;
      return nullptr;
    }
  }
  if (g_first == nullptr) {
    w->next = w->prev = w;
    g_first = w;
  } else {
    HWINDOW after = g_current != nullptr ? g_current : g_first;
    w->next = after->next;
    w->prev = after;
    after->next->prev = w;
    after->next = w;
  }
  Layout(w);
  // A non-system window shows the current buffer, or BufQNext(0) when that buffer is a system
  // buffer. The current window's view is remembered first, so the new window opens at the same top
  // line and column.
  if (!(flags & WINDOW_SYSTEM) && HaveCurrent()) {
    HBUFFER buffer = BufQCurrentBuffer();
    if (buffer->kind == kBufferSystem || (buffer->state.sysFlags & BUFFER_SYSTEM)) {
      HBUFFER next = BufQNext(0);
      if (next != nullptr && next != buffer) buffer = next;
    }
    if (g_current != nullptr) Remember(g_current);
    WinAttachBuf(w, buffer);
  } else {
    // A system window, or one created with no current buffer, is laid out without a buffer.
    ApplyViewMode(w);
  }
  RefreshTitle(w);
  // The previously current window stays current (also on the screen).
  if (g_current != nullptr && g_current->state.handle != 0 && HaveWindowSystem()) {
    g_activating = true;
    platform::MdiActivate(g_current->state.handle);
    g_activating = false;
  }
  g_viewSeams.windowsChanged();
  return w;
}

int WinDelWindow(HWINDOW window) {
  // Without an argument, or with null, the current window is deleted. A nonzero answer from the
  // closing event vetoes the deletion.
  if (!ArgGiven(0) || window == nullptr) window = g_current;
  if (window == nullptr || !IsWindow(window)) return 0;
  if (TriggerEvent(EVENT_WINDOW_CLOSING, reinterpret_cast<intptr_t>(window)) != 0) return 0;
  HBUFFER buffer = window->buffer;
  // In one-buffer-per-window mode, closing the last view of a buffer deletes the buffer too, after
  // asking to save a modified non-system one. Answer 0 clears the modified flag so the deletion
  // goes ahead; any answer but 0 or 1 cancels.
  if (buffer != nullptr && IsOnRing(buffer) && (QSystemFlags() & SYSFLAG_ONE_BUF_PER_WIN)) {
    int views = 0;
    EachWindow([&](HWINDOW w) { views += w->buffer == buffer ? 1 : 0; });
    if (views == 1) {
      HBUFFER before = BufQCurrentBuffer();
      BufSwitchBuffer(buffer);
      bool keep = false;
      if (!(buffer->state.sysFlags & BUFFER_SYSTEM) && BufQModified()) {
        const std::string name =
            buffer->name != nullptr && *buffer->name ? buffer->name : "<untitled> buffer";
        const std::string text = name + " has been modified.\n\nSave changes?";
        const int answer = g_storageSeams.ask(files::Ask::kYesNoCancel, "Velquill", text.c_str());
        if (answer == 1) {
          keep = BufWrite() != 0;
        } else if (answer == 0) {
          BufSetModified(0);
        } else {
          keep = true;
        }
      }
      if (keep) {
        BufSwitchBuffer(before);
        return 0;
      }
      window->buffer = nullptr;  // the buffer's deletion must not delete this window again
      // If the doomed buffer was current, there is nothing to switch back to afterwards.
      if (before == buffer) before = nullptr;
      // A refused buffer deletion reattaches the buffer and keeps the window.
      if (BufDelBuffer(buffer) == 0 && IsOnRing(buffer)) {
        window->buffer = buffer;
        BufSwitchBuffer(before);
        return 0;
      }
      if (before != nullptr && IsOnRing(before)) BufSwitchBuffer(before);
    }
  }
  // Raised for any window being deleted, current or not; its result is ignored, so it cannot veto.
  TriggerEvent(EVENT_WINDOW_UNCURRENT, reinterpret_cast<intptr_t>(window));
  if (!IsWindow(window)) return 1;  // a handler deleted it
  // The view is saved before unlinking, so the next window on this buffer opens here.
  Remember(window);
  const bool wasCurrent = window == g_current;
  // If the window was current, Unlink moves g_current to the previous window.
  Unlink(window);
  // The handle is read before delete and the platform window destroyed afterwards, so its messages
  // no longer find the freed node.
  const platform::Window handle = window->state.handle;
  delete window;
  if (handle != 0 && platform::Started() && platform::IsWin(handle)) {
    g_activating = true;
    platform::MdiDestroy(handle);
    g_activating = false;
  }
  // g_current is cleared first because WinSetCurrentWindow returns early when given the current
  // window; this way the full entry runs (buffer switch, saved cursor, events) with no UNCURRENT
  // for the dead window.
  if (wasCurrent && g_current != nullptr) {
    HWINDOW next = g_current;
    g_current = nullptr;
    WinSetCurrentWindow(next);
  }
  g_viewSeams.windowsChanged();
  return 1;
}

// A null buffer detaches the window; a buffer that is not on the buffer ring is refused with 0.
int WinAttachBuf(HWINDOW window, HBUFFER buffer) {
  if (!IsWindow(window)) return 0;
  if (buffer != nullptr && !IsOnRing(buffer)) return 0;
  window->hasSavedCursor = false;
  // The old buffer's view is remembered before it is replaced.
  if (window->buffer != nullptr && IsOnRing(window->buffer)) Remember(window);
  window->buffer = buffer;
  if (buffer != nullptr) {
    const auto it = g_viewMemory.find(buffer);
    window->state.firstLine = it != g_viewMemory.end() ? it->second.firstLine : 1;
    window->state.firstColumn = it != g_viewMemory.end() ? it->second.firstColumn : 1;
    // A non-current window gets a saved cursor seeded from the buffer's cursor; the current window
    // instead makes the buffer current, keeping invariant 3.
    if (window != g_current) {
      BufferCursor(buffer, &window->savedLine, &window->savedColumn);
      window->hasSavedCursor = true;
    } else if (BufQCurrentBuffer() != buffer) {
      BufSetCurrentBuffer(buffer);
    }
  }
  ApplyViewMode(window);
  MarkAllDirty(window);
  RefreshTitle(window);
  return 1;
}

HBUFFER WinQAttached(HWINDOW window) {
  return IsWindow(window) ? window->buffer : nullptr;
}

// Null means the current window. Returns -1 when there is no live platform window and 0 on
// success; a null title becomes empty.
int WinSetTitle(HWINDOW window, const char* title) {
  if (window == nullptr) window = g_current;
  if (!IsWindow(window) || window->state.handle == 0 || !platform::IsWin(window->state.handle))
    return -1;
  platform::SetText(window->state.handle, title != nullptr ? title : "");
  g_viewSeams.windowsChanged();
  return 0;
}

HWINDOW WinSetCurrentWindow(HWINDOW window) {
  // Without an argument this only reports the current window. A null argument leaves no window
  // current.
  if (!ArgGiven(0)) return g_current;
  if (window != nullptr && !IsWindow(window)) return g_current;
  if (window == g_current) return g_current;
  HWINDOW old = g_current;
  bool passMaximized = false;
  if (old != nullptr) {
    // A nonzero answer from EVENT_WINDOW_UNCURRENT keeps the old window current. The handler may
    // delete the old or the target window, so both are checked again.
    if (TriggerEvent(EVENT_WINDOW_UNCURRENT, reinterpret_cast<intptr_t>(old)) != 0) return old;
    if (!IsWindow(old)) old = nullptr;
    if (window != nullptr && !IsWindow(window)) return g_current;
  }
  if (old != nullptr) {
    // Maximisation passes to the new window: the old one loses the flag and the new one is
    // maximised after activation. With no new window, the old one keeps the flag.
    if (old->state.sysFlags & WINDOW_MAXIMIZED) {
      passMaximized = window != nullptr;
      if (passMaximized) old->state.sysFlags &= ~WINDOW_MAXIMIZED;
    }
    LeaveCurrent();
  }
  // Cleared before EnterCurrent, so the saved-cursor branch of WindowCursor cannot see a
  // half-switched state.
  g_current = nullptr;
  if (window != nullptr) {
    if (passMaximized) window->state.sysFlags |= WINDOW_MAXIMIZED;
    EnterCurrent(window, true);
    if (window->state.handle != 0 && HaveWindowSystem()) {
      g_activating = true;
      platform::MdiActivate(window->state.handle);
      if (passMaximized) platform::MdiMaximize(window->state.handle);
      g_activating = false;
    }
  }
  // Raised even when the result is no window, with 0 as its argument.
  TriggerEvent(EVENT_WINDOW_CURRENT, reinterpret_cast<intptr_t>(g_current));
  return g_current;
}

// Changes only g_current: no events, no cursor hand-over and no buffer switch. Null is accepted,
// an unknown window refused; the previous window is returned.
HWINDOW WinSwitchWindow(HWINDOW window) {
  HWINDOW previous = g_current;
  if (window != nullptr && !IsWindow(window)) return previous;
  g_current = window;
  return previous;
}

HWINDOW WinQCurrentWindow() {
  return g_current;
}

HWINDOW WinQList() {
  return g_first;
}

namespace {
// The walk starts after the current window (or after g_first) and checks the start window last. It
// returns the current window when that is the only eligible one, and null when none is.
HWINDOW Step(int includeSystem, bool forward) {
  if (g_first == nullptr) return nullptr;
  HWINDOW start = g_current != nullptr ? g_current : g_first;
  HWINDOW w = start;
  do {
    w = forward ? w->next : w->prev;
    if (includeSystem || !(w->state.sysFlags & WINDOW_SYSTEM)) return w;
  } while (w != start);
  return nullptr;
}
}  // namespace

HWINDOW WinQNext(int includeSystem) {
  return Step(includeSystem, true);
}

HWINDOW WinQPrev(int includeSystem) {
  return Step(includeSystem, false);
}

int WinQIsValidHandle(HWINDOW window) {
  return IsWindow(window) ? 1 : 0;
}

int WinQIsSystem() {
  return g_current != nullptr && (g_current->state.sysFlags & WINDOW_SYSTEM) ? 1 : 0;
}

// The search starts at the current window, so the current window wins when it shows the buffer.
// With create set, a missing window is made with the default flags, made current and given the
// buffer.
HWINDOW WinFindBufferWindow(HBUFFER buffer, int includeSystem, int makeCurrent, int create) {
  if (buffer == nullptr || !IsOnRing(buffer)) return nullptr;
  HWINDOW found = nullptr;
  if (g_first != nullptr) {
    HWINDOW start = g_current != nullptr ? g_current : g_first;
    HWINDOW w = start;
    do {
      if (w->buffer == buffer && (includeSystem || !(w->state.sysFlags & WINDOW_SYSTEM))) {
        found = w;
        break;
      }
      w = w->next;
    } while (w != start);
  }
  if (found != nullptr) {
    if (makeCurrent) WinSetCurrentWindow(found);
    return found;
  }
  if (!create) return nullptr;
  HWINDOW w = WinCreate(kDefaultCreate, kDefaultCreate, kDefaultCreate, kDefaultCreate,
                        DefaultWindowFlags());
  if (w == nullptr) return nullptr;
  WinSetCurrentWindow(w);
  WinAttachBuf(w, buffer);
  return w;
}

int WinEnumerate(const char* command, WinEnumProc procedure, int flags) {
  // A command string can only give a number where a procedure goes: by name, only the command
  // runs.
  if (g_storageSeams.argCount() >= 0) procedure = nullptr;
  // Bit 1 of flags includes system windows. The list is taken up front, so windows the command
  // creates are not visited and windows it deletes are skipped.
  if (g_first == nullptr) return 1;
  HWINDOW before = g_current;
  std::vector<HWINDOW> order;
  EachWindow([&](HWINDOW w) {
    if ((flags & 1) || !(w->state.sysFlags & WINDOW_SYSTEM)) order.push_back(w);
  });
  for (HWINDOW w : order) {
    if (!IsWindow(w)) continue;
    // Each visited window is made current in full, with events; a result of 0 stops the walk.
    WinSetCurrentWindow(w);
    const int result = procedure != nullptr
                           ? procedure(command)
                           : (command != nullptr ? CmdRunEnumerationCommand(command) : 0);
    if (result == 0) break;
  }
  // The previous current window is restored, or none if none was current. If it was deleted, the
  // last visited window stays current.
  if (before == nullptr || IsWindow(before)) WinSetCurrentWindow(before);
  return 1;
}

int BufQViews() {
  HBUFFER buffer = BufQCurrentBuffer();
  if (buffer == nullptr) return 0;
  int views = 0;
  EachWindow([&](HWINDOW w) { views += w->buffer == buffer ? 1 : 0; });
  return views;
}

// --- Flags, positions, the model window
// ------------------------------------------------------------

uint32_t WinQHCurrent() {
  return g_current != nullptr ? g_current->state.handle : 0;
}
uint32_t WinQHFrame() {
  return g_frame;
}
uint32_t WinQHClient() {
  return g_client;
}
uint32_t WinQHInstance() {
  return 1;  // one program instance; no handle of its own on this system
}

uint32_t WinQSysFlags() {
  return g_current != nullptr ? g_current->state.sysFlags : 0;
}
uint32_t WinQUserFlags() {
  return g_current != nullptr ? g_current->state.userFlags : 0;
}

namespace {
// Minimised overrides maximised: asking for both gives minimised only. Only the WINDOW_RW_MASK
// bits are replaced; the other bits keep their old values.
uint32_t SetFlags(HWINDOW w, uint32_t flags) {
  WindowState& s = w->state;
  if (flags & WINDOW_MINIMIZED) flags &= ~static_cast<uint32_t>(WINDOW_MAXIMIZED);
  const uint32_t old = s.sysFlags;
  s.sysFlags = (flags & WINDOW_RW_MASK) | (old & ~static_cast<uint32_t>(WINDOW_RW_MASK));
  const uint32_t changed = old ^ s.sysFlags;
  const uint32_t want = s.sysFlags;  // the size messages below rewrite s.sysFlags
  if (s.handle != 0 && platform::Started() && platform::IsWin(s.handle)) {
    // Frame and scroll-bar style bits are rebuilt from the flags and other style bits are kept.
    // Hidden and disabled go through ShowWin and EnableWin instead of the style.
    const uint32_t keep =
        platform::GetStyle(s.handle) &
        ~(platform::kStyleBorder | platform::kStyleCaption | platform::kStyleSizeable |
          platform::kStyleDialogFrame | platform::kStyleVScroll | platform::kStyleHScroll |
          platform::kStyleMinimizeBox | platform::kStyleMaximizeBox);
    platform::SetStyle(
        s.handle, keep | (StyleOf(want) & ~platform::kStyleHidden & ~platform::kStyleDisabled));
    // Unhiding uses kShowNoActivate so that it does not trigger an activation that would change
    // the current window.
    if (changed & WINDOW_HIDDEN)
      platform::ShowWin(s.handle,
                        (want & WINDOW_HIDDEN) ? platform::kShowHide : platform::kShowNoActivate);
    if (changed & WINDOW_DISABLED) platform::EnableWin(s.handle, !(want & WINDOW_DISABLED));
    // A window leaving the minimised state is restored only if it is not also asking to be
    // maximised; the maximised branch handles that case.
    if (changed & WINDOW_MINIMIZED) {
      if (want & WINDOW_MINIMIZED) {
        platform::MdiMinimize(s.handle);
      } else if (!(want & WINDOW_MAXIMIZED)) {
        platform::MdiRestore(s.handle);
      }
    }
    if (changed & WINDOW_MAXIMIZED) {
      if (want & WINDOW_MAXIMIZED) {
        platform::MdiMaximize(s.handle);
      } else if (!(want & WINDOW_MINIMIZED)) {
        platform::MdiRestore(s.handle);
      }
    }
    // The MDI calls above report the size back; the flags stay what was asked.
    s.sysFlags = (flags & WINDOW_RW_MASK) | (old & ~static_cast<uint32_t>(WINDOW_RW_MASK));
  }
  // Relayout for scroll bars, line numbers and size; the title and a size event follow only when
  // the show state or the short-title flag changed.
  ApplyViewMode(w);
  if (changed & (WINDOW_MAXIMIZED | WINDOW_MINIMIZED | WINDOW_SHORT_TITLE)) RefreshTitle(w);
  if (changed & (WINDOW_MAXIMIZED | WINDOW_MINIMIZED))
    TriggerEvent(EVENT_WINDOW_SIZE, reinterpret_cast<intptr_t>(w));
  return s.sysFlags;
}
}  // namespace

namespace vq::view {
// As WinSetSysFlags with WINDOW_MAXIMIZED added, for any window and whatever the arguments of the
// command that runs.
void Maximize(HWINDOW window) {
  // Goes through SetFlags directly, so the ArgGiven check in WinSetSysFlags does not apply.
  if (IsWindow(window)) SetFlags(window, window->state.sysFlags | WINDOW_MAXIMIZED);
}
}  // namespace vq::view

uint32_t WinSetSysFlags(uint32_t flags) {
  // Without an argument, or with no current window, this only reports the flags. Otherwise it
  // returns the flags as set.
  if (g_current == nullptr || !ArgGiven(0)) return WinQSysFlags();
  return SetFlags(g_current, flags);
}

uint32_t WinToggleSysFlags(uint32_t mask) {
  if (g_current == nullptr || !ArgGiven(0)) return WinQSysFlags();
  return SetFlags(g_current, g_current->state.sysFlags ^ mask);
}

// Returns the flags before the change, whereas WinToggleUserFlags returns them after.
uint32_t WinSetUserFlags(uint32_t flags) {
  if (g_current == nullptr) return 0;
  const uint32_t old = g_current->state.userFlags;
  if (ArgGiven(0)) g_current->state.userFlags = flags;
  return old;
}

uint32_t WinToggleUserFlags(uint32_t mask) {
  if (g_current == nullptr) return 0;
  if (ArgGiven(0)) g_current->state.userFlags ^= mask;
  return g_current->state.userFlags;
}

// Only edit windows and the frame can be moved. Reversed corners are put in order:
// (300,200,100,50) becomes (100,50,300,200).
int WinSetPos(uint32_t handle, int left, int top, int right, int bottom) {
  if (!platform::Started() || !platform::IsWin(handle)) return 0;
  HWINDOW w = WindowOfHandle(handle);
  if (w == nullptr && handle != g_frame) return 0;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const platform::Rect rect{left, top, right, bottom};
  const platform::ShowState show = platform::GetShowState(handle);
  // A minimised or maximised window only gets its restore rectangle set, and 0 is returned.
  if (show == platform::ShowState::kMinimized || show == platform::ShowState::kMaximized) {
    platform::SetRestoredRect(handle, rect);
    if (w != nullptr) w->state.savedRect = rect;
    return 0;
  }
  platform::MoveWin(handle, rect);
  if (w != nullptr) {
    w->state.savedRect = rect;
    Layout(w);
  }
  return 1;
}

int WinQPos(uint32_t handle, int* left, int* top, int* right, int* bottom) {
  if (g_storageSeams.argCount() >= 0) {  // a command string gives numbers, never places to write
    left = top = right = bottom = nullptr;
  }
  if (!platform::Started() || !platform::IsWin(handle)) return 0;
  HWINDOW w = WindowOfHandle(handle);
  if (w == nullptr && handle != g_frame) return 0;
  const platform::ShowState show = platform::GetShowState(handle);
  // A window in the normal show state reports its current rectangle; a minimised or maximised one
  // reports the rectangle it will restore to.
  platform::Rect r = show == platform::ShowState::kNormal ? platform::WindowRect(handle)
                                                          : platform::GetRestoredRect(handle);
  if (left) *left = r.left;
  if (top) *top = r.top;
  if (right) *right = r.right;
  if (bottom) *bottom = r.bottom;
  return 1;
}

int WinQIconPos(uint32_t handle, int* x, int* y) {
  if (g_storageSeams.argCount() >= 0) x = y = nullptr;  // numbers by name, never places to write
  if (!platform::Started() || !platform::IsWin(handle) || WindowOfHandle(handle) == nullptr)
    return 0;
  const platform::Rect r = platform::WindowRect(handle);
  const bool iconic = platform::GetShowState(handle) == platform::ShowState::kMinimized;
  // -1 for both when the window is not minimised.
  if (x) *x = iconic ? r.left : -1;
  if (y) *y = iconic ? r.top : -1;
  return 1;
}

int WinSetIconPos(uint32_t handle, int x, int y) {
  if (!platform::Started() || !platform::IsWin(handle) || WindowOfHandle(handle) == nullptr)
    return 0;
  // Only a minimised window moves; its size is kept.
  if (platform::GetShowState(handle) != platform::ShowState::kMinimized) return 0;
  const platform::Rect r = platform::WindowRect(handle);
  platform::MoveWin(handle, {x, y, x + r.width(), y + r.height()});
  return 1;
}

int WinSetCreationPos(int x, int y, int width, int height) {
  const int values[] = {x, y, width, height};
  // Each missing argument resets its slot, so giving only x and y returns width and height to the
  // default.
  for (int i = 0; i < 4; ++i) g_creation[i] = ArgGiven(i) ? values[i] : kDefaultCreate;
  return 1;
}

int WinSetModelWindow() {
  if (g_current == nullptr) return 0;
  // The whole state is copied, then the fields that belong to one window (handle, cursor, drawn
  // position) are cleared. The defaults record is updated too.
  g_model = g_current->state;
  GiveDefaults(g_current->state, ModelWindowDefaults());
  g_model.handle = 0;
  g_model.cursorRow = 0;
  g_model.cursorColumn = 0;
  g_model.drawnLine = 0;
  g_model.drawnColumn = 0;
  g_model.redraw = kRedrawFull | kRedrawScrollBars;
  return 1;
}

HWINDOW WinQAdjacent(int direction) {
  // Directions are 1 up, 2 left, 3 down, 4 right; anything else, or a window without a window
  // system, gives null.
  if (g_current == nullptr || g_current->state.handle == 0 || !HaveWindowSystem()) return nullptr;
  if (direction < 1 || direction > 4) return nullptr;
  const WindowState& s = g_current->state;
  // The search starts at the centre of the cursor cell in screen coordinates: with 8x16 cells,
  // cursor row 3 and column 10, no number area and no margin, that is client (84, 56).
  const platform::Point origin = platform::ClientToScreen(
      s.handle, {(s.cursorColumn + s.numberWidth) * s.cellWidth + s.marginWidth + s.cellWidth / 2,
                 s.cursorRow * s.cellHeight + s.cellHeight / 2});
  const platform::Rect client = platform::ScreenRectOf(g_client);
  const int dx = direction == 2 ? -5 : (direction == 4 ? 5 : 0);
  const int dy = direction == 1 ? -5 : (direction == 3 ? 5 : 0);
  platform::Point p = origin;
  // Steps 5 pixels at a time until leaving the MDI client. At each point it climbs from the window
  // hit through its parents: the first ring window other than the current one is returned, and
  // reaching the current one stops the climb.
  for (;;) {
    p.x += dx;
    p.y += dy;
    if (!client.contains(p)) return nullptr;
    for (platform::Window at = platform::WinFromPoint(p); at != 0; at = platform::GetParent(at)) {
      HWINDOW w = WindowOfHandle(at);
      if (w != nullptr && w != g_current) return w;
      if (w == g_current) break;
    }
  }
}
