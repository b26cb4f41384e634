// The core of the window system: the window tree, classes, show states and geometry, focus,
// activation and capture, the message queue with its input conversion, timers, invalidation and
// the ownership map that decides which window may draw on each screen cell.
//
// Invariants:
//  1. Every handle in a children list (or in the top-level list) has a record; handles are never
//     reused, so a stale handle finds no record.
//  2. After EnsureLayout, owner[cell] is the topmost shown window whose rectangle covers the cell
//     (children are clipped to their parent's client area); drawing only touches owned cells.
//  3. A cell whose owner changes is invalidated in its new owner, so uncovered areas repaint.
//  4. GetNext hands out, in this order: posted messages, the quit message, input, paint
//     messages, due timers.
#include <algorithm>
#include <cassert>

#include "platform/internal.h"
#include "platform/paint.h"

namespace vq::platform {

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.empty()) return {};
  return r;
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

namespace detail {

// ---- Region -----------------------------------------------------------------------------------

void Region::Add(const Rect& added) {
  if (added.empty()) return;
  Rect r = added;
  // When a stored rectangle already covers the new one, the region does not change. Otherwise
  // every stored rectangle that the new one covers is dropped, since it would only be redundant.
  for (const Rect& have : rects_)
    if (Intersect(have, r) == r) return;
  std::erase_if(rects_, [&](const Rect& have) { return Intersect(have, r) == have; });
  // Join a rectangle that continues this one in a row or a column, so that cell-by-cell
  // additions stay a few rectangles.
  for (bool joined = true; joined;) {
    joined = false;
    for (auto it = rects_.begin(); it != rects_.end(); ++it) {
      const Rect& h = *it;
      const bool same_columns = h.left == r.left && h.right == r.right;
      const bool same_rows = h.top == r.top && h.bottom == r.bottom;
      if ((same_columns && (h.bottom == r.top || r.bottom == h.top)) ||
          (same_rows && (h.right == r.left || r.right == h.left))) {
        r = Union(h, r);
        rects_.erase(it);
        // After each join the scan starts again, because the grown rectangle may now continue
        // another stored one. E.g. adding {8,0,16,16} next to {0,0,8,16} gives {0,0,16,16}, which
        // can then join {0,16,16,32} below it into {0,0,16,32}.
        joined = true;
        break;
      }
    }
  }
  rects_.push_back(r);
  // Past 64 rectangles the region collapses to its bounding box. It still covers everything added,
  // possibly more, so the cost is extra repainting and never a missed area.
  if (rects_.size() > 64) {
    Rect b = Bounds();
    rects_.assign(1, b);
  }
}

// Each rectangle is split around its overlap with cut into at most four pieces: full-width bands
// above and below, and left and right pieces within the overlap's rows. E.g. {0,0,80,64} minus
// {16,16,32,32} leaves {0,0,80,16}, {0,32,80,64}, {0,16,16,32} and {32,16,80,32}. The pieces are
// not joined again.
void Region::Subtract(const Rect& cut) {
  std::vector<Rect> out;
  for (const Rect& r : rects_) {
    Rect i = Intersect(r, cut);
    if (i.empty()) {
      out.push_back(r);
      continue;
    }
    if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
  }
  rects_.swap(out);
}

bool Region::Contains(Point p) const {
  for (const Rect& r : rects_)
    if (r.contains(p)) return true;
  return false;
}

bool Region::Intersects(const Rect& x) const {
  for (const Rect& r : rects_)
    if (!Intersect(r, x).empty()) return true;
  return false;
}

// Bounds of an empty region is the all-zero rectangle, because Union skips the empty starting
// value.
Rect Region::Bounds() const {
  Rect b;
  for (const Rect& r : rects_) b = Union(b, r);
  return b;
}

void Region::Offset(int dx, int dy) {
  for (Rect& r : rects_) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// ---- State ------------------------------------------------------------------------------------

State& S() {
  // The whole window-system state lives in this one function-local static, created on first use.
  // Stop() resets it by destroying and reconstructing it in place, so references to it stay valid.
  static State state;
  return state;
}

Node* Find(Window w) {
  // Handle 0 means no window and never has a record. A handle missing from the map, such as one
  // already destroyed, also yields nullptr, which is how the public functions treat stale handles
  // as invalid.
  if (w == 0) return nullptr;
  auto it = S().nodes.find(w);
  return it == S().nodes.end() ? nullptr : it->second.get();
}

namespace {

// Division rounding toward negative infinity, for b > 0. FloorDiv(-1, 8) is -1 where -1 / 8 is 0,
// so pixels left of or above the screen map to negative cells instead of cell 0.
int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Cells whose centre lies inside a pixel rectangle: [x0, x1) x [y0, y1).
struct CellSpan {
  int x0, y0, x1, y1;
};
// A cell is taken when its centre lies in the rectangle, so columns run from ceil((left-4)/8) up
// to ceil((right-4)/8), and rows likewise with 8 and 16. E.g. pixels 5 to 16 give FloorDiv(8,8)=1
// to FloorDiv(19,8)=2, only cell 1, because cell 0's centre at x=4 lies left of 5.
CellSpan Cells(const Rect& r) {
  return {FloorDiv(r.left - 4 + 7, 8), FloorDiv(r.top - 8 + 15, 16), FloorDiv(r.right - 4 + 7, 8),
          FloorDiv(r.bottom - 8 + 15, 16)};
}

// A window counts as a child only with both the child style and a parent. A top-level window may
// carry a parent handle and is still placed, clipped and activated as a top-level window.
bool IsChildNode(const Node& n) {
  return (n.style & kStyleChild) != 0 && n.parent != 0;
}

}  // namespace

// Walks up to the first top-level ancestor. Any hidden window on the way hides it, and a minimised
// top-level window hides everything in it, but a minimised child still counts as shown. A chain
// that breaks on a missing parent counts as not shown.
bool NodeShown(const Node& n) {
  const Node* p = &n;
  while (p) {
    if (p->show == ShowState::kHidden) return false;
    if (p->show == ShowState::kMinimized && !IsChildNode(*p)) return false;
    if (!IsChildNode(*p)) return true;
    p = Find(p->parent);
  }
  return false;
}

// For a minimised child the top inset is the whole height, so the client area is empty and all of
// the window is non-client.
Insets NonClientInsets(const Node& n) {
  Insets in;
  const bool child = IsChildNode(n);
  if (n.show == ShowState::kMinimized && child) {
    in.top = n.rect.height();
    return in;
  }
  // When MdiChildMaximized holds, only the scroll-bar insets are kept, so the client area fills
  // the rest of the rectangle.
  if (MdiChildMaximized(n)) {
    if (n.style & kStyleVScroll) in.right = kCellWidthPixels;
    if (n.style & kStyleHScroll) in.bottom = kCellHeightPixels;
    return in;
  }
  // A frame is one cell on every side: 8 pixels left and right, 16 top and bottom. With a frame,
  // scroll bars add no inset of their own; without one each bar takes a cell column or row. A menu
  // on a non-child window adds one more row on top, so a bordered top-level window with a menu has
  // insets 8, 32, 8, 16.
  const bool frame = (n.style & (kStyleBorder | kStyleDialogFrame)) != 0;
  if (frame) {
    in.left = in.right = kCellWidthPixels;
    in.top = in.bottom = kCellHeightPixels;
  } else if (n.style & kStyleCaption) {
    in.top = kCellHeightPixels;
  }
  if (!child && n.menu) in.top += kCellHeightPixels;
  if ((n.style & kStyleVScroll) && !frame) in.right += kCellWidthPixels;
  if ((n.style & kStyleHScroll) && !frame) in.bottom += kCellHeightPixels;
  return in;
}

// The client rectangle is the window rectangle less the insets, in the parent's client
// coordinates. When the insets exceed the window's size, the width or height is clamped to zero
// instead of going negative.
Rect ClientRectInParent(const Node& n) {
  Insets in = NonClientInsets(n);
  Rect r{n.rect.left + in.left, n.rect.top + in.top, n.rect.right - in.right,
         n.rect.bottom - in.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Adds the client origins of every child ancestor up to the first top-level window, whose
// rectangle is already in screen coordinates.
Point ClientOriginOnScreen(const Node& n) {
  Rect c = ClientRectInParent(n);
  Point p{c.left, c.top};
  if (IsChildNode(n))
    if (Node* parent = Find(n.parent)) {
      Point o = ClientOriginOnScreen(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  return p;
}

// Like ClientOriginOnScreen, but it starts from the corner of the window rectangle, so the result
// includes this window's own frame.
Point WindowOriginOnScreen(const Node& n) {
  Point p{n.rect.left, n.rect.top};
  if (IsChildNode(n))
    if (Node* parent = Find(n.parent)) {
      Point o = ClientOriginOnScreen(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  return p;
}

// This only sets a flag. The owner map is rebuilt by the next EnsureLayout, so several changes in
// a row cost one rebuild.
void MarkLayoutDirty() {
  S().layout_dirty = true;
}

// Replaces any existing update region with the whole client area, in client coordinates, and marks
// the frame dirty. The erase request is only ever turned on here, never off.
void InvalidateNode(Node& n, bool erase) {
  Rect c = ClientRectInParent(n);
  n.update.Clear();
  n.update.Add({0, 0, c.width(), c.height()});
  n.erase = n.erase || erase;
  n.nc_dirty = true;
}

namespace {

// Writes the window's handle into every cell of its rectangle within clip. It then recurses into
// the children, clipped to both its client area and its own span. Children are visited from the
// back of the list, so the first child in z-order is written last and wins overlapping cells;
// EnsureLayout uses the same order for top-level windows.
void FillOwners(std::vector<Window>& owner, int w, int h, const Node& n, CellSpan clip) {
  if (n.show == ShowState::kHidden) return;
  if (n.show == ShowState::kMinimized && !IsChildNode(n)) return;
  Point o = WindowOriginOnScreen(n);
  CellSpan s = Cells({o.x, o.y, o.x + n.rect.width(), o.y + n.rect.height()});
  s = {std::max(s.x0, clip.x0), std::max(s.y0, clip.y0), std::min(s.x1, clip.x1),
       std::min(s.y1, clip.y1)};
  for (int y = std::max(s.y0, 0); y < std::min(s.y1, h); ++y)
    for (int x = std::max(s.x0, 0); x < std::min(s.x1, w); ++x)
      owner[static_cast<size_t>(y) * w + x] = n.handle;
  if (n.children.empty()) return;
  Point co = ClientOriginOnScreen(n);
  Rect cr = ClientRectInParent(n);
  CellSpan cs = Cells({co.x, co.y, co.x + cr.width(), co.y + cr.height()});
  cs = {std::max(cs.x0, s.x0), std::max(cs.y0, s.y0), std::min(cs.x1, s.x1), std::min(cs.y1, s.y1)};
  for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
    if (const Node* c = Find(*it)) FillOwners(owner, w, h, *c, cs);
}

}  // namespace

void EnsureLayout() {
  State& s = S();
  if (!s.backend) return;
  const int w = s.backend->Width(), h = s.backend->Height();
  bool resized = false;
  // When the backend size changes, the screen grid is resized and the map is rebuilt without
  // comparing against the old one, so every cell counts as changed.
  if (s.screen.width() != w || s.screen.height() != h) {
    s.screen.resize(w, h);
    resized = true;
    s.layout_dirty = true;
  }
  if (!s.layout_dirty) return;
  s.layout_dirty = false;
  std::vector<Window> owner(static_cast<size_t>(w) * h, 0);
  CellSpan all{0, 0, w, h};
  for (auto it = s.top.rbegin(); it != s.top.rend(); ++it)
    if (const Node* n = Find(*it)) FillOwners(owner, w, h, *n, all);
  // Only cells whose owner changed get work, which keeps invariant 3. A cell that no window covers
  // is blanked directly in the screen grid.
  const bool compare = !resized && s.owner.size() == owner.size();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (compare && s.owner[i] == owner[i]) continue;
      Window now = owner[i];
      Node* n = Find(now);
      if (!n) {
        s.screen.at(x, y) = Cell{U' ', 0xC0C0C0, 0x000000, 0};
        s.screen_dirty = true;
        continue;
      }
      Point co = ClientOriginOnScreen(*n);
      Rect cr = ClientRectInParent(*n);
      // Each changed cell is tested by its centre in the new owner's client coordinates. Inside
      // the client area the cell joins the update region as one 8 x 16 rectangle and asks for
      // erasing; otherwise it is frame and the frame is marked dirty. E.g. cell (3, 2) with client
      // origin (16, 16) has centre (12, 24) and adds {8, 16, 16, 32}.
      Point centre{x * 8 + 4 - co.x, y * 16 + 8 - co.y};
      if (centre.x >= 0 && centre.y >= 0 && centre.x < cr.width() && centre.y < cr.height()) {
        n->update.Add({x * 8 - co.x, y * 16 - co.y, x * 8 - co.x + 8, y * 16 - co.y + 16});
        n->erase = true;
      } else {
        n->nc_dirty = true;
      }
    }
  s.owner.swap(owner);
}

// Takes cell coordinates, not pixels. Outside the screen the answer is 0, the same as for a cell
// that no window covers.
Window OwnerAt(int cx, int cy) {
  EnsureLayout();
  State& s = S();
  if (!s.screen.contains(cx, cy)) return 0;
  return s.owner[static_cast<size_t>(cy) * s.screen.width() + cx];
}

}  // namespace detail

using namespace detail;

namespace {

void ClearRawInput();

// Calls the procedure directly, without queueing; a missing window or procedure answers 0. Callers
// look the node up again afterwards because the procedure may have destroyed the window.
intptr_t SendRaw(Node* n, uint32_t msg, intptr_t a, intptr_t b) {
  if (!n || !n->proc) return 0;
  return n->proc(n->handle, msg, a, b);
}

bool IsChild(const Node& n) {
  return (n.style & kStyleChild) != 0 && n.parent != 0;
}

// A child with an existing parent is ordered among its parent's children; every other window is
// ordered in the top-level list.
std::vector<Window>& SiblingList(const Node& n) {
  if (IsChild(n))
    if (Node* p = Find(n.parent)) return p->children;
  return S().top;
}

// Removes the window from its list and re-inserts it. Children and topmost windows go to the very
// front. An ordinary top-level window goes after the leading run of topmost ones, so it never
// rises above them. With to_top false it goes to the end. E.g. [menu(topmost), A, B] with B
// brought to top becomes [menu, B, A].
void PlaceInZOrder(Node& n, bool to_top) {
  std::vector<Window>& list = SiblingList(n);
  std::erase(list, n.handle);
  const bool topmost = (n.style & kStyleTopmost) != 0;
  size_t pos = 0;
  if (!IsChild(n) && !topmost) {
    // Ordinary top-level windows stay below topmost ones.
    while (pos < list.size()) {
      Node* o = Find(list[pos]);
      if (!o || !(o->style & kStyleTopmost)) break;
      ++pos;
    }
  }
  if (!to_top) pos = list.size();
  list.insert(list.begin() + static_cast<long>(pos), n.handle);
  MarkLayoutDirty();
}

// Default positions cascade through six steps, each 16 pixels right and 16 down; step 2 places the
// corner 32 pixels right and 32 down in the area. Default sizes are three quarters of the area, at
// least 20 cells by 5 rows. The counter advances on every call, with or without kDefault fields.
Rect DefaultRect(const CreateParams& p) {
  Rect area = ScreenRect();
  if (Node* parent = Find(p.parent)) area = ClientRect(parent->handle);
  Rect r = p.rect;
  const int step = S().default_slot++ % 6;
  if (r.left == kDefault) r.left = area.left + step * kCellWidthPixels * 2;
  if (r.top == kDefault) r.top = area.top + step * kCellHeightPixels;
  if (r.right == kDefault) r.right = r.left + std::max(area.width() * 3 / 4, 8 * 20);
  if (r.bottom == kDefault) r.bottom = r.top + std::max(area.height() * 3 / 4, 16 * 5);
  return r;
}

// Sends the size for the current show state, then the client origin in parent coordinates. The
// move message is skipped when the size handler destroyed the window.
void SendSizeAndMove(Node& n) {
  Rect c = ClientRectInParent(n);
  intptr_t kind = n.show == ShowState::kMaximized   ? kSizeMaximized
                  : n.show == ShowState::kMinimized ? kSizeMinimized
                                                    : kSizeRestored;
  SendRaw(&n, kMsgSize, kind, PackPoint(c.width(), c.height()));
  if (Find(n.handle)) SendRaw(&n, kMsgMove, 0, PackPoint(c.left, c.top));
}

// Returns the first top-level window in z-order that can take activation: not the excluded one,
// not being destroyed, shown, enabled, and not a topmost popup of the "#menu" class.
Window NextActivatable(Window except) {
  for (Window t : S().top) {
    Node* n = Find(t);
    if (!n || t == except || n->destroying) continue;
    if (n->show == ShowState::kHidden || (n->style & kStyleDisabled)) continue;
    if ((n->style & kStylePopup) && (n->style & kStyleTopmost) && n->class_name == "#menu")
      continue;
    return t;
  }
  return 0;
}

// Works bottom-up. Children go first, then this window's timers, queued messages, and any capture,
// focus, caret or drag pointing at it, and finally its record. The node is looked up again after
// the recursion because handlers may already have removed it.
void DestroyTree(Window w) {
  Node* n = Find(w);
  if (!n) return;
  std::vector<Window> kids = n->children;
  for (Window c : kids) DestroyTree(c);
  n = Find(w);
  if (!n) return;
  State& s = S();
  std::erase_if(s.timers, [&](const Timer& t) { return t.window == w; });
  std::erase_if(s.queue, [&](const Message& m) { return m.window == w; });
  if (s.capture == w) s.capture = 0;
  if (s.focus == w) s.focus = 0;
  if (s.caret.window == w) s.caret = Caret{};
  if (s.drag.window == w) s.drag = State::Drag{};
  SiblingList(*n).erase(std::remove(SiblingList(*n).begin(), SiblingList(*n).end(), w),
                        SiblingList(*n).end());
  s.nodes.erase(w);
}

// Notifies the clipboard, then sends kMsgDestroy to the window before its children, so the
// procedure still sees its children. Each child is marked destroying before its own message, so
// DestroyWin calls from handlers leave it alone.
void SendDestroy(Window w) {
  Node* n = Find(w);
  if (!n) return;
  ClipboardWindowDestroyed(w);
  if ((n = Find(w)) == nullptr) return;
  SendRaw(n, kMsgDestroy, 0, 0);
  n = Find(w);
  if (!n) return;
  std::vector<Window> kids = n->children;
  for (Window c : kids) {
    if (Node* cn = Find(c)) cn->destroying = true;
    SendDestroy(c);
  }
}

}  // namespace

// ---- Session -----------------------------------------------------------------------------------

void Start(Backend& backend) {
  // A second Start ends the previous session first, so no window survives from it.
  if (S().backend) Stop();
  State& s = S();
  s.backend = &backend;
  RegisterBuiltinClasses();
  EnsureLayout();
  s.screen_dirty = true;
}

void Stop() {
  State& s = S();
  if (!s.backend) return;
  // Top-level windows are destroyed from a copy of the list, because each DestroyWin removes its
  // entry. The other subsystems are reset before the state is rebuilt. Raw input lives outside the
  // state and is cleared separately.
  std::vector<Window> tops = s.top;
  for (Window w : tops) DestroyWin(w);
  MenuCleanup();
  MdiReset();
  DialogReset();
  ClipboardReset();
  ResetPaintState();
  s.~State();
  new (&s) State();
  ClearRawInput();
}

bool Started() {
  return S().backend != nullptr;
}
Backend& CurrentBackend() {
  assert(S().backend);
  return *S().backend;
}
uint64_t NowMs() {
  return S().backend ? S().backend->clock().NowMs() : 0;
}

// ---- Classes and windows
// -------------------------------------------------------------------------

bool RegisterWindowClass(const WindowClass& cls) {
  // A class needs a name and a procedure. emplace keeps the first registration of a name, so a
  // duplicate returns false and leaves the existing class unchanged.
  if (cls.name.empty() || !cls.proc) return false;
  return S().classes.emplace(cls.name, cls).second;
}

// The short form leaves erase_background, icon and cursor at the WindowClass defaults. Its
// background defaults to white, where WindowClass itself defaults to black.
bool RegisterWindowClass(const std::string& name, WindowProc proc, uint32_t style,
                         uint32_t background) {
  WindowClass cls;
  cls.name = name;
  cls.proc = proc;
  cls.style = style;
  cls.background = background;
  return RegisterWindowClass(cls);
}

const WindowClass* FindClass(const std::string& name) {
  auto it = S().classes.find(name);
  return it == S().classes.end() ? nullptr : &it->second;
}

Window CreateWin(const CreateParams& params) {
  State& s = S();
  const WindowClass* cls = FindClass(params.class_name);
  if (!cls || !s.backend) return 0;
  // Only a child needs an existing parent. A top-level window's parent handle is stored as given,
  // without checking.
  const bool child = (params.style & kStyleChild) != 0;
  if (child && !Find(params.parent)) return 0;
  auto node = std::make_unique<Node>();
  Node& n = *node;
  n.handle = s.next_handle++;
  n.class_name = cls->name;
  n.proc = cls->proc;
  n.class_style = cls->style;
  n.parent = params.parent;
  // The hidden style is stripped because visibility lives in show. show starts hidden and ShowWin
  // changes it below.
  n.style = params.style & ~kStyleHidden;
  n.id = params.id;
  n.text = params.title;
  n.rect = DefaultRect(params);
  n.show = ShowState::kHidden;
  const Window w = n.handle;
  s.nodes.emplace(w, std::move(node));
  // The window is placed at the top of its z-order before kMsgCreate, so its procedure already
  // finds it in the tree.
  PlaceInZOrder(n, true);
  // The procedure gets a copy that carries the resolved rectangle instead of the caller's kDefault
  // values.
  CreateParams copy = params;
  copy.rect = n.rect;
  // A procedure answering -1 refuses creation: the window is destroyed, which sends it
  // kMsgDestroy, and 0 is returned. Every later step re-checks the handle, since each message can
  // destroy the window.
  if (SendRaw(&n, kMsgCreate, 0, reinterpret_cast<intptr_t>(&copy)) == -1) {
    DestroyWin(w);
    return 0;
  }
  Node* np = Find(w);  // the procedure may have destroyed it
  if (!np) return 0;
  np->created = true;
  SendSizeAndMove(*np);
  if (!Find(w)) return 0;
  // Unless created hidden, a child is shown without activation and a top-level window is shown
  // normally, which activates it.
  if (!(params.style & kStyleHidden)) ShowWin(w, child ? kShowNoActivate : kShowNormal);
  if (Node* f = Find(w)) InvalidateNode(*f, true);
  return Find(w) ? w : 0;
}

bool DestroyWin(Window w) {
  Node* n = Find(w);
  // A call for a window already being destroyed returns true and does nothing, so kMsgDestroy
  // handlers may call DestroyWin again.
  if (!n || n->destroying) return n != nullptr;
  State& s = S();
  n->destroying = true;
  // Active and focus state are captured before any message goes out. Hiding the window first lets
  // the next layout give its cells to the windows below.
  const bool was_active = s.active == w || IsChildOf(w, s.active);
  const bool had_focus = s.focus != 0 && IsChildOf(w, s.focus);
  if (n->show != ShowState::kHidden) {
    n->show = ShowState::kHidden;
    MarkLayoutDirty();
  }
  if (IsChild(*n)) MdiChildDestroyed(*n);
  SendDestroy(w);
  if (had_focus) s.focus = 0;
  DestroyTree(w);
  MarkLayoutDirty();
  // When the destroyed tree held the active window, activation moves to the next activatable
  // top-level window in z-order, or stays 0 when none qualifies.
  if (was_active) {
    s.active = 0;
    if (Window next = NextActivatable(w)) SetActiveWindow(next);
  }
  return true;
}

bool IsWin(Window w) {
  return Find(w) != nullptr;
}

WindowProc GetWindowProc(Window w) {
  Node* n = Find(w);
  return n ? n->proc : nullptr;
}

WindowProc SetWindowProc(Window w, WindowProc proc) {
  Node* n = Find(w);
  if (!n) return nullptr;
  WindowProc old = n->proc;
  n->proc = proc;
  return old;
}

intptr_t GetWindowData(Window w) {
  Node* n = Find(w);
  return n ? n->data : 0;
}

void SetWindowData(Window w, intptr_t data) {
  if (Node* n = Find(w)) n->data = data;
}

std::string GetClassName(Window w) {
  Node* n = Find(w);
  return n ? n->class_name : std::string();
}

int GetWindowId(Window w) {
  Node* n = Find(w);
  return n ? n->id : 0;
}

uint32_t GetStyle(Window w) {
  Node* n = Find(w);
  return n ? n->style : 0;
}

// New styles can change the insets. So the whole window is repainted, and size and move messages
// go out even when the client size stays the same. The hidden bit is dropped as in CreateWin.
void SetStyle(Window w, uint32_t style) {
  Node* n = Find(w);
  if (!n) return;
  n->style = style & ~kStyleHidden;
  InvalidateNode(*n, true);
  MarkLayoutDirty();
  SendSizeAndMove(*n);
}

std::string GetText(Window w) {
  Node* n = Find(w);
  return n ? n->text : std::string();
}

// The change goes through kMsgSetText, so the procedure decides what happens. The pointer is valid
// only during the call.
void SetText(Window w, const std::string& text) {
  Node* n = Find(w);
  if (!n) return;
  SendRaw(n, kMsgSetText, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

Window GetParent(Window w) {
  Node* n = Find(w);
  return n ? n->parent : 0;
}

// Climbs child links to the top. A top-level window is its own top level, and a stale handle gives
// 0.
Window GetTopLevel(Window w) {
  Node* n = Find(w);
  while (n && IsChild(*n)) n = Find(n->parent);
  return n ? n->handle : 0;
}

std::vector<Window> GetChildren(Window w) {
  if (w == 0) return S().top;
  Node* n = Find(w);
  return n ? n->children : std::vector<Window>{};
}

Window GetChildById(Window parent, int id) {
  Node* n = Find(parent);
  if (!n) return 0;
  for (Window c : n->children)
    if (Node* cn = Find(c); cn && cn->id == id) return c;
  return 0;
}

// Also true when w equals parent. The climb stops at the first top-level window, so a top-level
// window is never counted under the parent handle it carries.
bool IsChildOf(Window parent, Window w) {
  for (Node* n = Find(w); n; n = IsChild(*n) ? Find(n->parent) : nullptr)
    if (n->handle == parent) return true;
  return false;
}

// Floor division turns the point into a cell, and the owner map gives the answer, frames included.
// Negative points map to negative cells and yield 0.
Window WinFromPoint(Point screen) {
  return OwnerAt(FloorDiv(screen.x, kCellWidthPixels), FloorDiv(screen.y, kCellHeightPixels));
}

// Checks children front to back, in the parent's client coordinates, and returns the first
// non-hidden one whose rectangle holds the point. Minimised and disabled children count;
// grandchildren are not searched.
Window ChildFromPoint(Window parent, Point client) {
  Node* n = Find(parent);
  if (!n) return 0;
  for (Window c : n->children) {
    Node* cn = Find(c);
    if (cn && cn->show != ShowState::kHidden && cn->rect.contains(client)) return c;
  }
  return 0;
}

Rect WindowRect(Window w) {
  Node* n = Find(w);
  return n ? n->rect : Rect{};
}

Rect ScreenRectOf(Window w) {
  Node* n = Find(w);
  if (!n) return {};
  Point o = WindowOriginOnScreen(*n);
  return {o.x, o.y, o.x + n->rect.width(), o.y + n->rect.height()};
}

Rect ClientRect(Window w) {
  Node* n = Find(w);
  if (!n) return {};
  Rect c = ClientRectInParent(*n);
  return {0, 0, c.width(), c.height()};
}

Point ClientToScreen(Window w, Point p) {
  Node* n = Find(w);
  if (!n) return p;
  Point o = ClientOriginOnScreen(*n);
  return {p.x + o.x, p.y + o.y};
}

Point ScreenToClient(Window w, Point p) {
  Node* n = Find(w);
  if (!n) return p;
  Point o = ClientOriginOnScreen(*n);
  return {p.x - o.x, p.y - o.y};
}

// Negative sizes are clamped to zero, and a window in the normal state remembers the new rectangle
// as its restored one. The window is fully repainted when asked, when its size changes or when it
// moves; otherwise only its frame is redrawn.
void MoveWin(Window w, const Rect& rect, bool repaint) {
  Node* n = Find(w);
  if (!n) return;
  const Rect old = n->rect;
  const Rect old_client = ClientRectInParent(*n);
  n->rect = rect;
  if (rect.right < rect.left) n->rect.right = rect.left;
  if (rect.bottom < rect.top) n->rect.bottom = rect.top;
  if (n->show == ShowState::kNormal) {
    n->restored = n->rect;
    n->restored_set = true;
  }
  MarkLayoutDirty();
  if (repaint || old.width() != rect.width() || old.height() != rect.height())
    InvalidateNode(*n, true);
  else
    n->nc_dirty = true;
  // The window's old pixels are gone wherever it moved: repaint all of it.
  if (old.left != rect.left || old.top != rect.top) InvalidateNode(*n, true);
  const Rect c = ClientRectInParent(*n);
  // kMsgSize goes out only when the client size changed, and kMsgMove only when the client origin
  // moved. Both are compared with the client rectangle from before the change, so growing a window
  // to the right sends kMsgSize alone.
  if (c.width() != old_client.width() || c.height() != old_client.height()) {
    intptr_t kind = n->show == ShowState::kMaximized   ? kSizeMaximized
                    : n->show == ShowState::kMinimized ? kSizeMinimized
                                                       : kSizeRestored;
    SendRaw(n, kMsgSize, kind, PackPoint(c.width(), c.height()));
  }
  if ((n = Find(w)) && (c.left != old_client.left || c.top != old_client.top))
    SendRaw(n, kMsgMove, 0, PackPoint(c.left, c.top));
}

// The screen in virtual pixels: an 80 x 24 terminal gives {0, 0, 640, 384}, and without a backend
// the rectangle is all zero.
Rect ScreenRect() {
  State& s = S();
  if (!s.backend) return {};
  return {0, 0, s.backend->Width() * kCellWidthPixels, s.backend->Height() * kCellHeightPixels};
}

// ---- Show state, z-order, enabling --------------------------------------------------------------

namespace {

Rect ParentArea(const Node& n) {
  if (IsChild(n)) return ClientRect(n.parent);
  return ScreenRect();
}

// Slots fill rows of 20-cell icons from left to right, starting at the bottom of the parent area
// and moving up. A 640-pixel-wide area holds 4 per row, so slot 5 is {left+160, bottom-32,
// left+320, bottom-16}. A slot is taken when a minimised sibling has exactly that rectangle; slot
// 201 is returned even when taken.
Rect IconRect(const Node& n) {
  // The first free icon slot along the bottom of the parent's client area.
  const Rect area = ParentArea(n);
  const int w = 20 * kCellWidthPixels, h = kCellHeightPixels;
  const int per_row = std::max(1, area.width() / w);
  std::vector<Window> siblings = SiblingList(n);
  for (int slot = 0;; ++slot) {
    Rect r{area.left + (slot % per_row) * w, area.bottom - (slot / per_row + 1) * h, 0, 0};
    r.right = r.left + w;
    r.bottom = r.top + h;
    bool used = false;
    for (Window sw : siblings) {
      Node* o = Find(sw);
      if (o && o != &n && o->show == ShowState::kMinimized && o->rect == r) used = true;
    }
    if (!used || slot > 200) return r;
  }
}

// Only a normal or hidden window records its rectangle. A hidden window keeps any restored
// rectangle already recorded, because its current rectangle may still be a minimised or maximised
// one.
void RememberRestored(Node& n) {
  if (n.show == ShowState::kNormal || n.show == ShowState::kHidden) {
    if (!n.restored_set || n.show == ShowState::kNormal) n.restored = n.rect;
    n.restored_set = true;
  }
}

}  // namespace

// Returns whether the window was visible before the call, not whether anything changed.
bool ShowWin(Window w, int command) {
  Node* n = Find(w);
  if (!n) return false;
  const bool was_visible = n->show != ShowState::kHidden;
  const ShowState before = n->show;
  switch (command) {
    // Hiding returns early. It sends kMsgShowWindow with 0, takes the focus from anything inside
    // the window and passes activation on; the uncovered cells repaint through the layout rebuild.
    case kShowHide: {
      if (!was_visible) return false;
      n->show = ShowState::kHidden;
      MarkLayoutDirty();
      SendRaw(n, kMsgShowWindow, 0, 0);
      State& s = S();
      if (s.focus && IsChildOf(w, s.focus)) SetFocus(0);
      if (s.active == w) {
        s.active = 0;
        if (Window next = NextActivatable(w)) SetActiveWindow(next);
      }
      return true;
    }
    case kShowMinimized: {
      RememberRestored(*n);
      n->show = ShowState::kMinimized;
      // Only a child moves to an icon slot. A minimised top-level window keeps its rectangle and
      // simply stops owning cells.
      if (IsChild(*n)) MoveWin(w, IconRect(*n));
      break;
    }
    case kShowMaximized: {
      RememberRestored(*n);
      n->show = ShowState::kMaximized;
      MoveWin(w, ParentArea(*n));
      break;
    }
    case kShowNormal:
    case kShowRestore:
    case kShowNoActivate: {
      // kShowNoActivate leaves an already visible window as it is, even when it is minimised or
      // maximised. The other commands, on leaving the minimised or maximised state, move back to
      // the remembered rectangle.
      if (command == kShowNoActivate && was_visible) break;
      if (n->show == ShowState::kHidden && command == kShowNoActivate) {
        n->show = ShowState::kNormal;
      } else {
        n->show = ShowState::kNormal;
        if ((before == ShowState::kMinimized || before == ShowState::kMaximized) && n->restored_set)
          MoveWin(w, n->restored);
      }
      break;
    }
    default:
      return false;
  }
  if (!(n = Find(w))) return was_visible;
  MarkLayoutDirty();
  InvalidateNode(*n, true);
  // kMsgShowWindow with 1 goes out only when the window was hidden before. A visible window whose
  // state changed gets kMsgSize with the new kind, possibly after MoveWin already sent one for the
  // size change.
  if (before != n->show) {
    if (!was_visible) SendRaw(n, kMsgShowWindow, 1, 0);
    if ((n = Find(w)) && was_visible) {
      Rect c = ClientRectInParent(*n);
      intptr_t kind = n->show == ShowState::kMaximized   ? kSizeMaximized
                      : n->show == ShowState::kMinimized ? kSizeMinimized
                                                         : kSizeRestored;
      SendRaw(n, kMsgSize, kind, PackPoint(c.width(), c.height()));
    }
  }
  // A top-level window is activated unless the command was kShowNoActivate, the result is
  // minimised or the window is disabled.
  if ((n = Find(w)) && !IsChild(*n) && command != kShowNoActivate &&
      n->show != ShowState::kMinimized && !(n->style & kStyleDisabled))
    SetActiveWindow(w);
  return was_visible;
}

ShowState GetShowState(Window w) {
  Node* n = Find(w);
  return n ? n->show : ShowState::kHidden;
}

bool IsVisible(Window w) {
  Node* n = Find(w);
  return n && NodeShown(*n);
}

void BringToTop(Window w) {
  if (Node* n = Find(w)) {
    std::vector<Window>& list = SiblingList(*n);
    // When the window is already at the front nothing changes, so the layout is not marked dirty.
    if (!list.empty() && list.front() == w) return;
    PlaceInZOrder(*n, true);
  }
}

// Re-inserting at the top places the window at the front of its new band: the very front when
// topmost, otherwise just behind the topmost windows.
void SetTopmost(Window w, bool on) {
  if (Node* n = Find(w)) {
    n->style = on ? (n->style | kStyleTopmost) : (n->style & ~kStyleTopmost);
    PlaceInZOrder(*n, true);
  }
}

bool EnableWin(Window w, bool enable) {
  Node* n = Find(w);
  if (!n) return false;
  const bool was_disabled = (n->style & kStyleDisabled) != 0;
  if (enable)
    n->style &= ~kStyleDisabled;
  else
    n->style |= kStyleDisabled;
  // The window is repainted only when its enabled state really changes, which is exactly when
  // was_disabled equals enable. Disabling also takes focus and capture from anything inside it.
  if (was_disabled == enable) {
    n->nc_dirty = true;
    InvalidateNode(*n, false);
  }
  State& s = S();
  if (!enable && s.focus && IsChildOf(w, s.focus)) SetFocus(0);
  if (!enable && s.capture && IsChildOf(w, s.capture)) s.capture = 0;
  return was_disabled;
}

bool IsEnabled(Window w) {
  Node* n = Find(w);
  return n && !(n->style & kStyleDisabled);
}

Rect GetRestoredRect(Window w) {
  Node* n = Find(w);
  if (!n) return {};
  // While the window is normal, or before anything was remembered, the restored rectangle is
  // simply the current one.
  return n->show == ShowState::kNormal || !n->restored_set ? n->rect : n->restored;
}

void SetRestoredRect(Window w, const Rect& rect) {
  Node* n = Find(w);
  if (!n) return;
  // A normal or hidden window moves to the new rectangle at once. A minimised or maximised one
  // only remembers it for the next restore.
  if (n->show == ShowState::kNormal || n->show == ShowState::kHidden) {
    MoveWin(w, rect);
  }
  if ((n = Find(w))) {
    n->restored = rect;
    n->restored_set = true;
  }
}

// ---- Focus, activation, capture ---------------------------------------------------------------

Window SetFocus(Window w) {
  State& s = S();
  Node* n = Find(w);
  // Focus goes only to a live window whose child-ancestor chain is all enabled; 0 removes focus.
  // Activating the top-level window first can move focus through its kMsgActivate handler, so
  // focus is checked again afterwards.
  if (w != 0 && (!n || n->destroying)) return 0;
  if (w == s.focus) return s.focus;
  if (n) {
    for (Node* p = n; p; p = IsChild(*p) ? Find(p->parent) : nullptr)
      if (p->style & kStyleDisabled) return 0;
    Window top = GetTopLevel(w);
    if (top != s.active) SetActiveWindow(top);
    if (s.focus == w) return w;
  }
  // The new focus is recorded before kMsgKillFocus goes out, so the losing window already sees it.
  // kMsgSetFocus is skipped when the kill-focus handler moved focus elsewhere. The old focus is
  // returned either way.
  const Window old = s.focus;
  s.focus = w;
  if (Node* o = Find(old)) SendRaw(o, kMsgKillFocus, w, 0);
  if (s.focus == w)
    if (Node* nn = Find(w)) SendRaw(nn, kMsgSetFocus, old, 0);
  return old;
}

Window GetFocus() {
  return S().focus;
}

// Any window is first turned into its top-level window. A stale or disabled target leaves
// activation unchanged and returns the current active window.
Window SetActiveWindow(Window w) {
  State& s = S();
  w = GetTopLevel(w);
  Node* n = Find(w);
  if (w != 0 && !n) return s.active;
  const Window old = s.active;
  if (w == old) return old;
  if (n && (n->style & kStyleDisabled)) return old;
  // The old window is told first. If its kMsgActivate handler activated another window, that
  // choice stands and the new window gets no message. Activating 0 also removes focus.
  s.active = w;
  if (Node* o = Find(old)) {
    o->nc_dirty = true;
    SendRaw(o, kMsgActivate, kInactive, w);
  }
  if (s.active != w) return old;
  if (n) {
    BringToTop(w);
    n->nc_dirty = true;
    SendRaw(n, kMsgActivate, kActive, old);
  } else if (s.focus) {
    SetFocus(0);
  }
  return old;
}

Window GetActiveWindow() {
  return S().active;
}
bool IsApplicationActive() {
  return S().app_active;
}

// A stale handle releases capture. The previous capture is returned in both cases.
Window SetCapture(Window w) {
  Window old = S().capture;
  S().capture = IsWin(w) ? w : 0;
  return old;
}
void ReleaseCapture() {
  S().capture = 0;
}
Window GetCapture() {
  return S().capture;
}

// ---- Messages
// ------------------------------------------------------------------------------------

intptr_t Send(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  return SendRaw(Find(w), msg, a, b);
}

// Window 0 is allowed and queues a message with no window, which Dispatch ignores. Each message
// records the time, mouse position and modifiers at posting.
bool Post(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  State& s = S();
  if (w != 0 && !Find(w)) return false;
  Message m;
  m.window = w;
  m.msg = msg;
  m.a = a;
  m.b = b;
  m.time = NowMs();
  m.pt = s.mouse;
  m.modifiers = s.modifiers;
  s.queue.push_back(m);
  return true;
}

// Sets a flag instead of queueing, so GetNext yields the quit message only after all posted
// messages. Several calls give a single quit message carrying the last code.
void PostQuit(int exit_code) {
  S().quit_posted = true;
  S().quit_code = exit_code;
}

bool QuitPosted(int* exit_code) {
  if (exit_code) *exit_code = S().quit_code;
  return S().quit_posted;
}

// Numbers are handed out from kMsgRegisteredFirst in registration order, so the first name gets
// kMsgRegisteredFirst and the next one that plus 1. Stop forgets them with the rest of the state.
int RegisterMessage(const std::string& name) {
  State& s = S();
  auto it = s.registered.find(name);
  if (it != s.registered.end()) return it->second;
  const int id = kMsgRegisteredFirst + static_cast<int>(s.registered.size());
  s.registered[name] = id;
  return id;
}

const Message& CurrentMessage() {
  return S().current;
}

namespace {

// Input events that arrived from the backend and are converted when retrieved.
std::deque<InputEvent>& RawInput() {
  // Kept outside State, so Stop clears it separately through ClearRawInput.
  static std::deque<InputEvent> input;
  return input;
}

void ClearRawInput() {
  RawInput().clear();
}

// Drains everything the backend has ready at once. Conversion happens later, one event per
// retrieval, so state changes follow the order in which messages are taken.
void PumpBackend() {
  State& s = S();
  if (!s.backend) return;
  InputEvent e;
  while (s.backend->PollEvent(e)) RawInput().push_back(std::move(e));
}

// keys_down holds each key at most once; a press moves it to the end.
void SetKeyDown(uint32_t vk, bool down) {
  auto& keys = S().keys_down;
  std::erase(keys, vk);
  if (down) keys.push_back(vk);
}

// Searches depth-first, a window before its children and children from the back of the z-order.
// The first shown window with a non-empty update region gets the paint, and it keeps getting
// kMsgPaint for as long as that region stays non-empty.
Node* FirstNeedingPaint(Window w) {
  Node* n = Find(w);
  if (!n || !NodeShown(*n)) return nullptr;
  if (!n->update.Empty()) return n;
  for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
    if (Node* c = FirstNeedingPaint(*it)) return c;
  return nullptr;
}

void PaintAllNonClient(Window w) {
  Node* n = Find(w);
  if (!n || !NodeShown(*n)) return;
  if (n->nc_dirty) {
    n->nc_dirty = false;
    PaintNonClient(*n);
  }
  std::vector<Window> kids = n->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) PaintAllNonClient(*it);
}

// All dirty frames are painted first, back windows before front ones, so front frames are drawn
// last. Paint messages are built on demand and never queued.
bool PaintMessage(Message& out) {
  State& s = S();
  EnsureLayout();
  std::vector<Window> tops = s.top;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) PaintAllNonClient(*it);
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Node* n = FirstNeedingPaint(*it)) {
      out = Message{};
      out.window = n->handle;
      out.msg = kMsgPaint;
      out.time = NowMs();
      out.pt = s.mouse;
      out.modifiers = s.modifiers;
      return true;
    }
  return false;
}

// The earliest due time wins, and ties go to the lower sequence. A repeating timer gets a fresh
// sequence each time it fires, so it queues behind others due at the same moment.
Timer* NextTimer() {
  Timer* best = nullptr;
  for (Timer& t : S().timers)
    if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
  return best;
}

// Peeking leaves the timer as it is. Removing deletes a one-shot timer or reschedules from the
// current time, not from the old due time: interval 100, due at 1000 but taken at 1050, is next
// due at 1150. An interval of 0 is treated as 1.
bool TimerMessage(Message& out, bool remove) {
  Timer* t = NextTimer();
  const uint64_t now = NowMs();
  if (!t || t->due > now) return false;
  out = Message{};
  out.window = t->window;
  out.msg = kMsgTimer;
  out.a = t->id;
  out.time = now;
  out.pt = S().mouse;
  out.modifiers = S().modifiers;
  if (remove) {
    if (t->one_shot) {
      const uint64_t seq = t->seq;
      std::erase_if(S().timers, [&](const Timer& x) { return x.seq == seq; });
    } else {
      t->due = now + static_cast<uint64_t>(std::max(t->interval, 1));
      t->seq = ++S().timer_seq;
    }
  }
  return true;
}

// Button flags come from keys_down and modifier flags from the stored modifiers, both as of the
// last converted event.
uint32_t MouseFlagsNow() {
  State& s = S();
  intptr_t f = 0;
  if (std::find(s.keys_down.begin(), s.keys_down.end(), kVkLeftButton) != s.keys_down.end())
    f |= kMouseLeft;
  if (std::find(s.keys_down.begin(), s.keys_down.end(), kVkRightButton) != s.keys_down.end())
    f |= kMouseRight;
  if (std::find(s.keys_down.begin(), s.keys_down.end(), kVkMiddleButton) != s.keys_down.end())
    f |= kMouseMiddle;
  if (s.modifiers & KEY_SHIFT_CODE) f |= kMouseShift;
  if (s.modifiers & KEY_CTRL_CODE) f |= kMouseCtrl;
  if (s.modifiers & KEY_ALT_CODE) f |= kMouseAlt;
  return static_cast<uint32_t>(f);
}

// Finds the window that a mouse event at a screen point goes to, with its hit code.
// The topmost shown window at a screen point, skipping the windows in skip (and their children).
Window WindowAt(Point pt, const std::vector<Window>& skip) {
  // Walks front to back, and a window is a candidate only when its window rectangle holds the
  // point. Its children are searched only when the point lies in its client area, so frames never
  // go to children. A skipped window takes its whole subtree with it.
  struct Walker {
    const std::vector<Window>& skip;
    Window Find(const std::vector<Window>& list, Point p) {
      for (Window w : list) {
        Node* n = detail::Find(w);
        if (!n || n->show == ShowState::kHidden) continue;
        if (n->show == ShowState::kMinimized && !IsChild(*n)) continue;
        if (std::find(skip.begin(), skip.end(), w) != skip.end()) continue;
        const Point o = WindowOriginOnScreen(*n);
        const Rect r{o.x, o.y, o.x + n->rect.width(), o.y + n->rect.height()};
        if (!r.contains(p)) continue;
        const Point co = ClientOriginOnScreen(*n);
        const Rect cr = ClientRectInParent(*n);
        if (Rect{co.x, co.y, co.x + cr.width(), co.y + cr.height()}.contains(p))
          if (Window c = Find(n->children, p)) return c;
        return w;
      }
      return 0;
    }
  } walker{skip};
  return walker.Find(S().top, pt);
}

// Finds the window that a mouse event at a screen point goes to, with its hit code. A window
// that answers the hit test with kHitTransparent lets the event through to the window below.
Window MouseTarget(Point pt, HitCode* hit) {
  // A capturing window takes every mouse event as a client hit. Otherwise the first candidate is
  // the cell owner; each one answering kHitTransparent is skipped and the next is found with
  // WindowAt, for at most 64 rounds.
  State& s = S();
  if (s.capture) {
    *hit = kHitClient;
    return s.capture;
  }
  std::vector<Window> skip;
  for (Window w = WinFromPoint(pt); w && skip.size() < 64; w = WindowAt(pt, skip)) {
    Node* n = Find(w);
    if (!n) return 0;
    const HitCode h = static_cast<HitCode>(SendRaw(n, kMsgHitTest, 0, PackPoint(pt.x, pt.y)));
    if (h != kHitTransparent) {
      *hit = h;
      return w;
    }
    skip.push_back(w);
  }
  return 0;
}

// A window is usable when it exists and every window up its child chain is enabled.
bool WindowUsable(Window w) {
  for (Node* n = Find(w); n; n = IsChild(*n) ? Find(n->parent) : nullptr)
    if (n->style & kStyleDisabled) return false;
  return Find(w) != nullptr;
}

bool DragMouse(const InputEvent& e);  // nonclient drags, defined below

// Turns one raw input event into a message; false when it produced none.
bool ConvertInput(const InputEvent& e, Message& m) {
  // Each case updates the shared modifiers, key and mouse state while it converts, so that state
  // advances one event at a time as messages are retrieved.
  State& s = S();
  m = Message{};
  m.time = NowMs();
  m.modifiers = e.modifiers;
  using K = InputEvent::Kind;
  switch (e.kind) {
    case K::kKeyDown:
    case K::kKeyUp: {
      s.modifiers = e.modifiers;
      const bool down = e.kind == K::kKeyDown;
      // Lock keys toggle on every key-down. Keys go to the focus window, else the active window,
      // and Alt or F10 makes them system keys. Without any target the key state is still updated.
      if (down && e.key == kVkCapsLock) s.caps_lock = !s.caps_lock;
      if (down && e.key == kVkNumLock) s.num_lock = !s.num_lock;
      SetKeyDown(e.key, down);
      Window target = s.focus ? s.focus : s.active;
      if (!target) return false;
      const bool sys = (e.modifiers & KEY_ALT_CODE) || e.key == kVkF10;
      m.window = target;
      m.msg = down ? (sys ? kMsgSysKeyDown : kMsgKeyDown) : (sys ? kMsgSysKeyUp : kMsgKeyUp);
      m.a = e.key;
      m.b = PackKeyData(1, e.extended, e.ch);
      m.pt = s.mouse;
      return true;
    }
    // Character events leave keys_down alone. They become kMsgSysChar when Alt is held.
    case K::kCharacter: {
      Window target = s.focus ? s.focus : s.active;
      if (!target) return false;
      m.window = target;
      m.msg = (e.modifiers & KEY_ALT_CODE) ? kMsgSysChar : kMsgChar;
      m.a = static_cast<intptr_t>(e.ch);
      m.b = PackKeyData(1, false, e.ch);
      m.pt = s.mouse;
      return true;
    }
    case K::kMouseDown:
    case K::kMouseUp:
    case K::kMouseMove: {
      s.modifiers = e.modifiers;
      s.mouse = {e.x, e.y};
      m.pt = s.mouse;
      const uint32_t vk = e.button == MouseButton::kLeft    ? kVkLeftButton
                          : e.button == MouseButton::kRight ? kVkRightButton
                                                            : kVkMiddleButton;
      // Button state is updated before a frame or thumb drag sees the event, so keys_down already
      // reflects the release when the drag ends.
      if (e.kind != K::kMouseMove) SetKeyDown(vk, e.kind == K::kMouseDown);
      if (DragMouse(e)) return false;
      HitCode hit = kHitNowhere;
      Window target = MouseTarget(s.mouse, &hit);
      // A disabled target swallows the event, with a beep on a button press. A capturing window
      // gets its events even when disabled.
      if (!target || (!WindowUsable(target) && s.capture != target)) {
        if (e.kind == K::kMouseDown && target) Beep();
        return false;
      }
      Node* n = Find(target);
      // Moves set the cursor through kMsgSetCursor, falling back to the arrow when unhandled, and
      // produce a message only over the client area.
      if (e.kind == K::kMouseMove) {
        if (!s.capture && !SendRaw(n, kMsgSetCursor, hit, 0)) SetCursorShape("arrow");
        if (!(n = Find(target)) || hit != kHitClient) return false;
        m.window = target;
        m.msg = kMsgMouseMove;
        m.a = MouseFlagsNow();
        Point c = ScreenToClient(target, s.mouse);
        m.b = PackPoint(c.x, c.y);
        return true;
      }
      const int button = e.button == MouseButton::kLeft    ? 0
                         : e.button == MouseButton::kRight ? 1
                                                           : 2;
      static constexpr uint32_t kDown[] = {kMsgLeftDown, kMsgRightDown, kMsgMiddleDown};
      static constexpr uint32_t kUp[] = {kMsgLeftUp, kMsgRightUp, kMsgMiddleUp};
      static constexpr uint32_t kDouble[] = {kMsgLeftDouble, kMsgRightDouble, kMsgMiddleDouble};
      uint32_t msg = e.kind == K::kMouseDown ? kDown[button] : kUp[button];
      if (e.kind == K::kMouseDown) {
        const auto& lc = s.last_click;
        // A press is a double-click when it repeats the last press on the same window, within the
        // double-click time and less than one cell away; in the client area the class must also
        // ask for double-clicks. Afterwards the record is cleared, so with 500 ms, presses at 1000
        // and 1300 make a double-click and a third at 1450 is single.
        const bool dbl = lc.window == target && lc.msg == msg &&
                         m.time - lc.time <= static_cast<uint64_t>(s.double_click_ms) &&
                         std::abs(lc.pt.x - s.mouse.x) < kCellWidthPixels &&
                         std::abs(lc.pt.y - s.mouse.y) < kCellHeightPixels &&
                         (hit != kHitClient || (n->class_style & kClassDoubleClicks));
        s.last_click = dbl ? State::LastClick{} : State::LastClick{target, msg, m.time, s.mouse};
        if (dbl) msg = kDouble[button];
        // Activation: a click on an inactive window activates its top-level window.
        if (!s.capture) {
          const Window top = GetTopLevel(target);
          intptr_t ma = kMaActivate;
          // kMsgMouseActivate asks the target when its top-level window is inactive or the target
          // is a child. An answer of 0 counts as activate, and the eat answers drop the press
          // after any activation.
          if (top != s.active || (n->style & kStyleMdiChild) || IsChild(*n)) {
            ma = SendRaw(n, kMsgMouseActivate, top, hit);
            if (ma == 0) ma = kMaActivate;
            if ((ma == kMaActivate || ma == kMaActivateAndEat) && top != s.active)
              SetActiveWindow(top);
          }
          if (ma == kMaActivateAndEat || ma == kMaNoActivateAndEat) return false;
          if (!Find(target)) return false;
        }
      }
      m.window = target;
      // Outside the client area only left presses and double-clicks become non-client messages,
      // with screen coordinates. Other buttons and releases there produce nothing.
      if (hit != kHitClient && !s.capture) {
        if (msg == kMsgLeftDown || msg == kMsgLeftDouble) {
          m.msg = msg == kMsgLeftDown ? kMsgNcLeftDown : kMsgNcLeftDouble;
          m.a = hit;
          m.b = PackPoint(s.mouse.x, s.mouse.y);
          return true;
        }
        return false;
      }
      m.msg = msg;
      m.a = MouseFlagsNow();
      Point c = ScreenToClient(target, s.mouse);
      m.b = PackPoint(c.x, c.y);
      return true;
    }
    case K::kMouseWheel: {
      s.modifiers = e.modifiers;
      s.mouse = {e.x, e.y};
      HitCode hit = kHitNowhere;
      // The wheel goes to the focus window, else to the window under the pointer; b carries screen
      // coordinates.
      Window target = s.focus ? s.focus : MouseTarget(s.mouse, &hit);
      if (!target) return false;
      m.window = target;
      m.msg = kMsgMouseWheel;
      m.a = e.wheel;
      m.b = PackPoint(e.x, e.y);
      m.pt = s.mouse;
      return true;
    }
    // A resize produces no message. Maximised top-level windows are refitted to the new screen and
    // every window is repainted.
    case K::kResize: {
      if (!s.backend) return false;
      EnsureLayout();
      const Rect screen = ScreenRect();
      std::vector<Window> tops = s.top;
      for (Window t : tops)
        if (Node* n = Find(t); n && n->show == ShowState::kMaximized) MoveWin(t, screen);
      for (auto& [h, n] : s.nodes) InvalidateNode(*n, true);
      MarkLayoutDirty();
      s.screen_dirty = true;
      return false;
    }
    case K::kFocusIn:
    case K::kFocusOut: {
      // A focus event that does not change the state is ignored. Otherwise each top-level window
      // gets kMsgActivateApp and has its frame redrawn.
      const bool on = e.kind == K::kFocusIn;
      if (s.app_active == on) return false;
      s.app_active = on;
      std::vector<Window> tops = s.top;
      for (Window t : tops)
        if (Node* n = Find(t)) {
          n->nc_dirty = true;
          SendRaw(n, kMsgActivateApp, on ? 1 : 0, 0);
        }
      return false;
    }
    case K::kClipboard: {
      ClipboardFromSystem(e.text);
      return false;
    }
    case K::kDropFiles: {
      // Files go to the top-level window under the drop point, else the active window.
      Window target = GetTopLevel(WinFromPoint({e.x, e.y}));
      if (!target) target = s.active;
      if (!target || e.files.empty()) return false;
      // The file list is kept in the state, so the pointer in b stays valid until the next drop.
      s.dropped = e.files;
      m.window = target;
      m.msg = kMsgDropFiles;
      m.b = reinterpret_cast<intptr_t>(&s.dropped);
      m.pt = {e.x, e.y};
      return true;
    }
    case K::kPaste: {
      Window target = s.focus ? s.focus : s.active;
      if (!target || e.text.empty()) return false;
      // The text is kept in the state, so the pointer in b stays valid until the next paste.
      s.pasted = e.text;
      m.window = target;
      m.msg = kMsgPaste;
      m.b = reinterpret_cast<intptr_t>(&s.pasted);
      m.pt = s.mouse;
      return true;
    }
    // Every top-level window is asked whether the session may end, then all are told the outcome.
    // Quit is posted only when none refused.
    case K::kClose: {
      std::vector<Window> tops = s.top;
      bool ok = true;
      for (Window t : tops)
        if (Node* n = Find(t); n && !SendRaw(n, kMsgQueryEndSession, 0, 0)) ok = false;
      for (Window t : tops)
        if (Node* n = Find(t)) SendRaw(n, kMsgEndSession, ok ? 1 : 0, 0);
      if (ok) PostQuit(0);
      return false;
    }
  }
  return false;
}

// Hands out messages in invariant 4's order. When peeking, a converted input message is pushed
// onto the front of the queue, so a later removal returns it without converting the event twice.
// Input that converts to nothing is consumed either way.
bool NextMessage(Message& out, bool remove) {
  State& s = S();
  PumpBackend();
  for (;;) {
    if (!s.queue.empty()) {
      out = s.queue.front();
      if (remove) s.queue.pop_front();
      return true;
    }
    if (s.quit_posted) {
      out = Message{};
      out.msg = kMsgQuit;
      out.a = s.quit_code;
      out.time = NowMs();
      if (remove) s.quit_posted = false;
      return true;
    }
    if (RawInput().empty()) break;
    InputEvent e = RawInput().front();
    RawInput().pop_front();
    Message m;
    if (ConvertInput(e, m)) {
      if (remove) {
        out = m;
        return true;
      }
      s.queue.push_front(m);  // peeking: keep the converted message at the head
    }
  }
  if (PaintMessage(out)) return true;
  return TimerMessage(out, remove);
}

}  // namespace

bool PeekNext(Message& out, bool remove) {
  if (!S().backend) return false;
  if (!NextMessage(out, remove)) return false;
  if (remove) S().current = out;
  // Only removed messages become current. For kMsgKeyDown through kMsgMouseMove the modifiers are
  // reset to those the message carries, so keyboard state matches the message being handled.
  if (remove && out.msg >= kMsgKeyDown && out.msg <= kMsgMouseMove) S().modifiers = out.modifiers;
  return true;
}

// The screen is presented before sleeping, so the latest drawing is visible while nothing happens.
bool WaitMessage(int timeout_ms) {
  State& s = S();
  if (!s.backend) return false;
  Message m;
  if (NextMessage(m, false)) return true;
  PresentScreen();
  s.backend->Wait(std::max(timeout_ms, 0));
  return NextMessage(m, false);
}

bool GetNextTimeout(Message& out, int timeout_ms) {
  State& s = S();
  if (!s.backend) return false;
  const uint64_t start = NowMs();
  for (;;) {
    if (PeekNext(out, true)) return out.msg != kMsgQuit;
    // A negative timeout waits without limit. Each round waits until the deadline or the next
    // timer, whichever comes first, after presenting the screen. A due timer gives a wait of 0 and
    // loops straight back.
    int wait = -1;
    if (timeout_ms >= 0) {
      const uint64_t now = NowMs();
      const uint64_t end = start + static_cast<uint64_t>(timeout_ms);
      if (now >= end) {
        out = Message{};
        return false;
      }
      wait = static_cast<int>(end - now);
    }
    if (Timer* t = NextTimer()) {
      const uint64_t now = NowMs();
      const int until = t->due > now ? static_cast<int>(t->due - now) : 0;
      if (wait < 0 || until < wait) wait = until;
    }
    PresentScreen();
    if (wait == 0) continue;
    // When the backend reports its input closed and nothing at all remains, quit is posted with
    // the current code, so the next round returns false.
    if (s.backend->Wait(wait) == WaitResult::kClosed && !NextTimer() && RawInput().empty()) {
      Message probe;
      if (!NextMessage(probe, false)) {
        s.input_closed = true;
        PostQuit(s.quit_code);
      }
    }
  }
}

bool GetNext(Message& out) {
  return GetNextTimeout(out, -1);
}

intptr_t Dispatch(const Message& m) {
  if (m.msg == kMsgQuit) return 0;
  Node* n = Find(m.window);
  if (!n) return 0;
  return SendRaw(n, m.msg, m.a, m.b);
}

// The character comes from the key data, else from the key table using the modifiers and caps
// lock. It goes to the front of the queue, so it is handled right after the key-down and before
// other posted messages.
bool TranslateKeys(const Message& m) {
  if (m.msg != kMsgKeyDown && m.msg != kMsgSysKeyDown) return false;
  char32_t ch = KeyChar(m.b);
  if (ch == 0) ch = KeyCharacter(static_cast<uint32_t>(m.a), m.modifiers, S().caps_lock);
  if (ch == 0) return false;
  Message c = m;
  c.msg = (m.modifiers & KEY_ALT_CODE) ? kMsgSysChar : kMsgChar;
  c.a = static_cast<intptr_t>(ch);
  S().queue.push_front(c);
  return true;
}

bool ProcessPending() {
  Message m;
  while (PeekNext(m, true)) {
    // The quit message is posted again, so the caller's outer loop sees it too.
    if (m.msg == kMsgQuit) {
      PostQuit(static_cast<int>(m.a));
      PresentScreen();
      return false;
    }
    TranslateKeys(m);
    Dispatch(m);
  }
  PresentScreen();
  return true;
}

bool RunFor(int ms) {
  State& s = S();
  if (!s.backend) return false;
  // A negative time counts as 0. Each round dispatches everything ready, then sleeps until the end
  // or the next timer, whichever comes first.
  const uint64_t end = NowMs() + static_cast<uint64_t>(std::max(ms, 0));
  for (;;) {
    if (!ProcessPending()) return false;
    const uint64_t now = NowMs();
    if (now >= end) return true;
    int wait = static_cast<int>(end - now);
    if (Timer* t = NextTimer()) {
      const int until = t->due > now ? static_cast<int>(t->due - now) : 0;
      wait = std::min(wait, until);
    }
    if (wait > 0) s.backend->Wait(wait);
  }
}

bool RunModalLoop(const bool* done, MessageFilter filter, void* context, Window idle_owner,
                  int idle_kind) {
  while (!*done) {
    Message m;
    // kMsgEnterIdle goes to the idle owner only when nothing is waiting; the loop then blocks in
    // GetNext. On quit the message is posted again and false is returned, so an enclosing loop
    // ends too.
    if (!PeekNext(m, true)) {
      if (idle_owner && IsWin(idle_owner)) Send(idle_owner, kMsgEnterIdle, idle_kind, 0);
      if (*done) break;
      if (!GetNext(m)) {
        if (m.msg == kMsgQuit || S().quit_posted || QuitPosted()) {
          PostQuit(m.msg == kMsgQuit ? static_cast<int>(m.a) : S().quit_code);
          return false;
        }
        continue;
      }
    } else if (m.msg == kMsgQuit) {
      PostQuit(static_cast<int>(m.a));
      return false;
    }
    // The global hook sees each message before the loop's filter. Either one answering true
    // consumes the message before translation and dispatch.
    if (S().modal_hook && S().modal_hook(m, idle_kind)) continue;
    if (filter && filter(m, context)) continue;
    TranslateKeys(m);
    Dispatch(m);
  }
  return true;
}

ModalMessageHook SetModalMessageHook(ModalMessageHook hook) {
  ModalMessageHook old = S().modal_hook;
  S().modal_hook = hook;
  return old;
}

// ---- Timers
// --------------------------------------------------------------------------------------

bool SetTimer(Window w, int id, int interval_ms, bool one_shot) {
  // A stale window or negative interval is refused. Setting an existing id replaces that timer
  // with a fresh due time and sequence, and an interval of 0 is due at once.
  State& s = S();
  if (!Find(w) || interval_ms < 0) return false;
  std::erase_if(s.timers, [&](const Timer& t) { return t.window == w && t.id == id; });
  s.timers.push_back(
      {w, id, interval_ms, one_shot, NowMs() + static_cast<uint64_t>(interval_ms), ++s.timer_seq});
  return true;
}

bool KillTimer(Window w, int id) {
  return std::erase_if(S().timers, [&](const Timer& t) { return t.window == w && t.id == id; }) > 0;
}

// ---- Invalidation
// --------------------------------------------------------------------------------

void Invalidate(Window w, const Rect* rect, bool erase) {
  // The rectangle is clipped to the client area, and nothing happens when it falls outside. The
  // erase request sticks until the region is validated empty.
  Node* n = Find(w);
  if (!n) return;
  Rect c = ClientRect(w);
  Rect r = rect ? Intersect(*rect, c) : c;
  if (r.empty()) return;
  n->update.Add(r);
  n->erase = n->erase || erase;
}

// Clearing the whole region with nullptr, or subtracting until it is empty, also drops the erase
// request.
void Validate(Window w, const Rect* rect) {
  Node* n = Find(w);
  if (!n) return;
  if (rect)
    n->update.Subtract(*rect);
  else
    n->update.Clear();
  if (n->update.Empty()) n->erase = false;
}

// rect receives the bounding box, which can be larger than the invalid area itself.
bool GetUpdateRect(Window w, Rect* rect) {
  Node* n = Find(w);
  if (!n || n->update.Empty()) return false;
  if (rect) *rect = n->update.Bounds();
  return true;
}

// Paints synchronously: a dirty frame first, then kMsgPaint only when the client area has an
// invalid part.
void UpdateNow(Window w) {
  Node* n = Find(w);
  if (!n || !NodeShown(*n)) return;
  EnsureLayout();
  if (n->nc_dirty) {
    n->nc_dirty = false;
    PaintNonClient(*n);
  }
  if (!n->update.Empty()) SendRaw(n, kMsgPaint, 0, 0);
}

void RedrawNonClient(Window w) {
  if (Node* n = Find(w)) n->nc_dirty = true;
}

const CellGrid& Screen() {
  EnsureLayout();
  return S().screen;
}

void PresentScreen() {
  State& s = S();
  if (!s.backend) return;
  EnsureLayout();
  Frame f;
  f.cells = &s.screen;
  f.cursor_name = s.cursor;
  // The caret shows only when its hide count is at most 0, its window is shown and the caret's
  // cell is owned by that window, so a covered caret disappears. Narrower than half a cell draws a
  // bar, shorter than a cell an underline, otherwise a block; CreateCaret(w, 2, 16) gives a bar.
  if (Node* c = Find(s.caret.window); c && s.caret.hide_count <= 0 && NodeShown(*c)) {
    Point o = ClientOriginOnScreen(*c);
    const int cx = FirstColumnAt(o.x) + FloorDiv(s.caret.pos.x, kCellWidthPixels);
    const int cy = FirstRowAt(o.y) + FloorDiv(s.caret.pos.y, kCellHeightPixels);
    if (OwnerAt(cx, cy) == c->handle) {
      f.caret_visible = true;
      f.caret_x = cx;
      f.caret_y = cy;
      f.caret_shape = s.caret.width < kCellWidthPixels / 2 ? Frame::CaretShape::kBar
                      : s.caret.height < kCellHeightPixels ? Frame::CaretShape::kUnderline
                                                           : Frame::CaretShape::kBlock;
    }
  }
  // The title is the text of the frontmost top-level window that is not topmost, so menus and
  // message boxes never take it over.
  for (Window t : s.top)
    if (Node* n = Find(t); n && !(n->style & kStyleTopmost)) {
      f.title = n->text;
      break;
    }
  s.backend->Present(f);
  s.screen_dirty = false;
}

// ---- Caret -----------------------------------------------------------------------------------

bool CreateCaret(Window w, int width, int height) {
  if (!Find(w)) return false;
  Caret& c = S().caret;
  c = Caret{};
  c.window = w;
  c.width = width;
  c.height = height;
  // A new caret starts hidden with count 1, so one ShowCaret makes it visible. Passing window 0 to
  // ShowCaret or HideCaret matches whichever window owns the caret.
  c.hide_count = 1;
  return true;
}
void DestroyCaret() {
  S().caret = Caret{};
}
void SetCaretPos(int x, int y) {
  S().caret.pos = {x, y};
}
Point GetCaretPos() {
  return S().caret.pos;
}
void ShowCaret(Window w) {
  Caret& c = S().caret;
  // The count never drops below 0, so extra shows cannot cancel later hides.
  if (c.window && (w == 0 || c.window == w) && c.hide_count > 0) --c.hide_count;
}
void HideCaret(Window w) {
  Caret& c = S().caret;
  if (c.window && (w == 0 || c.window == w)) ++c.hide_count;
}

// ---- Scroll bars ------------------------------------------------------------------------------

namespace {
// Any bar value other than kScrollVertical selects the horizontal bar.
ScrollBar* Bar(Window w, int bar) {
  Node* n = Find(w);
  if (!n) return nullptr;
  return bar == kScrollVertical ? &n->vscroll : &n->hscroll;
}
}  // namespace

void SetScrollRange(Window w, int bar, int min, int max, bool redraw) {
  if (ScrollBar* b = Bar(w, bar)) {
    b->min = min;
    // max is raised to min when smaller, and the position is clamped into the new range. A range
    // of 0..10 with position 15 leaves position 10.
    b->max = std::max(min, max);
    b->pos = std::clamp(b->pos, b->min, b->max);
    if (redraw) RedrawNonClient(w);
  }
}

void GetScrollRange(Window w, int bar, int* min, int* max) {
  ScrollBar* b = Bar(w, bar);
  if (min) *min = b ? b->min : 0;
  if (max) *max = b ? b->max : 0;
}

int SetScrollPos(Window w, int bar, int pos, bool redraw) {
  ScrollBar* b = Bar(w, bar);
  if (!b) return 0;
  const int old = b->pos;
  // Clamped into the range; the old position is returned, and redrawing happens only on a real
  // change.
  b->pos = std::clamp(pos, b->min, b->max);
  if (redraw && old != b->pos) RedrawNonClient(w);
  return old;
}

int GetScrollPos(Window w, int bar) {
  ScrollBar* b = Bar(w, bar);
  return b ? b->pos : 0;
}

// ---- Cursor, keyboard state, metrics, bell
// -------------------------------------------------------

std::string SetCursorShape(const std::string& name) {
  std::string old = S().cursor;
  S().cursor = name;
  return old;
}
std::string GetCursorShape() {
  return S().cursor;
}
Point GetCursorPos() {
  return S().mouse;
}

bool IsKeyDown(uint32_t vk) {
  State& s = S();
  // Shift, Control and Alt are read from the stored modifiers; every other key, mouse buttons
  // included, comes from keys_down.
  if (vk == kVkShift) return (s.modifiers & KEY_SHIFT_CODE) != 0;
  if (vk == kVkControl) return (s.modifiers & KEY_CTRL_CODE) != 0;
  if (vk == kVkAlt) return (s.modifiers & KEY_ALT_CODE) != 0;
  return std::find(s.keys_down.begin(), s.keys_down.end(), vk) != s.keys_down.end();
}

bool IsToggled(uint32_t vk) {
  if (vk == kVkCapsLock) return S().caps_lock;
  if (vk == kVkNumLock) return S().num_lock;
  return false;
}

uint32_t KeyModifiers() {
  return S().modifiers & kKeyModifierMask;
}
int GetDoubleClickTime() {
  return S().double_click_ms;
}
void SetDoubleClickTime(int ms) {
  // The time has a floor of 1 ms.
  S().double_click_ms = std::max(ms, 1);
}

// Every metric follows the cell size except the screen size and the icon width. Icons are 20 cells
// wide, matching IconRect.
int GetMetric(Metric m) {
  switch (m) {
    case kMetricScreenWidth:
      return ScreenRect().width();
    case kMetricScreenHeight:
      return ScreenRect().height();
    case kMetricCaptionHeight:
    case kMetricMenuHeight:
    case kMetricBorderHeight:
    case kMetricScrollHeight:
    case kMetricIconHeight:
    case kMetricCellHeight:
      return kCellHeightPixels;
    case kMetricBorderWidth:
    case kMetricScrollWidth:
    case kMetricCellWidth:
      return kCellWidthPixels;
    case kMetricIconWidth:
      return 20 * kCellWidthPixels;
  }
  return 0;
}

void Beep() {
  if (S().backend) S().backend->Beep();
}

// ---- Mouse drags of frames and scroll thumbs ----------------------------------------------------

namespace {

// While a frame or thumb drag runs it takes every mouse event, and any button release ends it.
// Offsets are rounded to the nearest cell: a move of 11 pixels gives 8, 12 gives 16 and -5 gives
// -8.
bool DragMouse(const InputEvent& e) {
  State& s = S();
  State::Drag& d = s.drag;
  if (!d.window) return false;
  Node* n = Find(d.window);
  if (!n) {
    d = State::Drag{};
    return false;
  }
  using K = InputEvent::Kind;
  const int dx = FloorDiv(e.x - d.start.x + 4, kCellWidthPixels) * kCellWidthPixels;
  const int dy = FloorDiv(e.y - d.start.y + 8, kCellHeightPixels) * kCellHeightPixels;
  if (d.hit == kHitVScroll || d.hit == kHitHScroll) {
    const bool vertical = d.hit == kHitVScroll;
    const int pos = ThumbPositionAt(*n, vertical, {e.x, e.y});
    const uint32_t msg = vertical ? kMsgVScroll : kMsgHScroll;
    // The drag is cleared before the final thumb position and kScrollEnd go out, so a handler may
    // start another drag.
    if (e.kind == K::kMouseUp) {
      d = State::Drag{};
      SendRaw(n, msg, kScrollThumbPosition, pos);
      if ((n = Find(n->handle))) SendRaw(n, msg, kScrollEnd, 0);
    } else if (e.kind == K::kMouseMove) {
      SendRaw(n, msg, kScrollThumbTrack, pos);
    }
    return true;
  }
  if (e.kind == K::kMouseUp) {
    d = State::Drag{};
    return true;
  }
  if (e.kind != K::kMouseMove) return true;
  // Every move starts again from the rectangle the drag began with, so rounding never accumulates.
  // Dragged edges stop at 12 cells wide and 3 rows high, with the opposite edge fixed; the caption
  // moves the whole window.
  Rect r = d.start_rect;
  const int min_w = 12 * kCellWidthPixels, min_h = 3 * kCellHeightPixels;
  switch (d.hit) {
    case kHitCaption:
      r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
      break;
    case kHitLeft:
      r.left = std::min(r.left + dx, r.right - min_w);
      break;
    case kHitRight:
      r.right = std::max(r.right + dx, r.left + min_w);
      break;
    case kHitTop:
      r.top = std::min(r.top + dy, r.bottom - min_h);
      break;
    case kHitBottom:
      r.bottom = std::max(r.bottom + dy, r.top + min_h);
      break;
    case kHitTopLeft:
      r.left = std::min(r.left + dx, r.right - min_w);
      r.top = std::min(r.top + dy, r.bottom - min_h);
      break;
    case kHitTopRight:
      r.right = std::max(r.right + dx, r.left + min_w);
      r.top = std::min(r.top + dy, r.bottom - min_h);
      break;
    case kHitBottomLeft:
      r.left = std::min(r.left + dx, r.right - min_w);
      r.bottom = std::max(r.bottom + dy, r.top + min_h);
      break;
    case kHitBottomRight:
      r.right = std::max(r.right + dx, r.left + min_w);
      r.bottom = std::max(r.bottom + dy, r.top + min_h);
      break;
    default:
      break;
  }
  // MoveWin runs only for a real change, which spares repaints while the mouse moves within one
  // cell.
  if (!(r == n->rect)) MoveWin(d.window, r);
  return true;
}

}  // namespace

// Records the window, hit code, start point and rectangle. From then on DragMouse takes the mouse
// until a button is released.
void detail::StartFrameDrag(Window w, HitCode hit, Point screen) {
  Node* n = Find(w);
  if (!n) return;
  S().drag = State::Drag{w, hit, screen, n->rect};
}

}  // namespace vq::platform
