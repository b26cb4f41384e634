// Where a window looks: follow-the-cursor scrolling (the scroll step the update runs), the
// scrolling functions, the display options, the view modes, and the window geometry that page and
// window-relative cursor moves ask for through the marks seams.
//
// A window's view is its first line and first column; the cursor's place in the window is its
// row and column there. The scroll step keeps the cursor on a whole row (0 .. rows - 2) and a whole
// column (0 .. columns - 2). In the hex views a "line" is a row of 16 bytes; in the compact view
// rows count only the lines the view shows.
#include <algorithm>
#include <climits>

#include "marks/marks_internal.h"
#include "marks/seams.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/seams.h"
#include "velquill/constants.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/view.h"
#include "view/window.h"

namespace vq::view {
namespace {

uint32_t ModeOf(HWINDOW w) {
  if (w->buffer == nullptr || !IsOnRing(w->buffer)) return 0;
  return StateOf(w->buffer).sysFlags & BUFFER_VIEW_MODE;
}

bool IsHex(uint32_t mode) {
  return (mode & (BUFFER_HEX_BIN | BUFFER_HEX_ASCII)) != 0;
}
bool IsCompact(uint32_t mode) {
  return !IsHex(mode) && (mode & BUFFER_COMPACT) != 0;
}

// Shown lines from `from` down to `to` (the current buffer's), at most `limit`; limit + 1 when
// `to` lies further.
int ShownBetween(int from, int to, int limit) {
  if (to <= from) return 0;
  PosSeek(marks::LineStart(from));
  int line = from;
  int rows = 0;
  while (line < to && rows <= limit) {
    if (_PosNextLine(1) == 0) break;
    line += 1 + PosSkipInvisibleForward();
    ++rows;
  }
  return line >= to ? rows : limit + 1;
}

// The line `rows` shown lines above `line`.
int ShownAbove(int line, int rows) {
  PosSeek(marks::LineStart(line));
  while (rows > 0 && line > 1) {
    if (_PosPrevLine(1) == 0) break;
    --line;
    const int hidden = PosSkipInvisibleBack();
    line -= hidden;
    if (hidden > 0) _PosPrevLine(0);
    --rows;
  }
  return std::max(line, 1);
}

// The cursor's unit row (hex: 16-byte row) and, for hex, its screen column.
void HexCursor(HWINDOW w, int* row, int* column) {
  const BufferState& s = CurState();
  const int offset = PosOffsetOf(s.position);
  *row = offset / 16 + 1;
  const int p = offset % 16;
  if (ModeOf(w) & BUFFER_HEX_ASCII) {
    *column = 36 + p;
  } else {
    const int u = 2 * p + ((s.sysFlags & BUFFER_HEX_LO) ? 1 : 0);
    *column = u + u / 8;
  }
}

// The basic step: the view moves by (dr rows, dc columns) while the cursor keeps its place in the
// buffer. False when the cursor would leave the whole rows or columns.
bool Step(HWINDOW w, int dr, int dc) {
  WindowState& s = w->state;
  const int row = s.cursorRow + dr;
  const int column = s.cursorColumn + dc;
  if (row < 0 || row > s.rows - 2 || column < 0 || column > s.columns - 2) return false;
  const BufferState& b = CurState();
  if (IsCompact(ModeOf(w))) {
    s.firstLine = ShownAbove(b.line, row);
  } else {
    s.firstLine = std::max(b.line - row, 1);
  }
  s.firstColumn = std::max(b.column - column, 1);
  s.cursorRow = row;
  s.cursorColumn = column;
  s.redraw |= kRedrawFull;
  return true;
}

// The current window when it shows the current buffer.
HWINDOW Viewing() {
  HWINDOW w = CurrentWindow();
  if (w == nullptr || w->buffer == nullptr || w->buffer != BufQCurrentBuffer()) return nullptr;
  return w;
}

}  // namespace

void FollowCursor(HWINDOW w) {
  WindowState& s = w->state;
  if (w->buffer == nullptr || !IsOnRing(w->buffer)) return;
  const uint32_t mode = ModeOf(w);
  int line = 1, column = 1;
  WindowCursor(w, &line, &column);
  const int rows = s.rows;
  const int whole = rows - 2;
  if (IsHex(mode)) {
    int hexColumn = 0;
    if (w == CurrentWindow() || !w->hasSavedCursor) {
      HexCursor(w, &line, &hexColumn);
    } else {
      line = OffsetOfLine(line) / 16 + 1;
    }
    s.firstColumn = 1;
    s.cursorColumn = hexColumn;
  }
  const int top = s.firstLine;
  if (IsCompact(mode)) {
    if (line < top) {
      s.firstLine = line;
      s.cursorRow = 0;
    } else {
      const int d = ShownBetween(top, line, whole);
      if (d <= whole) {
        s.cursorRow = d;
      } else {
        s.cursorRow = whole;
        s.firstLine = ShownAbove(line, whole);
      }
    }
  } else {
    const int d = line - top;
    int row = 0;
    if (d < 0) {
      row = 0;
    } else if (d <= whole) {
      row = d;
    } else if (std::abs(static_cast<int64_t>(line) - s.drawnLine) > whole) {
      row = whole / 2;  // a jump: the cursor is centred
    } else {
      row = whole;
    }
    s.cursorRow = std::max(row, 0);
    s.firstLine = std::max(line - s.cursorRow, 1);
    s.cursorRow = line - s.firstLine;
  }
  if (IsHex(mode)) return;
  // Horizontally.
  const int width = s.columns;
  const int h = s.hScrollInc;
  int left = s.firstColumn;
  if (column < left) {
    left = h == 0 ? column - 1 : column + 1 - h;
  } else if (column - left >= width - 1) {
    left = column + h - width + 2;
  }
  s.firstColumn = std::max(left, 1);
  s.cursorColumn = std::clamp(column - s.firstColumn, 0, std::max(width - 2, 0));
}

int OffsetOfLine(int line) {
  return PosOffsetOf(marks::LineStart(std::max(line, 1)));
}

// The marks floor's questions.
bool MoveViewOfCurrent(MoveView* view) {
  HWINDOW w = Viewing();
  if (w == nullptr) return false;
  FollowCursor(w);
  view->rows = w->state.rows;
  view->cursorRow = w->state.cursorRow;
  view->mode = CurState().sysFlags & BUFFER_VIEW_MODE;
  return true;
}

void KeepRowOfCurrent(int row) {
  HWINDOW w = Viewing();
  if (w == nullptr) return;
  WindowState& s = w->state;
  const uint32_t mode = ModeOf(w);
  row = std::clamp(row, 0, std::max(s.rows - 2, 0));
  if (IsHex(mode)) {
    int unit = 1, column = 0;
    HexCursor(w, &unit, &column);
    s.firstLine = std::max(unit - row, 1);
    s.cursorRow = unit - s.firstLine;
    return;
  }
  const int line = CurState().line;
  s.firstLine = IsCompact(mode) ? ShownAbove(line, row) : std::max(line - row, 1);
  s.cursorRow = IsCompact(mode) ? row : line - s.firstLine;
}

void ApplyModeToCurrent(uint32_t mode) {
  if (!HaveCurrent()) return;
  BufferState& b = CurState();
  const uint32_t old = b.sysFlags & BUFFER_VIEW_MODE;
  uint32_t flags = (b.sysFlags & ~static_cast<uint32_t>(BUFFER_VIEW_MODE)) | mode;
  if (mode & BUFFER_HEX_BIN) flags |= BUFFER_HEX_LO;
  b.sysFlags = flags;
  HWINDOW w = CurrentWindow();
  if (w != nullptr && w->buffer == BufQCurrentBuffer()) {
    ApplyViewMode(w);
    if ((mode & BUFFER_COMPACT) && !(old & BUFFER_COMPACT)) {
      marks::GoTo(b.line, b.column, false);  // onto a shown line
    }
    if (!(mode & BUFFER_COMPACT) && (old & BUFFER_COMPACT)) {
      w->state.drawnLine = -INT_MAX / 2;  // the view is recomputed around the cursor
    }
    MarkAllDirty(w);
  }
  EachWindow([&](HWINDOW other) {
    if (other != w && other->buffer == BufQCurrentBuffer()) {
      ApplyViewMode(other);
      MarkAllDirty(other);
    }
  });
}

}  // namespace vq::view

using namespace vq;
using namespace vq::view;

namespace {
// Scroll amounts and places beyond any text are cut here, so that no sum of them overflows.
constexpr int kScrollLimit = 1 << 30;
}  // namespace

int WinQFirstLine() {
  HWINDOW w = CurrentWindow();
  return w != nullptr ? w->state.firstLine : 0;
}
int WinQLeftColumn() {
  HWINDOW w = CurrentWindow();
  return w != nullptr ? w->state.firstColumn : 0;
}
int WinQCursorX() {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  if (Viewing() != nullptr) FollowCursor(w);
  return w->state.cursorColumn;
}
int WinQCursorY() {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  if (Viewing() != nullptr) FollowCursor(w);
  return w->state.cursorRow;
}
int WinQTextHeight() {
  HWINDOW w = CurrentWindow();
  return w != nullptr ? std::max(w->state.rows - 1, 0) : 0;
}
int WinQTextWidth() {
  HWINDOW w = CurrentWindow();
  return w != nullptr ? std::max(w->state.columns - 1, 0) : 0;
}

int WinScrollV(int rows) {
  HWINDOW w = Viewing();
  if (w == nullptr || rows == 0 || !ArgGiven(0)) return 0;
  rows = std::clamp(rows, -kScrollLimit, kScrollLimit);
  FollowCursor(w);
  if (!Step(w, rows, 0)) {
    if (rows > 0) {
      MovUp(rows);
    } else {
      MovDown(-rows);
    }
    Step(w, 0, 0);
  }
  if (IsCompact(ModeOf(w)) && std::abs(rows) == 1 && CurState().line != 1) Step(w, rows * 2, 0);
  return 1;
}

int WinScrollH(int columns) {
  HWINDOW w = Viewing();
  if (w == nullptr || columns == 0 || !ArgGiven(0)) return 0;
  columns = std::clamp(columns, -kScrollLimit, kScrollLimit);
  if (IsHex(ModeOf(w))) return 0;
  FollowCursor(w);
  if (!Step(w, 0, columns)) {
    if (columns > 0) {
      MovLeft(columns);
    } else {
      MovRight(-columns);
    }
    Step(w, 0, 0);
  }
  return 1;
}

int WinScrollHInc(int columns) {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  const int old = w->state.hScrollInc;
  if (ArgGiven(0) && columns > 0) w->state.hScrollInc = std::min(columns, 0xFFFF);
  return old;
}

int WinSetTopLeft(int line, int column) {
  HWINDOW w = Viewing();
  if (w == nullptr) return 0;
  const BufferState& b = CurState();
  if (!ArgGiven(0)) line = b.line;
  if (!ArgGiven(1)) column = b.column;
  const uint32_t mode = ModeOf(w);
  if (IsHex(mode) || (b.sysFlags & BUFFER_PRECIOUS)) return 0;
  WindowState& s = w->state;
  line = std::clamp(line, 1, kScrollLimit);
  column = std::clamp(column, 1, kScrollLimit);
  const int whole = s.rows - 2;
  int row = 0;
  if (IsCompact(mode)) {
    const int d = b.line >= line ? ShownBetween(line, b.line, whole) : whole + 1;
    row = d <= whole ? d : 0;
  } else {
    const int d = b.line - line;
    row = d >= 0 && d <= whole ? d : 0;
  }
  const int dc = b.column - column;
  const int col = dc >= 0 && dc <= s.columns - 2 ? dc : 0;
  int target = line + row;
  if (IsCompact(mode) && row > 0) target = b.line;
  // The cursor moves first: the move asks for the window's geometry, which must not see the
  // new view half made.
  marks::GoTo(target, column + col, true);
  s.firstLine = line;
  s.firstColumn = column;
  s.cursorRow = row;
  s.cursorColumn = col;
  s.drawnLine = CurState().line;
  s.drawnColumn = CurState().column;
  s.redraw |= kRedrawFull;
  return 1;
}

int WinLeftMargin(int margin) {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  const int old = w->state.leftMargin;
  if (ArgGiven(0) && margin != -1) {
    w->state.leftMargin = std::clamp(margin, 0, 32767);
    Layout(w);
  }
  return old;
}

namespace {
// A display option: returns the old value; a new one (not -1) is stored and repaints.
[[gnu::always_inline]] inline int Option(uint8_t WindowState::*field, int value) {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  const int old = w->state.*field;
  if (ArgGiven(0) && value != -1) {
    w->state.*field = static_cast<uint8_t>(value);
    MarkAllDirty(w);
  }
  return old;
}
}  // namespace

int WinVisibleEOL(int value) {
  return Option(&WindowState::visEol, value);
}
int WinVisibleTabs(int value) {
  return Option(&WindowState::visTabs, value);
}
int WinVisibleVirtSpaces(int value) {
  return Option(&WindowState::visVirtSpaces, value);
}
int WinVisibleEOF(int value) {
  return Option(&WindowState::visEof, value);
}
int WinVisibleSpaces(int value) {
  return Option(&WindowState::visSpaces, value);
}
int WinVisibleVirtLines(int value) {
  return Option(&WindowState::visVirtLines, value);
}

int WinVisibleMarginColumn(int value) {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  const int old = w->state.marginColumn;
  if (ArgGiven(0) && value != -1) {
    w->state.marginColumn = std::clamp(value, 0, 0xFFFF);
    MarkAllDirty(w);
  }
  return old;
}

int WinVisibleSeparator(int value) {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  const int old = w->state.visSeparator;
  if (ArgGiven(0) && value != -1) w->state.visSeparator = 0;  // the option is always cleared
  return old;
}

int BufSetAscii() {
  ApplyModeToCurrent(0);
  return HaveCurrent() ? 1 : 0;
}
int BufSetHexBinary() {
  ApplyModeToCurrent(BUFFER_HEX_BIN);
  return HaveCurrent() ? 1 : 0;
}
int BufSetHexAscii() {
  ApplyModeToCurrent(BUFFER_HEX_ASCII);
  return HaveCurrent() ? 1 : 0;
}
int BufSetCompact() {
  ApplyModeToCurrent(BUFFER_COMPACT);
  return HaveCurrent() ? 1 : 0;
}
