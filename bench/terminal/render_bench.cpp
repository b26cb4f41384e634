// Terminal renderer benchmark: bytes written and time per frame for a full repaint of an
// editor-like 200 x 60 screen and for a frame in which one cell changed, per colour profile;
// beside each, its physical limit in the same run: the screen compared with the last one sent
// (one pass over the cells) and as many bytes as the frame takes copied out.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/terminal/renderer.h"

using namespace vq::platform;
using namespace vq::platform::terminal;

namespace {

// A menu bar, a framed window with coloured text, a message line.
CellGrid EditorScreen(int w, int h) {
  CellGrid g(w, h);
  Cell text{U' ', 0x000000, 0xFFFFFF, 0};
  g.fill(text);
  for (int x = 0; x < w; ++x)
    g.at(x, 0) = Cell{U" File  Edit  Search  Window  Help"[x % 33], 0x000000, 0xC0C0C0, 0};
  for (int x = 0; x < w; ++x) g.at(x, h - 1) = Cell{U'-', 0x000000, 0xC0C0C0, kCellReverse};
  for (int y = 1; y < h - 1; ++y) {
    g.at(0, y) = Cell{0x2502, 0x000080, 0xFFFFFF, 0};
    g.at(w - 1, y) = Cell{0x2502, 0x000080, 0xFFFFFF, 0};
    for (int x = 1; x < w - 1; ++x) {
      char32_t ch = static_cast<char32_t>("int main(void) { return 0; } // comment "[(x + y) % 41]);
      uint32_t fg = (x % 40) < 4 ? 0x0000FF : (x % 40) > 30 ? 0x008000 : 0x000000;
      g.at(x, y) = Cell{ch, fg, 0xFFFFFF, 0};
    }
  }
  return g;
}

volatile bool gSink;

// Microseconds per frame of the least a renderer must do: find what changed against the last
// screen sent, and put `bytes` bytes in the output.
double LimitUs(const CellGrid& screen, const CellGrid& last, size_t bytes, int rounds) {
  const std::string source(bytes, 'x');
  std::string out;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    gSink = screen == last;
    out.assign(source);
    gSink = out.back() == 'y';
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
         rounds;
}

void Measure(const char* name, RenderOptions options) {
  const int w = 200, h = 60;
  CellGrid screen = EditorScreen(w, h);
  Renderer r(options);
  const int kFull = 300;
  size_t fullBytes = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kFull; ++i) {
    r.invalidate();
    fullBytes = r.render(screen, {true, 10, 10, CursorShape::kBar}).size();
  }
  auto t1 = std::chrono::steady_clock::now();
  const int kOne = 20000;
  size_t oneBytes = 0;
  for (int i = 0; i < kOne; ++i) {
    screen.at(100, 30).ch = (i & 1) ? U'x' : U'y';
    oneBytes = r.render(screen, {true, 101, 30, CursorShape::kBar}).size();
  }
  auto t2 = std::chrono::steady_clock::now();
  double fullUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / kFull;
  double oneUs = std::chrono::duration<double, std::micro>(t2 - t1).count() / kOne;
  CellGrid last = screen;
  const double fullLimit = LimitUs(screen, last, fullBytes, kFull);
  last.at(100, 30).ch = U'z';  // one cell differs: the comparison stops there no sooner
  const double oneLimit = LimitUs(screen, last, oneBytes, kOne);
  std::printf(
      "terminal render %-10s full 200x60 repaint: %6zu bytes %8.1f us/frame; "
      "one-cell change: %3zu bytes %6.1f us/frame\n",
      name, fullBytes, fullUs, oneBytes, oneUs);
  std::printf(
      "  limit (compare the cells, copy the bytes): full %.1f us: ratio %.0f; one cell %.2f us: "
      "ratio %.0f\n",
      fullLimit, fullUs / fullLimit, oneLimit, oneUs / oneLimit);
}

}  // namespace

int main() {
  Measure("truecolor", {ColorProfile::kTrueColor, false, false});
  Measure("256", {ColorProfile::k256, false, false});
  Measure("16", {ColorProfile::k16, false, false});
  Measure("truecolor+sync", {ColorProfile::kTrueColor, true, false});
  return 0;
}
