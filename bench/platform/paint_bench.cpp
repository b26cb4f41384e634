// Window system costs on a 200 x 60 headless screen: repainting ten tiled MDI windows full of
// text (every cell drawn), scrolling one window by a row, moving a window across the others,
// and posting and dispatching messages. Each figure is printed beside its physical limit timed in
// the same run: the same cells filled in a plain grid of cells, the strip moved with memmove, a
// std::deque of messages, a plain call through a function pointer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "support.h"

using namespace vq::platform;

namespace {

// Paints a line of 'x' every 16 pixels down the client area, one character per 8 pixels of its
// width, so each repaint covers the whole window with text. kMsgUser answers a + 1, which lets the
// send loop sum real results. Every other message goes to MdiChildDefaultProc.
intptr_t TextProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgPaint) {
    PaintInfo info;
    Painter* p = BeginPaint(w, &info);
    const Rect r = ClientRect(w);
    const std::string line(static_cast<size_t>(r.width() / 8), 'x');
    for (int y = 0; y < r.height(); y += 16) p->DrawText(0, y, line, 0x000000, 0xFFFFFF);
    EndPaint(w, p);
    return 0;
  }
  if (msg == kMsgUser) return a + 1;
  return MdiChildDefaultProc(w, msg, a, b);
}

// The frame needs no behaviour of its own, so every message goes to DefaultProc.
intptr_t FrameProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  return DefaultProc(w, msg, a, b);
}

// The peers' screen: a plain vector of cells, rows one after another.
struct PlainGrid {
  // The width is cast to size_t before multiplying, so the cell count is computed in size_t rather
  // than int.
  PlainGrid(int w, int h) : width(w), height(h), cells(static_cast<size_t>(w) * h) {}
  // Rows are stored one after another, so row y starts y * width cells into the vector.
  Cell* row(int y) { return cells.data() + static_cast<size_t>(y) * width; }
  int width;
  int height;
  std::vector<Cell> cells;
};

// A rectangle of cells.
struct Cells {
  int left, top, right, bottom;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The cells a window covers on the screen (`client`: only its client area), cut to the grid.
Cells CellsOf(Window w, bool client, const PlainGrid& grid) {
  Rect r = ScreenRectOf(w);
  if (client) {
    const Point origin = ClientToScreen(w, {0, 0});
    const Rect c = ClientRect(w);
    // For the client area, the rectangle is rebuilt in screen coordinates from the client origin
    // and the client size.
    r = {origin.x, origin.y, origin.x + c.width(), origin.y + c.height()};
  }
  // Left and top round down and right and bottom round up, so a cell only partly covered by the
  // window still counts as covered.
  Cells out{r.left / kCellWidthPixels, r.top / kCellHeightPixels,
            (r.right + kCellWidthPixels - 1) / kCellWidthPixels,
            (r.bottom + kCellHeightPixels - 1) / kCellHeightPixels};
  // Clamping to the grid keeps later row() and memmove calls inside the vector when a window
  // reaches past the screen edge.
  out.left = std::max(out.left, 0);
  out.top = std::max(out.top, 0);
  out.right = std::min(out.right, grid.width);
  out.bottom = std::min(out.bottom, grid.height);
  return out;
}

// Writes every cell of `c` with `ch` in the same black-on-white colours that TextProc passes to
// DrawText.
void Fill(PlainGrid& grid, const Cells& c, char32_t ch) {
  for (int y = c.top; y < c.bottom; ++y) {
    Cell* row = grid.row(y);
    for (int x = c.left; x < c.right; ++x) row[x] = Cell{ch, 0x000000, 0xFFFFFF, 0, 0};
  }
}

// Gives the same answer as TextProc for kMsgUser, so both sides of the message comparisons do the
// same arithmetic.
intptr_t PeerProc(Window, uint32_t msg, intptr_t a, intptr_t) {
  return msg == kMsgUser ? a + 1 : 0;
}
// Called through a pointer the compiler cannot see through, as the window system calls a proc.
WindowProc volatile gPeerProc = PeerProc;

// Carries the same four arguments that a window proc takes.
struct PeerMessage {
  Window window;
  uint32_t msg;
  intptr_t a;
  intptr_t b;
};

// Prints the peer's figure and figure / limit; a ratio above 1 means the window system is slower
// than its peer.
void Ratio(const char* peer, double figure, double limit, const char* unit) {
  std::printf("platform:   peer, %s: %.3g %s; ratio %.1f\n", peer, limit, unit, figure / limit);
}

}  // namespace

int main() {
  HeadlessBackend backend(200, 60);
  Start(backend);
  RegisterWindowClass("bench.frame", FrameProc);
  RegisterWindowClass("bench.text", TextProc);
  CreateParams p;
  p.class_name = "bench.frame";
  p.rect = ScreenRect();
  const Window frame = CreateWin(p);
  const Window client = MdiCreateClient(frame, ClientRect(frame));
  std::vector<Window> kids;
  for (int i = 0; i < 10; ++i)
    kids.push_back(MdiCreateChild(client, "bench.text", "w" + std::to_string(i), {0, 0, 400, 320}));
  // Tiling and the ProcessPending after it finish the first layout and paint before any timing
  // starts.
  MdiTile(client, TileKind::kVertical);
  ProcessPending();

  const int frames = 200;
  vq::bench::Stopwatch full;
  for (int i = 0; i < frames; ++i) {
    // Each frame invalidates all ten children in full, and ProcessPending then dispatches their
    // paints.
    for (Window k : kids) Invalidate(k, nullptr);
    ProcessPending();
  }
  const double fullMs = full.milliseconds() / frames;
  std::printf("platform: full repaint of 10 tiled windows at 200x60: %.3f ms per frame\n", fullMs);
  PlainGrid grid(200, 60);
  std::vector<Cells> tiles;
  int tileCells = 0;
  // The tiles are read from the whole window rectangles after tiling; their cell total labels the
  // peer's line.
  for (Window k : kids) {
    tiles.push_back(CellsOf(k, false, grid));
    tileCells += tiles.back().width() * tiles.back().height();
  }
  vq::bench::Stopwatch fullPeer;
  // Each frame writes a different letter, so the work differs from one frame to the next.
  for (int i = 0; i < frames; ++i)
    for (const Cells& c : tiles) Fill(grid, c, U'a' + static_cast<char32_t>(i % 26));
  const std::string fullWhat =
      "the windows' " + std::to_string(tileCells) + " cells filled in a plain cell grid";
  Ratio(fullWhat.c_str(), fullMs, fullPeer.milliseconds() / frames, "ms per frame");

  vq::bench::Stopwatch scroll;
  for (int i = 0; i < frames * 10; ++i) {
    Painter painter(kids[0]);
    // Scrolls by 16 pixels, the row height TextProc draws with; ProcessPending then repaints the
    // exposed strip.
    painter.ScrollPixels(ClientRect(kids[0]), -16);
    ProcessPending();
  }
  const double scrollMs = scroll.milliseconds() / (frames * 10);
  std::printf("platform: scroll one window by a row and repaint the strip: %.4f ms\n", scrollMs);
  const Cells area = CellsOf(kids[0], true, grid);
  vq::bench::Stopwatch scrollPeer;
  for (int i = 0; i < frames * 10; ++i) {
    for (int y = area.top; y + 1 < area.bottom; ++y)
      std::memmove(static_cast<void*>(grid.row(y) + area.left), grid.row(y + 1) + area.left,
                   sizeof(Cell) * static_cast<size_t>(area.width()));
    Fill(grid, {area.left, area.bottom - 1, area.right, area.bottom},
         U'a' + static_cast<char32_t>(i % 26));
  }
  const std::string scrollWhat = "memmove of the " + std::to_string(area.width()) + "x" +
                                 std::to_string(area.height()) +
                                 " client area's rows and the new row filled";
  Ratio(scrollWhat.c_str(), scrollMs, scrollPeer.milliseconds() / (frames * 10), "ms");

  // Cascading makes window 3 overlap the others. The moves alternate 8 pixels one way and then the
  // other, so the window returns to its start every two moves.
  MdiCascade(client);
  ProcessPending();
  vq::bench::Stopwatch move;
  for (int i = 0; i < frames; ++i) {
    const Rect r = WindowRect(kids[3]);
    MoveWin(kids[3],
            {r.left + 8 * ((i % 2) ? -1 : 1), r.top, r.right + 8 * ((i % 2) ? -1 : 1), r.bottom});
    ProcessPending();
  }
  const double moveMs = move.milliseconds() / frames;
  std::printf("platform: move a window over nine others and repaint: %.3f ms per move\n", moveMs);
  // At least: the window's cells moved a column over, and the column it leaves painted.
  const Cells moved = CellsOf(kids[3], false, grid);
  vq::bench::Stopwatch movePeer;
  for (int i = 0; i < frames; ++i) {
    const int step = (i % 2) ? -1 : 1;
    const int from = step > 0 ? moved.left : moved.left + 1;
    // The width is clamped so that from + step + width stays inside the row. For example, with
    // from 190 and a window width of 20 on a 200-wide grid, the width becomes min(20, 9) = 9.
    const int width = std::min(moved.width(), grid.width - 1 - from);
    for (int y = moved.top; y < moved.bottom; ++y)
      std::memmove(static_cast<void*>(grid.row(y) + from + step), grid.row(y) + from,
                   sizeof(Cell) * static_cast<size_t>(width));
    // The vacated column is `from` when stepping right and the last column of the moved range when
    // stepping left.
    const int left = step > 0 ? from : from + width - 1;
    Fill(grid, {left, moved.top, left + 1, moved.bottom}, U'a' + static_cast<char32_t>(i % 26));
  }
  Ratio("memmove of the window's cells and the column it leaves filled", moveMs,
        movePeer.milliseconds() / frames, "ms per move");

  const int messages = 1000000;
  vq::bench::Stopwatch post;
  // All million messages are queued before a single ProcessPending dispatches them, so the figure
  // includes the queue's growth.
  for (int i = 0; i < messages; ++i) Post(kids[0], kMsgUser, i);
  ProcessPending();
  const double postNs = post.seconds() * 1e9 / messages;
  std::printf("platform: post and dispatch a message: %.1f ns\n", postNs);
  std::deque<PeerMessage> queue;
  intptr_t peerSum = 0;
  vq::bench::Stopwatch postPeer;
  // The peer likewise pushes every message before popping any.
  for (int i = 0; i < messages; ++i) queue.push_back({kids[0], kMsgUser, i, 0});
  while (!queue.empty()) {
    const PeerMessage m = queue.front();
    queue.pop_front();
    peerSum += gPeerProc(m.window, m.msg, m.a, m.b);
  }
  Ratio("std::deque push and pop with a call through a pointer", postNs,
        postPeer.seconds() * 1e9 / messages, "ns");
  vq::bench::Stopwatch send;
  intptr_t sum = 0;
  // Send calls TextProc directly and returns a + 1. The sum is printed modulo 7, so its result is
  // used.
  for (int i = 0; i < messages; ++i) sum += Send(kids[0], kMsgUser, i);
  const double sendNs = send.seconds() * 1e9 / messages;
  std::printf("platform: send a message: %.1f ns (%ld)\n", sendNs, static_cast<long>(sum % 7));
  vq::bench::Stopwatch sendPeer;
  for (int i = 0; i < messages; ++i) peerSum += gPeerProc(kids[0], kMsgUser, i, 0);
  Ratio("a call through a function pointer", sendNs, sendPeer.seconds() * 1e9 / messages, "ns");
  if (grid.cells[0].ch == 0 && peerSum == 0) std::printf("\n");  // keeps the peers' work
  Stop();
  return 0;
}
