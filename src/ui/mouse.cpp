// The mouse over editing windows.
//
// Cell position: x relative to the text area (after the left offset and the gutter) gives the
// column rounded to the nearest cell boundary when it is not negative, and rounded towards minus
// infinity over the gutter; the row is (y - top offset) / cell height. Moves update the position,
// presses and releases the start position as well; nothing is recorded during a margin drag or
// for a window without a cell size.
//
// Drags (the margin rule, a new window's rectangle) run a small modal loop of their own that
// sees every message until the left button is released or Esc is pressed, so that no key or
// mouse key of the drag reaches the keymaps. A drag from a press on the text selects: each move
// hands the press's cell and the mouse's to the view, outside any modal loop, so that the press
// still reaches the keymaps as a mouse key.
#include "ui/mouse.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ground/system_flags.h"
#include "platform/keys.h"
#include "velquill/menus.h"
#include "velquill/storage.h"

namespace vq::ui {

namespace pf = vq::platform;

namespace {

struct MouseState {
  int x = 0, y = 0;
  int startX = 0, startY = 0;
  int buttons = 0;
  bool createWin = false;
  bool dragging = false;
  pf::Window textPress = 0;  // the window whose text the left button was pressed on
  bool selecting = false;    // that press has moved: a selection follows the mouse
  uint64_t lastLineStep = 0;
  bool haveLineStep = false;
};
MouseState g_mouse;

MouseWindows DefaultSlots() {
  MouseWindows s{};
  s.geometry = [](pf::Window, EditGeometry*) { return false; };
  s.setMargin = [](pf::Window, int) {};
  s.scrollColumns = [](pf::Window, int) {};
  s.scrollLines = [](pf::Window, int) {};
  s.scrollPage = [](pf::Window, int) {};
  s.scrollToThumb = [](pf::Window, int) {};
  s.createWindow = [](const pf::Rect&, bool) {};
  s.haveCurrentWindow = [] { return false; };
  s.showStatus = [](const char*) {};
  s.dragSelect = [](pf::Window, int, int, int, int, bool) {};
  return s;
}
MouseWindows g_slots = DefaultSlots();

int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// x relative to the text area.
int TextX(const EditGeometry& g, int x) {
  return x - g.leftPixels - g.gutterCells * g.cellWidth;
}

int ColumnAt(const EditGeometry& g, int x) {
  const int tx = TextX(g, x);
  return tx >= 0 ? (tx + (g.cellWidth - 1) / 2) / g.cellWidth : FloorDiv(tx, g.cellWidth);
}

int RowAt(const EditGeometry& g, int y) {
  return FloorDiv(y - g.topPixels, g.cellHeight);
}

// The margin rule lies 2 pixels left of the right edge of the margin column's cell. A terminal
// reports the mouse at cell centres, never on that pixel, so the cell that holds the rule counts
// as over it.
bool OverRule(const EditGeometry& g, int x) {
  if (g.marginColumn <= 0 || g.cellWidth <= 0) return false;
  const int rule = (g.marginColumn - g.leftColumn + 1) * g.cellWidth - 2;
  const int tx = TextX(g, x);
  return tx >= 0 && FloorDiv(tx, g.cellWidth) == FloorDiv(rule, g.cellWidth);
}

bool Geometry(pf::Window w, EditGeometry* g) {
  return g_slots.geometry(w, g) && g->cellWidth > 0 && g->cellHeight > 0;
}

void Record(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  g_mouse.buttons = ((a & pf::kMouseLeft) ? LEFT_DOWN_MASK : 0) |
                    ((a & pf::kMouseMiddle) ? MIDDLE_DOWN_MASK : 0) |
                    ((a & pf::kMouseRight) ? RIGHT_DOWN_MASK : 0);
  if (g_mouse.dragging) return;
  EditGeometry g;
  if (!Geometry(w, &g)) return;
  const pf::Point p = pf::UnpackPoint(b);
  g_mouse.x = ColumnAt(g, p.x);
  g_mouse.y = RowAt(g, p.y);
  if (msg != pf::kMsgMouseMove) {
    g_mouse.startX = g_mouse.x;
    g_mouse.startY = g_mouse.y;
  }
}

std::string ShapeAt(pf::Window w, pf::Point p) {
  EditGeometry g;
  if (!Geometry(w, &g)) return {};
  if (TextX(g, p.x) < 0 && p.x >= g.leftPixels) return "cur_rtarrow";
  if (OverRule(g, p.x)) return "cur_moveHorz";
  return (QSystemFlags() & SYSFLAG_IBEAM_CURSOR) ? "ibeam" : "arrow";
}

void ShowColumn(int column) {
  char text[32];
  std::snprintf(text, sizeof text, "Column %d", column);
  g_slots.showStatus(text);
}

// A drag's modal loop: the filter sees every message.
struct Drag {
  pf::Window window = 0;
  bool done = false;
  bool cancelled = false;
  pf::Point last;
};

bool DragKey(Drag& d, const pf::Message& m) {
  if (m.msg == pf::kMsgKeyDown || m.msg == pf::kMsgSysKeyDown) {
    if (m.a == pf::kVkEscape) {
      d.cancelled = true;
      d.done = true;
    }
    return true;
  }
  return m.msg == pf::kMsgKeyUp || m.msg == pf::kMsgSysKeyUp || m.msg == pf::kMsgChar ||
         m.msg == pf::kMsgSysChar;
}

pf::Point InWindow(const Drag& d, const pf::Message& m) {
  return pf::ScreenToClient(d.window, m.pt);
}

struct MarginDrag : Drag {
  int column = 0;
};

bool MarginFilter(pf::Message& m, void* context) {
  auto& d = *static_cast<MarginDrag*>(context);
  if (DragKey(d, m)) return true;
  if (m.msg == pf::kMsgMouseMove || m.msg == pf::kMsgLeftUp) {
    EditGeometry g;
    if (!Geometry(d.window, &g)) {
      d.cancelled = d.done = true;
      return true;
    }
    const pf::Point p = InWindow(d, m);
    const int width = pf::ClientRect(d.window).width();
    if (m.msg == pf::kMsgMouseMove && p.x < 0 && g.leftColumn > 1)
      g_slots.scrollColumns(d.window, -8);
    else if (m.msg == pf::kMsgMouseMove && p.x >= width)
      g_slots.scrollColumns(d.window, 8);
    Geometry(d.window, &g);
    d.column = std::max(1, g.leftColumn - 1 + ColumnAt(g, p.x));
    ShowColumn(d.column);
    if (m.msg == pf::kMsgLeftUp) d.done = true;
    return true;
  }
  // Other mouse messages belong to the drag too.
  return m.msg >= pf::kMsgLeftDown && m.msg <= pf::kMsgMouseWheel;
}

void RunMarginDrag(pf::Window w, const EditGeometry& g) {
  MarginDrag d;
  d.window = w;
  d.column = g.marginColumn;
  g_mouse.dragging = true;
  pf::SetCapture(w);
  ShowColumn(d.column);
  pf::RunModalLoop(&d.done, MarginFilter, &d);
  pf::ReleaseCapture();
  g_mouse.dragging = false;
  g_slots.showStatus("");
  if (!d.cancelled) g_slots.setMargin(w, d.column);
}

struct CreateDrag : Drag {
  pf::Point from;
  pf::Point to;
};

bool CreateFilter(pf::Message& m, void* context) {
  auto& d = *static_cast<CreateDrag*>(context);
  if (DragKey(d, m)) return true;
  if (m.msg == pf::kMsgMouseMove || m.msg == pf::kMsgLeftUp) {
    d.to = InWindow(d, m);
    if (m.msg == pf::kMsgLeftUp) d.done = true;
    return true;
  }
  return m.msg >= pf::kMsgLeftDown && m.msg <= pf::kMsgMouseWheel;
}

}  // namespace

MouseWindows& MouseWindowSlots() {
  return g_slots;
}

void MouseReset() {
  g_mouse = MouseState{};
  g_slots = DefaultSlots();
}

bool MouseOverMarginRule(pf::Window window) {
  EditGeometry g;
  if (!Geometry(window, &g)) return false;
  return OverRule(g, pf::ScreenToClient(window, pf::GetCursorPos()).x);
}

bool MouseEditMessage(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case pf::kMsgSetCursor: {
      if (a != pf::kHitClient || pf::GetCapture()) return false;
      const std::string shape = ShapeAt(w, pf::ScreenToClient(w, pf::GetCursorPos()));
      if (shape.empty()) return false;
      pf::SetCursorShape(shape);
      return true;
    }
    case pf::kMsgLeftDown: {
      Record(w, msg, a, b);
      g_mouse.textPress = 0;
      g_mouse.selecting = false;
      EditGeometry g;
      if (pf::GetCapture() || !Geometry(w, &g)) return false;
      if (OverRule(g, pf::UnpackPoint(b).x)) {
        RunMarginDrag(w, g);
        return true;
      }
      if (TextX(g, pf::UnpackPoint(b).x) >= 0) g_mouse.textPress = w;
      return false;
    }
    case pf::kMsgMouseMove:
      Record(w, msg, a, b);
      // A drag from a press on the text selects: from the first move to another cell on.
      if ((a & pf::kMouseLeft) && g_mouse.textPress == w && !g_mouse.dragging &&
          (g_mouse.selecting || g_mouse.x != g_mouse.startX || g_mouse.y != g_mouse.startY)) {
        const bool first = !g_mouse.selecting;
        g_mouse.selecting = true;
        g_slots.dragSelect(w, g_mouse.startX, g_mouse.startY, g_mouse.x, g_mouse.y, first);
      } else if (!(a & pf::kMouseLeft)) {
        g_mouse.textPress = 0;
      }
      return false;
    case pf::kMsgLeftUp:
      g_mouse.textPress = 0;
      Record(w, msg, a, b);
      return false;
    case pf::kMsgLeftDouble:
    case pf::kMsgRightDown:
    case pf::kMsgRightUp:
    case pf::kMsgRightDouble:
    case pf::kMsgMiddleDown:
    case pf::kMsgMiddleUp:
    case pf::kMsgMiddleDouble:
      Record(w, msg, a, b);
      return false;
    case pf::kMsgVScroll:
      switch (a) {
        case pf::kScrollLineUp:
        case pf::kScrollLineDown: {
          const uint64_t now = pf::NowMs();
          const bool quick = g_mouse.haveLineStep && now - g_mouse.lastLineStep < 100;
          g_mouse.lastLineStep = now;
          g_mouse.haveLineStep = true;
          const int lines = quick ? 3 : 1;
          g_slots.scrollLines(w, a == pf::kScrollLineUp ? -lines : lines);
          return true;
        }
        case pf::kScrollPageUp:
          g_slots.scrollPage(w, -1);
          return true;
        case pf::kScrollPageDown:
          g_slots.scrollPage(w, 1);
          return true;
        case pf::kScrollThumbTrack:
        case pf::kScrollThumbPosition:
          g_slots.scrollToThumb(w, static_cast<int>(b));
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

bool MouseClientMessage(pf::Window client, uint32_t msg, intptr_t, intptr_t b) {
  if (msg != pf::kMsgLeftDown || !g_mouse.createWin || pf::GetCapture()) return false;
  CreateDrag d;
  d.window = client;
  d.from = d.to = pf::UnpackPoint(b);
  pf::SetCapture(client);
  pf::RunModalLoop(&d.done, CreateFilter, &d);
  pf::ReleaseCapture();
  if (d.cancelled) return true;
  const pf::Rect r{std::min(d.from.x, d.to.x), std::min(d.from.y, d.to.y),
                   std::max(d.from.x, d.to.x), std::max(d.from.y, d.to.y)};
  if (r.width() <= 50 || r.height() <= 50) return true;
  const bool haveWindow = g_slots.haveCurrentWindow();
  HBUFFER current = BufQCurrentBuffer();
  const bool newBuffer = (!haveWindow && (QSystemFlags() & SYSFLAG_ONE_BUF_PER_WIN)) || !current ||
                         BufQIsSystem(current);
  g_slots.createWindow(r, newBuffer);
  return true;
}

}  // namespace vq::ui

using namespace vq::ui;

namespace {

// Mouse moves already queued are handled first, so the position is where the mouse is now. Only
// moves are taken: keys and buttons keep their order for the keyboard layer.
void TakeQueuedMoves() {
  if (!pf::Started()) return;
  pf::Message m;
  while (pf::PeekNext(m, false) && m.msg == pf::kMsgMouseMove && pf::PeekNext(m, true))
    pf::Dispatch(m);
}

}  // namespace

int MouseCursorX() {
  TakeQueuedMoves();
  return g_mouse.x;
}
int MouseCursorY() {
  TakeQueuedMoves();
  return g_mouse.y;
}
int MouseCursorStartX() {
  return g_mouse.startX;
}
int MouseCursorStartY() {
  return g_mouse.startY;
}
int MouseButtons() {
  return g_mouse.buttons;
}
int MouseCreateWin(int flag) {
  const int old = g_mouse.createWin ? 1 : 0;
  g_mouse.createWin = flag != 0;
  return old;
}
