// Internal state of the window system shared by its source files: the window records, the
// update regions, the screen and the ownership map that clips drawing. Not part of the API.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/cell_grid.h"
#include "platform/window.h"

namespace vq::platform::detail {

// A set of rectangles (not necessarily disjoint) standing for their union.
class Region {
 public:
  void Add(const Rect& r);
  void Subtract(const Rect& r);
  void Clear() { rects_.clear(); }
  bool Empty() const { return rects_.empty(); }
  bool Contains(Point p) const;
  bool Intersects(const Rect& r) const;
  Rect Bounds() const;
  void Offset(int dx, int dy);
  const std::vector<Rect>& rects() const { return rects_; }

 private:
  std::vector<Rect> rects_;
};

struct ScrollBar {
  int min = 0, max = 100, pos = 0;
};

struct Node {
  Window handle = 0;
  std::string class_name;
  WindowProc proc = nullptr;
  uint32_t class_style = 0;
  Window parent = 0;
  std::vector<Window> children;  // z-order, top first
  uint32_t style = 0;
  int id = 0;
  std::string text;
  intptr_t data = 0;
  Rect rect;      // parent client coordinates
  Rect restored;  // the normal rectangle while minimised or maximised
  bool restored_set = false;
  ShowState show = ShowState::kHidden;
  Region update;  // client coordinates
  bool erase = false;
  bool nc_dirty = true;
  bool destroying = false;
  bool in_paint = false;
  bool created = false;
  ScrollBar vscroll, hscroll;
  uint32_t menu = 0;      // a menu bar (top-level windows)
  uint32_t sys_menu = 0;  // its own system menu, when asked for
};

struct Timer {
  Window window;
  int id;
  int interval;
  bool one_shot;
  uint64_t due;
  uint64_t seq;
};

struct Caret {
  Window window = 0;
  int width = 0, height = 0;
  Point pos;
  int hide_count = 1;  // shown when 0
};

struct State {
  Backend* backend = nullptr;
  std::unordered_map<Window, std::unique_ptr<Node>> nodes;
  std::map<std::string, WindowClass> classes;
  std::vector<Window> top;  // top-level windows, z-order, top first
  Window next_handle = 1;
  std::deque<Message> queue;
  bool quit_posted = false;
  int quit_code = 0;
  bool input_closed = false;
  std::vector<Timer> timers;
  uint64_t timer_seq = 0;
  Window focus = 0, active = 0, capture = 0;
  bool app_active = true;
  CellGrid screen;
  std::vector<Window> owner;  // per screen cell: the window that owns it
  bool layout_dirty = true;
  bool screen_dirty = true;
  Caret caret;
  std::string cursor = "arrow";
  Point mouse;
  uint32_t modifiers = 0;
  bool caps_lock = false, num_lock = true;
  std::vector<uint32_t> keys_down;
  int double_click_ms = 500;
  struct LastClick {
    Window window = 0;
    uint32_t msg = 0;
    uint64_t time = 0;
    Point pt;
  } last_click;
  Message current;
  std::map<std::string, int> registered;
  // Window drag (move or size by the mouse).
  struct Drag {
    Window window = 0;
    HitCode hit = kHitNowhere;
    Point start;
    Rect start_rect;
  } drag;
  std::vector<std::string> dropped;  // the names of the last drop, for kMsgDropFiles
  std::string pasted;                // the text of the last paste, for kMsgPaste
  int default_slot = 0;
  ModalMessageHook modal_hook =
      nullptr;  // the next default position for windows created without one
};

State& S();
Node* Find(Window w);

// Geometry helpers.
struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// A window covers the screen cells whose centre lies inside its rectangle (the ownership map counts
// them so). The first cell at or after a pixel edge, across (x) and down (y): a window's or a
// client area's cell (0, 0) is there, also when its rectangle is not a whole number of cells.
inline int FirstCellAtOrAfter(int edge, int cell) {
  const int a = edge + cell / 2 - 1;
  return a >= 0 ? a / cell : -((-a + cell - 1) / cell);
}
inline int FirstColumnAt(int x) {
  return FirstCellAtOrAfter(x, kCellWidthPixels);
}
inline int FirstRowAt(int y) {
  return FirstCellAtOrAfter(y, kCellHeightPixels);
}

Insets NonClientInsets(const Node& n);
Rect ClientRectInParent(const Node& n);  // client area in parent client coordinates
Point ClientOriginOnScreen(const Node& n);
Point WindowOriginOnScreen(const Node& n);
bool NodeShown(const Node& n);  // shown on screen (it and its ancestors not hidden/minimised-top)

// Layout and drawing support.
void MarkLayoutDirty();
void EnsureLayout();
Window OwnerAt(int cx, int cy);
void PaintNonClient(Node& n);
HitCode DefaultHitTest(Node& n, Point screen);
void NonClientButtonDown(Node& n, HitCode hit, Point screen, bool dbl);
void InvalidateNode(Node& n, bool erase);

void StartFrameDrag(Window w, HitCode hit, Point screen);
int ThumbPositionAt(Node& n, bool vertical, Point screen);
bool IsNodeActive(const Node& n);

// Hooks into the other parts.
void ClipboardFromSystem(const std::string& text);    // clipboard.cpp
bool MdiIsActiveChild(Window w);                      // mdi.cpp
void TrackSystemMenu(Window w);                       // menu.cpp
void MenuBarPaint(Node& n, const Rect& screen_row);   // menu.cpp
bool MenuBarClick(Node& n, Point screen);             // menu.cpp
void TrackMenuBarFromKey(Window frame, char32_t ch);  // menu.cpp
void MenuCleanup();                                   // menu.cpp
void ClipboardWindowDestroyed(Window w);              // clipboard.cpp
void ClipboardReset();                                // clipboard.cpp
void MdiChildDestroyed(Node& n);                      // mdi.cpp
void MdiReset();                                      // mdi.cpp
bool MdiChildMaximized(const Node& n);                // mdi.cpp
void DialogReset();                                   // dialog.cpp
void RegisterBuiltinClasses();                        // window_system.cpp calls every part's
void RegisterMdiClasses();                            // mdi.cpp
void RegisterMenuClasses();                           // menu.cpp
void RegisterDialogClasses();                         // dialog.cpp
void ResetPaintState();                               // paint.cpp

// Strings.
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
// Removes the & markers of a label; *hot receives the index of the accelerator character (or -1).
std::u32string StripAmpersand(std::string_view label, int* hot, char32_t* hot_char);

}  // namespace vq::platform::detail
