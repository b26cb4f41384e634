// The renderer: brings a window's screen up to date, repainting only what changed.
//
// Data: per window a screen-row model (view/window.h RowModel): one dirty flag and the composed
// cells per row, the top line, left column, size and selection of the last paint.
// Invariants:
//   1. A row whose flag is clear shows, on the screen and in the model, what composing it now
//      would give; every change that could alter a row sets its flag (buffer notifications,
//      selection changes, display options, layout, scrolling).
//   2. Rows are composed only in an update, top to bottom, and a row's flag is cleared only after
//      it was painted: an error that stops painting (a block that cannot be read) leaves the rest
//      dirty for the next update.
// Transitions:
//   text edited          -> Listener: the rows of the changed lines (from the first changed line
//                           down, when lines came or went) are marked; lines inserted or deleted
//                           above a window's top move its top line, so its view stays steady
//   cursor moved         -> UpdateWindow: FollowCursor computes the view; a top line moved by less
//                           than a screen shifts the flags and the painted cells (pixels), and
//                           only the rows that came into view are composed
//   layout, mode, option -> MarkAllDirty: the whole window repaints
#include <algorithm>
#include <climits>
#include <memory>

#include "ground/errors.h"
#include "marks/marks_internal.h"
#include "platform/paint.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "velquill/constants.h"
#include "velquill/storage.h"
#include "velquill/view.h"
#include "view/fonts.h"
#include "view/render_rows.h"
#include "view/seams.h"
#include "view/window.h"

namespace vq::view {
namespace {

// Makes the window's buffer current for the paint (without events) and puts the previous one
// back afterwards.
struct BufferSwap {
  HBUFFER before;
  bool swapped;
  explicit BufferSwap(HBUFFER buffer) : before(BufQCurrentBuffer()), swapped(buffer != before) {
    if (swapped) BufSwitchBuffer(buffer);
  }
  ~BufferSwap() {
    if (swapped && (before == nullptr || IsOnRing(before))) BufSwitchBuffer(before);
  }
  BufferSwap(const BufferSwap&) = delete;
  BufferSwap& operator=(const BufferSwap&) = delete;
};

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

bool HasWindow(const WindowState& s) {
  return s.handle != 0 && platform::Started() && platform::IsWin(s.handle);
}

int MarginCells(const WindowState& s) {
  return (s.marginWidth + s.cellWidth - 1) / std::max(s.cellWidth, 1);
}

void Size(RowModel& m, int rows) {
  const size_t n = static_cast<size_t>(rows) + 3;
  if (m.dirty.size() < n) m.dirty.resize(n, 1);
  if (m.screen.size() < n) m.screen.resize(n);
}

RowSelection SelectionOnLine(const marks::Extent& x, int line) {
  if (x.type == SELECTION_NONE || line < x.firstLine || line > x.lastLine) return {};
  if (x.type == SELECTION_COLUMN) return {x.firstColumn, x.lastColumn - 1};
  const int first = line == x.firstLine ? x.firstColumn : 1;
  const int last = line == x.lastLine ? x.lastColumn - 1 : INT_MAX;
  return {first, last};
}

// Marks the rows whose selection may differ from the last paint.
void TrackSelection(HWINDOW w, const marks::Extent& x, bool hex) {
  RowModel& m = w->model;
  const bool same = x.type == m.selType && x.firstLine == m.selFirstLine &&
                    x.lastLine == m.selLastLine && x.firstColumn == m.selFirstColumn &&
                    x.lastColumn == m.selLastColumn;
  if (same) return;
  if (hex || IsCompact(ModeOf(w))) {
    MarkAllDirty(w);
  } else {
    int from = INT_MAX, to = INT_MIN;
    if (m.selType != SELECTION_NONE) {
      from = std::min(from, m.selFirstLine);
      to = std::max(to, m.selLastLine);
    }
    if (x.type != SELECTION_NONE) {
      from = std::min(from, x.firstLine);
      to = std::max(to, x.lastLine);
    }
    const int top = w->state.firstLine;
    for (int r = 0; r < w->state.rows; ++r)
      if (top + r >= from && top + r <= to) m.dirty[static_cast<size_t>(r)] = 1;
  }
  m.selType = x.type;
  m.selFirstLine = x.firstLine;
  m.selLastLine = x.lastLine;
  m.selFirstColumn = x.firstColumn;
  m.selLastColumn = x.lastColumn;
}

// Puts a composed row into the model and on the screen.
void PaintRow(HWINDOW w, platform::Painter* painter, int row, std::vector<platform::Cell>& gutter,
              std::vector<platform::Cell>& text, char32_t marker = 0) {
  const WindowState& s = w->state;
  RowModel& m = w->model;
  std::vector<platform::Cell>& out = m.screen[static_cast<size_t>(row)];
  const int margin = MarginCells(s);
  out.assign(static_cast<size_t>(margin), CellOf(U' ', s.colours.text));
  if (marker != 0 && margin > 0) out[0].ch = marker;
  out.insert(out.end(), gutter.begin(), gutter.end());
  out.insert(out.end(), text.begin(), text.end());
  // The window's font reaches the cells as what a cell can show of it (bold, underline).
  if (const uint8_t look = FontLookOf(s.font).cellAttrs; look != 0)
    for (platform::Cell& c : out) c.attrs |= look;
  const int textStart = margin + static_cast<int>(gutter.size());
  const bool rule = s.marginColumn > 0 && s.marginColumn >= s.firstColumn &&
                    s.marginColumn - s.firstColumn < s.columns;
  if (rule)
    out[static_cast<size_t>(textStart + s.marginColumn - s.firstColumn)].attrs |=
        platform::kCellRule;
  ++m.composed;
  m.dirty[static_cast<size_t>(row)] = 0;
  if (painter == nullptr) return;
  const int y = row * s.cellHeight;
  if (rule) {
    // The rule is drawn as a line below; the cell itself is painted plain.
    std::vector<platform::Cell> plain(out);
    plain[static_cast<size_t>(textStart + s.marginColumn - s.firstColumn)].attrs &=
        static_cast<uint8_t>(~platform::kCellRule);
    painter->PutCells(0, y, plain.data(), static_cast<int>(plain.size()));
  } else {
    painter->PutCells(0, y, out.data(), static_cast<int>(out.size()));
  }
  if (rule) {
    const int x = (textStart + s.marginColumn - s.firstColumn + 1) * platform::kCellWidthPixels - 1;
    painter->VerticalLine(x, y, y + s.cellHeight, out[static_cast<size_t>(textStart)].fg);
  }
}

void PaintText(HWINDOW w, platform::Painter* painter, const marks::Extent& selection) {
  WindowState& s = w->state;
  RowModel& m = w->model;
  const bool compact = IsCompact(ModeOf(w));
  const bool numbers = s.numberWidth > 0;
  std::vector<platform::Cell> gutter, text;
  bool exists = true;
  PosSeek(marks::LineStart(s.firstLine, &exists));
  // In the compact view a row after hidden lines carries a marker in the margin.
  const bool showSkipped = compact && (s.sysFlags & WINDOW_SHOW_SKIPPED);
  int skipped = compact ? PosSkipInvisibleForward() : 0;
  bool past = !exists;
  int line = s.firstLine;
  for (int r = 0; r < s.rows; ++r) {
    const bool dirty = m.dirty[static_cast<size_t>(r)] != 0;
    if (past) {
      if (dirty) {
        ComposeGutter(s, -1, false, gutter);
        ComposeVirtualRow(s, true, text);
        if (!numbers) gutter.clear();
        PaintRow(w, painter, r, gutter, text);
      }
      continue;
    }
    const TextPos start = PosCurrent();
    if (dirty) {
      bool ended = false;
      ComposeTextRow(s, SelectionOnLine(selection, line), compact, text, &ended);
      if (numbers) {
        ComposeGutter(s, line, false, gutter);
      } else {
        gutter.clear();
      }
      PaintRow(w, painter, r, gutter, text, showSkipped && skipped > 0 ? U'\u25B8' : 0);
      if (ended) {
        past = true;
        continue;
      }
      PosSeek(start);
    }
    if (_PosNextLine(1) == 0) {
      past = true;  // the rows below lie past the end of the text
      continue;
    }
    ++line;
    skipped = compact ? PosSkipInvisibleForward() : 0;
    line += skipped;
  }
}

void PaintHex(HWINDOW w, platform::Painter* painter, const marks::Extent& x) {
  const WindowState& s = w->state;
  RowModel& m = w->model;
  const int size = PosBufferSize();
  int selFrom = 0, selTo = 0;
  if (x.type != SELECTION_NONE) {
    selFrom = marks::OffsetAt(x.firstLine, x.firstColumn);
    selTo = marks::OffsetAt(x.lastLine, x.lastColumn);
    if (selTo < selFrom) std::swap(selFrom, selTo);
  }
  std::vector<platform::Cell> gutter, text;
  for (int r = 0; r < s.rows; ++r) {
    if (!m.dirty[static_cast<size_t>(r)]) continue;
    const long offset = (static_cast<long>(s.firstLine) - 1 + r) * 16;
    ComposeGutter(s, offset, true, gutter);
    if (offset < size) {
      ComposeHexRow(s, static_cast<int>(offset), size, selFrom, selTo, text);
    } else {
      ComposeVirtualRow(s, false, text);
    }
    PaintRow(w, painter, r, gutter, text);
  }
}

// The caret made last (its window and size): a caret is made again only when these change.
struct CaretMade {
  platform::Window window = 0;
  int width = 0;
  int height = 0;
};
CaretMade g_caret;

void PlaceCaret(HWINDOW w) {
  const WindowState& s = w->state;
  if (w != CurrentWindow() || !HasWindow(s)) return;
  const BufferState& b = StateOf(w->buffer);
  const bool overtype = (b.sysFlags & BUFFER_OVERTYPE_MODE) != 0;
  const bool virtualSpace = b.linesPastEnd > 0 || b.columnsPastEnd > 0;
  int widthPercent = 25, heightPercent = 100;
  g_viewSeams.caretShape((overtype ? 3 : 1) + (virtualSpace ? 1 : 0), &widthPercent,
                         &heightPercent);
  widthPercent = std::clamp(widthPercent, -100, 100);
  heightPercent = std::clamp(heightPercent, -100, 100);
  const int width = std::max(s.cellWidth * std::abs(widthPercent) / 100, 1);
  const int height = std::max(s.cellHeight * std::abs(heightPercent) / 100, 1);
  if (g_caret.window != s.handle || g_caret.width != width || g_caret.height != height ||
      platform::GetFocus() != s.handle) {
    if (platform::GetFocus() != s.handle) platform::SetFocus(s.handle);
    platform::CreateCaret(s.handle, width, height);
    platform::ShowCaret(s.handle);
    g_caret = {s.handle, width, height};
  }
  int x =
      MarginCells(s) * platform::kCellWidthPixels + (s.cursorColumn + s.numberWidth) * s.cellWidth;
  int y = s.cursorRow * s.cellHeight;
  if (widthPercent < 0) x += s.cellWidth - width;
  if (heightPercent < 0) y += s.cellHeight - height;
  platform::SetCaretPos(x, y);
}

void RefreshScrollBars(HWINDOW w) {
  const WindowState& s = w->state;
  if (!HasWindow(s)) return;
  if (s.sysFlags & WINDOW_VSCROLLBAR) {
    int position = 0;
    if (IsHex(ModeOf(w))) {
      const int size = std::max(PosBufferSize(), 1);
      position =
          static_cast<int>(static_cast<int64_t>(PosOffsetOf(CurState().position)) * 128 / size);
    } else {
      // By lines when their number is known; in a file not read yet, by the cursor's byte
      // offset (counting its lines would read the whole file before the first screen).
      int line = 1, column = 1;
      WindowCursor(w, &line, &column);
      const int lines = PosLineCountIfKnown();
      const int64_t size = lines > 0 ? 0 : PosSizeIfKnown();
      if (lines > 0) {
        const int total = std::max(lines, line);
        position = static_cast<int>((static_cast<int64_t>(s.firstLine) - 1) * 128 / total);
      } else if (size > 0) {
        position = static_cast<int>(PosOffsetOf(CurState().position) * int64_t{128} / size);
      }
    }
    platform::SetScrollRange(s.handle, platform::kScrollVertical, 0, 127, false);
    platform::SetScrollPos(s.handle, platform::kScrollVertical, std::clamp(position, 0, 127));
  }
  if (s.sysFlags & WINDOW_HSCROLLBAR) {
    platform::SetScrollRange(s.handle, platform::kScrollHorizontal, 0, 511, false);
    platform::SetScrollPos(s.handle, platform::kScrollHorizontal,
                           std::clamp(s.firstColumn, 0, 511));
  }
}

// Shifts the model by `shift` rows (positive: the text moved up) and moves the painted cells with
// it; the rows that come into view are marked. Returns the strip the move uncovered.
void Shift(HWINDOW w, platform::Painter* painter, int shift) {
  WindowState& s = w->state;
  RowModel& m = w->model;
  const int rows = s.rows;
  std::vector<uint8_t> dirty(static_cast<size_t>(rows), 1);
  std::vector<std::vector<platform::Cell>> screen(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const int from = r + shift;
    // The partial row below the last whole one was never wholly seen: what moves up from it is
    // composed again.
    if (from >= 0 && from < rows - 1) {
      dirty[static_cast<size_t>(r)] = m.dirty[static_cast<size_t>(from)];
      screen[static_cast<size_t>(r)] = std::move(m.screen[static_cast<size_t>(from)]);
    }
  }
  for (int r = 0; r < rows; ++r) {
    m.dirty[static_cast<size_t>(r)] = dirty[static_cast<size_t>(r)];
    m.screen[static_cast<size_t>(r)] = std::move(screen[static_cast<size_t>(r)]);
  }
  if (painter != nullptr) {
    const platform::Rect client = platform::ClientRect(s.handle);
    const platform::Rect strip = painter->ScrollPixels(client, -shift * s.cellHeight);
    // The update paints the uncovered rows at once; nothing is left for a paint message.
    if (!strip.empty()) platform::Validate(s.handle, &strip);
  }
}

void PaintGrey(HWINDOW w) {
  const WindowState& s = w->state;
  if (!HasWindow(s)) return;
  platform::Painter painter(s.handle);
  painter.FillRect(platform::ClientRect(s.handle), 0x808080);
  platform::HideCaret(s.handle);
}

void Update(HWINDOW w, bool paintText) {
  WindowState& s = w->state;
  RowModel& m = w->model;
  const uint32_t mode = ModeOf(w);
  FollowCursor(w);
  Size(m, s.rows);
  const bool moved = s.firstLine != m.lastTopLine;
  bool full = !m.valid || (s.redraw & kRedrawFull) || s.rows != m.lastRows ||
              s.columns != m.lastColumns || s.firstColumn != m.lastLeftColumn;
  std::unique_ptr<platform::Painter> painter;
  if (HasWindow(s) && paintText) painter = std::make_unique<platform::Painter>(s.handle);
  if (!full && moved) {
    const int shift = s.firstLine - m.lastTopLine;
    if (IsCompact(mode) || std::abs(shift) >= s.rows - 1) {
      full = true;
    } else {
      Shift(w, painter.get(), shift);
    }
  }
  if (full) std::fill(m.dirty.begin(), m.dirty.end(), 1);
  const marks::Extent selection = marks::SelectionExtent(0);
  TrackSelection(w, selection, IsHex(mode));
  const bool scrollBars =
      (s.redraw & kRedrawScrollBars) || moved || s.firstColumn != m.lastLeftColumn;
  if (paintText) {
    if (IsHex(mode)) {
      PaintHex(w, painter.get(), selection);
    } else {
      PaintText(w, painter.get(), selection);
    }
  }
  m.valid = true;
  m.lastTopLine = s.firstLine;
  m.lastLeftColumn = s.firstColumn;
  m.lastRows = s.rows;
  m.lastColumns = s.columns;
  int line = 1, column = 1;
  WindowCursor(w, &line, &column);
  s.drawnLine = line;
  s.drawnColumn = column;
  if (scrollBars) RefreshScrollBars(w);
  s.redraw &= ~(kRedrawFull | kRedrawScrollBars);
  painter.reset();
  PlaceCaret(w);
}

bool Pending(HWINDOW w) {
  if (w->state.redraw & kRedrawFull) return true;
  const RowModel& m = w->model;
  const size_t rows = std::min(m.dirty.size(), static_cast<size_t>(w->state.rows));
  return std::find(m.dirty.begin(), m.dirty.begin() + static_cast<long>(rows), 1) !=
         m.dirty.begin() + static_cast<long>(rows);
}

// Rows of a window that show lines [first, first + count); count < 0: to the bottom.
void MarkRows(HWINDOW w, int first, int count) {
  RowModel& m = w->model;
  Size(m, w->state.rows);
  if (IsHex(ModeOf(w)) || IsCompact(ModeOf(w))) {
    MarkAllDirty(w);
    return;
  }
  const int top = w->state.firstLine;
  for (int r = 0; r < w->state.rows; ++r) {
    const int line = top + r;
    if (line >= first && (count < 0 || line < first + count)) m.dirty[static_cast<size_t>(r)] = 1;
  }
}

int Listener(int, uint32_t code, const void* data) {
  const auto* n = static_cast<const BufNotice*>(data);
  if (n == nullptr || n->buffer == nullptr) return 1;
  HBUFFER buffer = n->buffer;
  if (code & kNoteDeleted) {
    ForgetBuffer(buffer);
    return 1;
  }
  EachWindow([&](HWINDOW w) {
    if (w->buffer != buffer) return;
    WindowState& s = w->state;
    if (code & kNoteLinesChanged) MarkRows(w, n->a, std::max(n->b, 1));
    if (code & kNoteLinesInserted) {
      if (n->a < s.firstLine) s.firstLine += n->b;
      if (w->hasSavedCursor && w->savedLine >= n->a) w->savedLine += n->b;
      MarkRows(w, n->a, -1);
    }
    if (code & kNoteLinesDeleted) {
      const int first = n->a;
      const int end = n->a + n->b;
      if (end <= s.firstLine) {
        s.firstLine -= n->b;
      } else if (first < s.firstLine) {
        s.firstLine = first;
      }
      s.firstLine = std::max(s.firstLine, 1);
      if (w->hasSavedCursor) {
        if (w->savedLine >= end) {
          w->savedLine -= n->b;
        } else if (w->savedLine >= first) {
          w->savedLine = first;
        }
      }
      MarkRows(w, first, -1);
    }
    if (code & (kNoteCleared | kNoteReread)) {
      s.firstLine = 1;
      s.firstColumn = 1;
      if (w->hasSavedCursor) {
        w->savedLine = 1;
        w->savedColumn = 1;
      }
      MarkAllDirty(w);
    }
    if (code & kNoteTextChanged) {
      if (IsHex(ModeOf(w)) || IsCompact(ModeOf(w))) MarkAllDirty(w);
    }
    if ((code & kNoteSysFlags) &&
        (static_cast<uint32_t>(n->a) & (BUFFER_VIEW_MODE | BUFFER_HEX_LO))) {
      if ((StateOf(buffer).sysFlags & BUFFER_VIEW_MODE) != w->viewMode) ApplyViewMode(w);
      MarkAllDirty(w);
    }
    // The title shows whether the buffer is modified.
    if ((code & kNoteName) ||
        ((code & kNoteSysFlags) && (static_cast<uint32_t>(n->a) & BUFFER_MODIFIED)))
      RefreshTitle(w);
  });
  return 1;
}

constexpr uint32_t kListened = kNoteDeleted | kNoteLinesChanged | kNoteLinesInserted |
                               kNoteLinesDeleted | kNoteCleared | kNoteReread | kNoteTextChanged |
                               kNoteSysFlags | kNoteName;

}  // namespace

void MarkAllDirty(HWINDOW w) {
  w->state.redraw |= kRedrawFull;
  Size(w->model, w->state.rows);
  std::fill(w->model.dirty.begin(), w->model.dirty.end(), 1);
}

void MarkLinesDirty(HBUFFER buffer, int firstLine, int count) {
  EachWindow([&](HWINDOW w) {
    if (w->buffer == buffer) MarkRows(w, firstLine, count);
  });
}

void UpdateWindow(HWINDOW w) {
  if (!IsWindow(w)) return;
  WindowState& s = w->state;
  if ((s.sysFlags & WINDOW_MINIMIZED) ||
      (HasWindow(s) && platform::GetShowState(s.handle) == platform::ShowState::kMinimized))
    return;
  const bool paintText = TriggerEvent(EVENT_WINDOW_DISPLAY, reinterpret_cast<intptr_t>(w)) == 0;
  if (!IsWindow(w)) return;
  if (w->buffer == nullptr || !IsOnRing(w->buffer)) {
    if (paintText) PaintGrey(w);
    w->model.valid = false;
    s.redraw &= ~(kRedrawFull | kRedrawScrollBars);
    return;
  }
  BufferSwap swap(w->buffer);
  ErrActivation self;
  // A block that cannot be read stops the paint quietly; its rows stay dirty.
  ErrTry(self, ERR_CLASS_FILE, ErrUnwindQuietly, [&] { Update(w, paintText); });
}

void UpdateAll() {
  HWINDOW current = CurrentWindow();
  if (current != nullptr) UpdateWindow(current);
  EachWindow([&](HWINDOW w) {
    if (w != current && Pending(w)) UpdateWindow(w);
  });
  if (platform::Started()) platform::PresentScreen();
}

void RebuildCaret() {
  g_caret = CaretMade{};
  HWINDOW w = CurrentWindow();
  if (w != nullptr && w->buffer != nullptr && IsOnRing(w->buffer)) PlaceCaret(w);
}

bool FullRepaintPending() {
  bool pending = false;
  EachWindow([&](HWINDOW w) { pending = pending || (w->state.redraw & kRedrawFull) != 0; });
  return pending;
}

void RendererStart() {
  BufAddListener(kNotifyBuffer, kListened, Listener);
}

void RendererStop() {
  BufRemoveListener(Listener);
}

}  // namespace vq::view

using namespace vq;
using namespace vq::view;

int WinRedraw(HWINDOW window) {
  if (!ArgGiven(0) || window == nullptr) window = CurrentWindow();
  if (window == nullptr) {
    EachWindow([](HWINDOW w) { MarkAllDirty(w); });
  } else {
    if (!IsWindow(window)) return 0;
    MarkAllDirty(window);
    EachWindow([&](HWINDOW w) {
      if (w->buffer == window->buffer) MarkAllDirty(w);
    });
  }
  UpdateAll();
  return 1;
}

int WinRedrawLines() {
  UpdateAll();
  return 1;
}

int WinUpdate() {
  HWINDOW w = CurrentWindow();
  if (w == nullptr) return 0;
  UpdateWindow(w);
  if (platform::Started()) platform::PresentScreen();
  return 1;
}
