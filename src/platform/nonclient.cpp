// The parts of a window that the system draws and handles: frames with their caption, system-menu
// box and minimise/maximise boxes, scroll bars, minimised icons, hit testing of these areas, the
// mouse on them (moving and sizing windows, scroll-bar clicks and thumb drags), and the default
// window procedure.
//
// A frame takes one cell on every side; the caption is the frame's top row ("[■]" system-menu box
// at the left, the title in the middle, "[↓][↑]" at the right). A vertical scroll bar is drawn on
// the right frame column, a horizontal one on the bottom frame row; a window without a frame
// gives them a column or row of their own.
#include <algorithm>

#include "platform/internal.h"
#include "platform/menu.h"
#include "platform/paint.h"

namespace vq::platform {
namespace detail {
namespace {

// A window has a frame only when it has the border or dialog-frame style and is not a maximised
// MDI child, which shows no frame and gives that space to its client.
bool HasFrame(const Node& n) {
  return (n.style & (kStyleBorder | kStyleDialogFrame)) != 0 && !MdiChildMaximized(n);
}
// The child style alone is not enough: a window with kStyleChild but no parent is treated as
// top-level here and in DefaultProc.
bool IsChildNode(const Node& n) {
  return (n.style & kStyleChild) != 0 && n.parent != 0;
}
// Minimise/maximise boxes follow from any of the sizeable, minimise-box or maximise-box styles,
// but a dialog frame always suppresses them.
bool HasBoxes(const Node& n) {
  return (n.style & (kStyleSizeable | kStyleMinimizeBox | kStyleMaximizeBox)) != 0 &&
         !(n.style & kStyleDialogFrame);
}

// The number of cells a window covers across and down (see FirstColumnAt), and a screen point as a
// cell relative to its first one. A rectangle that is not a whole number of cells (the MDI client
// above a message line of 23 pixels, windows sized as fractions of it) has its frame on its last
// covered row and column, next to where its client area ends.
struct CellExtent {
  int w = 0, h = 0;
};
// Counts cells as the difference between the first column (row) of the far edge and that of the
// origin, so a window whose edges fall inside cells still gets whole cells; a zero or inverted
// rectangle gives 0.
CellExtent ExtentOf(const Node& n) {
  const Point o = WindowOriginOnScreen(n);
  return {std::max(0, FirstColumnAt(o.x + n.rect.width()) - FirstColumnAt(o.x)),
          std::max(0, FirstRowAt(o.y + n.rect.height()) - FirstRowAt(o.y))};
}
// Rounds toward negative infinity instead of toward zero, so a point left of or above the screen
// origin falls in the cell before 0: with b = 8, -1 gives -1 and -9 gives -2, where plain division
// would give 0 and -1.
int FloorDivide(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// Hit tests and scroll-bar clicks use this to compare a screen point with the window's own cell
// layout.
Point CellIn(const Node& n, Point screen) {
  const Point o = WindowOriginOnScreen(n);
  return {FloorDivide(screen.x, kCellWidthPixels) - FirstColumnAt(o.x),
          FloorDivide(screen.y, kCellHeightPixels) - FirstRowAt(o.y)};
}

struct BarGeometry {
  bool present = false;
  int fixed = 0;  // the column (vertical) or row (horizontal), window cells
  int first = 0;  // first cell along the bar (the first arrow)
  int last = 0;   // last cell along the bar (the second arrow)
};

// No bar for a minimised child, whose one-row icon has no room for one. The bar sits on the last
// covered column, which is the right frame column when there is a frame.
BarGeometry VBar(const Node& n) {
  BarGeometry g;
  if (!(n.style & kStyleVScroll) || (n.show == ShowState::kMinimized && IsChildNode(n))) return g;
  const CellExtent e = ExtentOf(n);
  const int w = e.w, h = e.h;
  const Insets in = NonClientInsets(n);
  g.present = true;
  g.fixed = w - 1;
  // The up arrow starts on the first row below the top inset, so it sits under the caption and
  // menu rows; a top inset of two cell heights puts it on row 2.
  g.first = in.top / kCellHeightPixels;
  // With a frame the down arrow stops just above the bottom frame row; without one it stops above
  // the bottom inset.
  g.last = HasFrame(n) ? h - 2 : h - 1 - in.bottom / kCellHeightPixels;
  return g;
}

// Mirrors VBar across the other axis: the bar lies on the last covered row and runs from below the
// left inset to before the right frame column or right inset.
BarGeometry HBar(const Node& n) {
  BarGeometry g;
  if (!(n.style & kStyleHScroll) || (n.show == ShowState::kMinimized && IsChildNode(n))) return g;
  const CellExtent e = ExtentOf(n);
  const int w = e.w, h = e.h;
  const Insets in = NonClientInsets(n);
  g.present = true;
  g.fixed = h - 1;
  g.first = in.left / kCellWidthPixels;
  g.last = HasFrame(n) ? w - 2 : w - 1 - in.right / kCellWidthPixels;
  return g;
}

// The thumb's cell along the track, or -1 when the track is too short. The position is rounded to
// the nearest cell, so that a thumb dropped on a cell (ThumbPositionAt) is drawn on that cell.
int ThumbCell(const ScrollBar& b, const BarGeometry& g) {
  // The track is the cells strictly between the two arrows, so first 1 and last 10 give 8 track
  // cells, 2 to 9.
  const int track = g.last - g.first - 1;
  if (track <= 0) return -1;
  // A range of at least 1 avoids dividing by zero when min equals max; the thumb then stays on the
  // first track cell.
  const int range = std::max(1, b.max - b.min);
  // Scales pos into 0..track-1 with half-range rounding: min 0, max 100, pos 50 and track 8 give
  // (350 + 49) / 100 = 3, so the thumb is drawn on first + 4.
  return g.first + 1 + ((b.pos - b.min) * (track - 1) + (range - 1) / 2) / range;
}

// Fills every cell from the first to the last arrow. When ThumbCell returns -1 there are no cells
// between the arrows, so no thumb is ever drawn.
void PaintBar(Painter& p, const Node& n, const BarGeometry& g, const ScrollBar& b, bool vertical) {
  if (!g.present) return;
  const uint32_t fg = GetSysColour(kColourScrollBar), bg = GetSysColour(kColourScrollBarBg);
  const int thumb = ThumbCell(b, g);
  (void)n;
  for (int i = g.first; i <= g.last; ++i) {
    char32_t ch = U'░';
    if (i == g.first)
      ch = vertical ? U'▲' : U'◄';
    else if (i == g.last)
      ch = vertical ? U'▼' : U'►';
    else if (i == thumb)
      ch = U'█';
    const int x = vertical ? g.fixed : i, y = vertical ? i : g.fixed;
    // Cell indices are turned back into pixel positions because the painter places cells by pixel
    // coordinates.
    p.PutCell(x * kCellWidthPixels, y * kCellHeightPixels, Cell{ch, fg, bg, 0});
  }
}

// Truncates to width cells and ends with an ellipsis, so "Document" at width 5 becomes "Docu…". A
// width of 1 keeps only the first character, with no ellipsis.
std::u32string Fit(const std::u32string& s, int width) {
  if (width <= 0) return {};
  if (static_cast<int>(s.size()) <= width) return s;
  if (width <= 1) return s.substr(0, static_cast<size_t>(width));
  return s.substr(0, static_cast<size_t>(width - 1)) + U"…";
}

}  // namespace

// An MDI child is active when it is its client's active child and the application is active. Other
// child windows are never drawn as active. A top-level window needs to be the active window as
// well.
bool IsNodeActive(const Node& n) {
  if (n.style & kStyleMdiChild) return MdiIsActiveChild(n.handle) && S().app_active;
  if (IsChildNode(n)) return false;
  return S().active == n.handle && S().app_active;
}

// Draws in layers: frame, then caption over the top row, then the menu bar, then the scroll bars
// over the right column and bottom row. The later layers overwrite frame cells they share.
void PaintNonClient(Node& n) {
  if (n.rect.empty()) return;
  Painter p(n.handle, true);
  const bool active = IsNodeActive(n);
  const uint32_t fg = GetSysColour(active ? kColourActiveFrame : kColourInactiveFrame);
  const uint32_t bg = GetSysColour(active ? kColourActiveFrameBg : kColourInactiveFrameBg);
  const CellExtent e = ExtentOf(n);
  const int w = e.w, h = e.h;
  // 0xFFFFFFFF as a colour means "use the frame colour" for that side of the cell.
  auto put = [&](int x, int y, char32_t ch, uint32_t f = 0xFFFFFFFF, uint32_t b = 0xFFFFFFFF) {
    p.PutCell(x * kCellWidthPixels, y * kCellHeightPixels,
              Cell{ch, f == 0xFFFFFFFF ? fg : f, b == 0xFFFFFFFF ? bg : b, 0});
  };
  const std::u32string title = Utf8ToU32(n.text);
  // A minimised child is a one-row icon: the system box at the left, the title from column 4
  // fitted into w - 8 cells, and a restore box in the last three cells. This matches the hit zones
  // in DefaultHitTest.
  if (n.show == ShowState::kMinimized && IsChildNode(n)) {
    for (int x = 0; x < w; ++x) put(x, 0, U' ');
    p.DrawText32(0, 0, U"[■]", fg, bg);
    p.DrawText32(4 * kCellWidthPixels, 0, Fit(title, w - 8), fg, bg);
    p.DrawText32((w - 3) * kCellWidthPixels, 0, U"[↑]", fg, bg);
    return;
  }
  const Insets in = NonClientInsets(n);
  if (HasFrame(n)) {
    // Double lines mark an active window or any dialog frame; inactive plain frames use single
    // lines.
    const bool dbl = active || (n.style & kStyleDialogFrame);
    const char32_t hz = dbl ? U'═' : U'─', vt = dbl ? U'║' : U'│';
    put(0, 0, dbl ? U'╔' : U'┌');
    put(w - 1, 0, dbl ? U'╗' : U'┐');
    put(0, h - 1, dbl ? U'╚' : U'└');
    put(w - 1, h - 1, dbl ? U'╝' : U'┘');
    for (int x = 1; x < w - 1; ++x) {
      put(x, 0, hz);
      put(x, h - 1, hz);
    }
    for (int y = 1; y < h - 1; ++y) {
      put(0, y, vt);
      put(w - 1, y, vt);
    }
  } else if ((n.style & kStyleCaption) && !MdiChildMaximized(n)) {
    // A maximised child's caption is not shown: its first row is the client's.
    for (int x = 0; x < w; ++x) put(x, 0, U' ');
  }
  if ((n.style & kStyleCaption) && !MdiChildMaximized(n)) {
    // The system box follows the left frame corner. The two boxes take the six cells before the
    // right frame column.
    int left = HasFrame(n) ? 1 : 0, right = HasFrame(n) ? w - 1 : w;
    p.DrawText32(left * kCellWidthPixels, 0, U"[■]", fg, bg);
    left += 3;
    if (HasBoxes(n)) {
      right -= 6;
      p.DrawText32(right * kCellWidthPixels, 0, U"[↓]", fg, bg);
      p.DrawText32((right + 3) * kCellWidthPixels, 0,
                   n.show == ShowState::kMaximized ? U"[↕]" : U"[↑]", fg, bg);
    }
    // The title is padded with a space on each side, fitted into the gap minus two cells, and
    // centred. With w = 40, a frame and boxes, left is 4 and right is 33; " Notes " (7 cells)
    // lands at 4 + (29 - 7) / 2 = 15.
    std::u32string t = Fit(U" " + title + U" ", right - left - 2);
    // An empty title draws nothing, even though the padding alone would fit.
    if (!title.empty() && !t.empty()) {
      const int x = left + std::max(0, (right - left - static_cast<int>(t.size())) / 2);
      p.DrawText32(x * kCellWidthPixels, 0, t, fg, bg);
    }
  }
  if (!IsChildNode(n) && n.menu) {
    // The menu bar takes the last row of the top inset, directly above the client area.
    const int row = in.top / kCellHeightPixels - 1;
    Point o = WindowOriginOnScreen(n);
    // MenuBarPaint takes a screen rectangle. Framed windows narrow it by 8 pixels on each side.
    MenuBarPaint(
        n, {o.x + (HasFrame(n) ? 8 : 0), o.y + row * kCellHeightPixels,
            o.x + n.rect.width() - (HasFrame(n) ? 8 : 0), o.y + (row + 1) * kCellHeightPixels});
  }
  // The bars are painted after the frame so they replace the right frame column and bottom frame
  // row where they lie.
  PaintBar(p, n, VBar(n), n.vscroll, true);
  PaintBar(p, n, HBar(n), n.hscroll, false);
  // Without a frame, the corner cell where the two bars meet is blanked in scroll-bar colours.
  if (VBar(n).present && HBar(n).present && !HasFrame(n))
    put(w - 1, h - 1, U' ', GetSysColour(kColourScrollBar), GetSysColour(kColourScrollBarBg));
}

// The checks run in order of priority: outside the rectangle, minimised icon, client area, scroll
// bars, caption row, menu row, frame edges. An earlier match wins where areas share a cell.
HitCode DefaultHitTest(Node& n, Point screen) {
  const Point o = WindowOriginOnScreen(n);
  const int px = screen.x - o.x, py = screen.y - o.y;
  // Tests in pixels before converting to cells, so a point in a partly covered edge cell outside
  // the rectangle is kHitNowhere.
  if (px < 0 || py < 0 || px >= n.rect.width() || py >= n.rect.height()) return kHitNowhere;
  const Point cell = CellIn(n, screen);
  const int cx = cell.x, cy = cell.y;
  const CellExtent e = ExtentOf(n);
  const int w = e.w, h = e.h;
  if (n.show == ShowState::kMinimized && IsChildNode(n)) {
    if (cx < 3) return kHitSysMenu;
    if (cx >= w - 3) return kHitMaxButton;
    return kHitCaption;
  }
  const Rect c = ClientRectInParent(n);
  // Converted into the parent's coordinates because ClientRectInParent is expressed there.
  const Point pp{n.rect.left + px, n.rect.top + py};
  if (c.contains(pp)) return kHitClient;
  const BarGeometry vb = VBar(n), hb = HBar(n);
  // Scroll bars are tested before the frame, so clicks on the frame cells they cover go to the
  // bar.
  if (vb.present && cx == vb.fixed && cy >= vb.first && cy <= vb.last) return kHitVScroll;
  if (hb.present && cy == hb.fixed && cx >= hb.first && cx <= hb.last) return kHitHScroll;
  const bool frame = HasFrame(n);
  const bool caption = (n.style & kStyleCaption) && !MdiChildMaximized(n);
  if (cy == 0 && caption) {
    const int left = frame ? 1 : 0, right = frame ? w - 1 : w;
    if (cx >= left && cx < left + 3) return kHitSysMenu;
    if (HasBoxes(n)) {
      if (cx >= right - 6 && cx < right - 3) return kHitMinButton;
      if (cx >= right - 3 && cx < right) return kHitMaxButton;
    }
    // On a sizeable framed window in its normal state, the caption row's corner cells size
    // diagonally instead of moving the window.
    if (frame && (n.style & kStyleSizeable) && n.show == ShowState::kNormal) {
      if (cx == 0) return kHitTopLeft;
      if (cx == w - 1) return kHitTopRight;
    }
    return kHitCaption;
  }
  if (!IsChildNode(n) && n.menu) {
    const int row = NonClientInsets(n).top / kCellHeightPixels - 1;
    if (cy == row) return kHitMenu;
  }
  if (frame) {
    // Frames that cannot be sized now (no sizeable style, or minimised or maximised) only report
    // kHitBorder.
    if (!(n.style & kStyleSizeable) || n.show != ShowState::kNormal) return kHitBorder;
    const bool l = cx == 0, r = cx == w - 1, t = cy == 0, b = cy == h - 1;
    if (t && l) return kHitTopLeft;
    if (t && r) return kHitTopRight;
    if (b && l) return kHitBottomLeft;
    if (b && r) return kHitBottomRight;
    if (l) return kHitLeft;
    if (r) return kHitRight;
    if (t) return kHitTop;
    if (b) return kHitBottom;
  }
  return kHitBorder;
}

// Inverts ThumbCell for thumb drags. min 0, max 100 and a drop on track cell 3 of 8 give 3 * 100 /
// 7 = 42, which ThumbCell draws back on cell 3.
int ThumbPositionAt(Node& n, bool vertical, Point screen) {
  const BarGeometry g = vertical ? VBar(n) : HBar(n);
  const ScrollBar& b = vertical ? n.vscroll : n.hscroll;
  const int along = vertical ? CellIn(n, screen).y : CellIn(n, screen).x;
  const int track = g.last - g.first - 1;
  // A track of one cell or none cannot express a position, so the current one is kept.
  if (track <= 1) return b.pos;
  // Points on or beyond the arrows clamp to the ends of the track.
  const int t = std::clamp(along - g.first - 1, 0, track - 1);
  return b.min + t * (b.max - b.min) / (track - 1);
}

void NonClientButtonDown(Node& n, HitCode hit, Point screen, bool dbl) {
  const Window w = n.handle;
  switch (hit) {
    case kHitSysMenu:
      // A double click on the system box closes the window; a single click opens the system menu.
      if (dbl)
        Send(w, kMsgSysCommand, kSysClose, 0);
      else
        Send(w, kMsgSysCommand, kSysMouseMenu, 0);
      return;
    case kHitMinButton:
      // The minimise box restores a window that is already minimised.
      if (n.show == ShowState::kMinimized)
        Send(w, kMsgSysCommand, kSysRestore, 0);
      else
        Send(w, kMsgSysCommand, kSysMinimize, 0);
      return;
    case kHitMaxButton:
      // The maximise box only maximises from the normal state. From maximised or minimised it
      // restores.
      if (n.show == ShowState::kNormal)
        Send(w, kMsgSysCommand, kSysMaximize, 0);
      else
        Send(w, kMsgSysCommand, kSysRestore, 0);
      return;
    case kHitCaption:
      // Double-clicking the caption restores a minimised or maximised window and maximises a
      // normal one that has boxes. A single click drags any window that is not maximised.
      if (dbl) {
        if (n.show == ShowState::kMinimized || n.show == ShowState::kMaximized)
          Send(w, kMsgSysCommand, kSysRestore, 0);
        else if (HasBoxes(n))
          Send(w, kMsgSysCommand, kSysMaximize, 0);
      } else if (n.show == ShowState::kNormal || n.show == ShowState::kMinimized) {
        StartFrameDrag(w, kHitCaption, screen);
      }
      return;
    case kHitMenu:
      MenuBarClick(n, screen);
      return;
    case kHitVScroll:
    case kHitHScroll: {
      const bool vertical = hit == kHitVScroll;
      const BarGeometry g = vertical ? VBar(n) : HBar(n);
      const int along = vertical ? CellIn(n, screen).y : CellIn(n, screen).x;
      const int thumb = ThumbCell(vertical ? n.vscroll : n.hscroll, g);
      const uint32_t msg = vertical ? kMsgVScroll : kMsgHScroll;
      // Arrow cells scroll by a line, the thumb starts a drag, and the track on either side of the
      // thumb scrolls by a page.
      intptr_t code;
      if (along == g.first)
        code = kScrollLineUp;
      else if (along == g.last)
        code = kScrollLineDown;
      else if (along == thumb) {
        StartFrameDrag(w, hit, screen);
        return;
      } else if (along < thumb)
        code = kScrollPageUp;
      else
        code = kScrollPageDown;
      Send(w, msg, code, 0);
      // kScrollEnd is sent only if the window still exists, since the first message's handler may
      // have destroyed it.
      if (IsWin(w)) Send(w, msg, kScrollEnd, 0);
      return;
    }
    case kHitLeft:
    case kHitRight:
    case kHitTop:
    case kHitBottom:
    case kHitTopLeft:
    case kHitTopRight:
    case kHitBottomLeft:
    case kHitBottomRight:
      // Every edge and corner code starts a frame drag; StartFrameDrag gets the hit code to tell
      // them apart.
      StartFrameDrag(w, hit, screen);
      return;
    default:
      return;
  }
}

// ---- Text helpers
// --------------------------------------------------------------------------------

std::u32string Utf8ToU32(std::string_view s) {
  // Decodes UTF-8 loosely: an unknown lead byte, a sequence cut short by the end of the string, or
  // a bad continuation byte yields the lead byte itself and moves on one byte.
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte's high bits: 110xxxxx gives 2, 1110xxxx gives
    // 3, 11110xxx gives 4. Anything else that is not ASCII gives 0 (invalid).
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc >> 6) != 2) ok = false;
      // Each continuation adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(c);  // a byte that is not UTF-8 stands for itself (Latin-1)
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

// Encodes by code-point range into 1 to 4 bytes; for example, U+2550 becomes E2 95 90.
std::string U32ToUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Removes & markers. "&&" gives one literal &, and a trailing & is kept. The first marked
// character's index in the output and its character go to hot and hot_char, so "Save &As" gives
// "Save As", 5 and 'A'.
std::u32string StripAmpersand(std::string_view label, int* hot, char32_t* hot_char) {
  std::u32string in = Utf8ToU32(label), out;
  if (hot) *hot = -1;
  if (hot_char) *hot_char = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'&' && i + 1 < in.size()) {
      ++i;
      if (in[i] != U'&') {
        if (hot && *hot < 0) *hot = static_cast<int>(out.size());
        if (hot_char && !*hot_char) *hot_char = in[i];
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

}  // namespace detail

using namespace detail;

namespace {

// Moving or sizing a window from the keyboard (the system menu's Move and Size): the arrows move
// the window (or its right and bottom edges) a cell at a time, Enter or a click keeps the result,
// Esc puts the window back where it was.
struct KeyboardDrag {
  // The window being moved or sized.
  Window window = 0;
  bool size = false;
  // The rectangle Esc restores.
  Rect original;
  // RunModalLoop runs until this becomes true.
  bool done = false;
};

// Returns true for the key, character and button messages it takes over and false for all others.
bool KeyboardDragFilter(Message& m, void* context) {
  auto& d = *static_cast<KeyboardDrag*>(context);
  switch (m.msg) {
    case kMsgKeyDown:
    case kMsgSysKeyDown: {
      Rect r = WindowRect(d.window);
      const int dx = m.a == kVkLeft ? -kCellWidthPixels : m.a == kVkRight ? kCellWidthPixels : 0;
      const int dy = m.a == kVkUp ? -kCellHeightPixels : m.a == kVkDown ? kCellHeightPixels : 0;
      if (m.a == kVkEnter) {
        d.done = true;
      } else if (m.a == kVkEscape) {
        MoveWin(d.window, d.original);
        d.done = true;
      } else if (dx || dy) {
        if (d.size) {
          // Sizing moves only the right and bottom edges and keeps the window at least 3 cells
          // wide and 2 tall.
          r.right = std::max(r.left + 3 * kCellWidthPixels, r.right + dx);
          r.bottom = std::max(r.top + 2 * kCellHeightPixels, r.bottom + dy);
        } else {
          r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        }
        MoveWin(d.window, r);
      }
      return true;
    }
    case kMsgKeyUp:
    case kMsgSysKeyUp:
    case kMsgChar:
    case kMsgSysChar:
      return true;
    // Any click ends the drag, keeps the current rectangle, and is consumed.
    case kMsgLeftDown:
    case kMsgRightDown:
    case kMsgNcLeftDown:
      d.done = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Only windows in their normal state can be moved, and only sizeable ones sized. The call blocks
// in the modal loop until Enter, Esc or a click.
void KeyboardMoveSize(Window w, bool size) {
  if (!IsWin(w) || GetShowState(w) != ShowState::kNormal) return;
  if (size && !(GetStyle(w) & kStyleSizeable)) return;
  KeyboardDrag d;
  d.window = w;
  d.size = size;
  d.original = WindowRect(w);
  RunModalLoop(&d.done, KeyboardDragFilter, &d);
}

intptr_t DefaultProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Node* n = Find(w);
  if (!n) return 0;
  const bool child = (n->style & kStyleChild) && n->parent;
  switch (msg) {
    case kMsgPaint: {
      PaintInfo info;
      // Pairing BeginPaint with EndPaint and drawing nothing is the whole default paint.
      Painter* p = BeginPaint(w, &info);
      EndPaint(w, p);
      return 0;
    }
    case kMsgEraseBackground: {
      const WindowClass* cls = FindClass(n->class_name);
      if (!cls || !cls->erase_background) return 0;
      // The painter comes in a; the result is 1 only when the class erases its background.
      Painter* p = reinterpret_cast<Painter*>(a);
      if (p) p->FillRect(ClientRect(w), cls->background);
      return 1;
    }
    case kMsgClose:
      DestroyWin(w);
      return 0;
    case kMsgPaste:
      // A window that does not take pastes whole gets the text as typed characters.
      if (b) {
        // b points to the pasted std::string. Sending stops early if a handler destroys the window
        // partway through.
        const std::u32string text = detail::Utf8ToU32(*reinterpret_cast<const std::string*>(b));
        for (char32_t ch : text) {
          if (!IsWin(w)) break;
          Send(w, kMsgChar, static_cast<intptr_t>(ch), PackKeyData(1, false, ch));
        }
      }
      return 0;
    case kMsgSetText:
      // A null pointer clears the text. nc_dirty makes the caption be redrawn with the new title.
      n->text = b ? reinterpret_cast<const char*>(b) : "";
      n->nc_dirty = true;
      return 1;
    case kMsgHitTest:
      return DefaultHitTest(*n, UnpackPoint(b));
    case kMsgNcLeftDown:
    case kMsgNcLeftDouble:
      NonClientButtonDown(*n, static_cast<HitCode>(a), UnpackPoint(b), msg == kMsgNcLeftDouble);
      return 0;
    case kMsgMouseActivate:
      if (child) {
        // A child first asks its parent, and any non-zero answer from the parent is used as is.
        const intptr_t r = Send(n->parent, kMsgMouseActivate, a, b);
        if (r) return r;
      }
      return kMaActivate;
    case kMsgActivate:
      if (a != kInactive && !child) {
        const Window focus = GetFocus();
        // A top-level window takes the focus on activation unless a window inside it already has
        // it.
        if (!focus || !IsChildOf(w, focus)) SetFocus(w);
      }
      return 0;
    case kMsgSetCursor: {
      // Over the client area the class cursor is used, or the arrow when the class is unknown.
      // Children leave other areas to their parent.
      if (a == kHitClient) {
        const WindowClass* cls = FindClass(n->class_name);
        SetCursorShape(cls ? cls->cursor : "arrow");
        return 1;
      }
      if (child) return Send(n->parent, kMsgSetCursor, a, b);
      SetCursorShape("arrow");
      return 1;
    }
    case kMsgMouseWheel:
      if (child) return Send(n->parent, msg, a, b);
      return 0;
    case kMsgSysKeyDown: {
      const Window top = GetTopLevel(w);
      const uint32_t mods = CurrentMessage().modifiers;
      // Alt+F4 without Ctrl closes the top-level window; F10 with no modifiers opens its menu bar
      // from the keyboard.
      if (a == kVkF4 && (mods & KEY_ALT_CODE) && !(mods & KEY_CTRL_CODE)) {
        Send(top, kMsgSysCommand, kSysClose, 0);
        return 0;
      }
      if (a == kVkF10 && !(mods & kKeyModifierMask)) {
        Send(top, kMsgSysCommand, kSysKeyMenu, 0);
        return 0;
      }
      return 0;
    }
    case kMsgSysChar: {
      // Alt with a character opens the menu bar at that accelerator (Alt+minus belongs to MDI
      // children, which open their system menu on the key itself).
      const uint32_t mods = CurrentMessage().modifiers;
      // Ignores Alt+character without Alt, with Ctrl, for control characters, and for minus.
      if (!(mods & KEY_ALT_CODE) || (mods & KEY_CTRL_CODE) || a < U' ' || a == U'-') return 0;
      if (a == U' ') {  // Alt+Space: the system menu of the top-level window
        Send(GetTopLevel(w), kMsgSysCommand, kSysMouseMenu, 0);
        return 0;
      }
      char32_t ch = static_cast<char32_t>(a);
      // ASCII capitals are lowered so the bar's accelerator match gets a lowercase letter in b.
      if (ch >= U'A' && ch <= U'Z') ch += 32;
      Send(GetTopLevel(w), kMsgSysCommand, kSysKeyMenu, ch);
      return 0;
    }
    case kMsgSysCommand:
      switch (a) {
        case kSysClose:
          Send(w, kMsgClose, 0, 0);
          return 0;
        case kSysMinimize:
          ShowWin(w, kShowMinimized);
          return 0;
        case kSysMaximize:
          ShowWin(w, kShowMaximized);
          return 0;
        case kSysRestore:
          ShowWin(w, kShowRestore);
          return 0;
        case kSysKeyMenu:
          // A top-level window with a menu bar tracks it; a child passes the request to its
          // top-level window.
          if (!child && n->menu) {
            TrackMenuBarFromKey(w, static_cast<char32_t>(b));
            return 0;
          }
          if (child) Send(GetTopLevel(w), kMsgSysCommand, a, b);
          return 0;
        case kSysMouseMenu:
          TrackSystemMenu(w);
          return 0;
        case kSysMove:
        case kSysSize:
          KeyboardMoveSize(w, a == kSysSize);
          return 0;
        default:
          return 0;
      }
    case kMsgQueryEndSession:
      // Answers 1 to kMsgQueryEndSession by default.
      return 1;
    default:
      return 0;
  }
}

}  // namespace vq::platform

namespace vq::platform::detail {

// Registers the MDI, menu and dialog window classes.
void RegisterBuiltinClasses() {
  RegisterMdiClasses();
  RegisterMenuClasses();
  RegisterDialogClasses();
}

}  // namespace vq::platform::detail
