// The MDI client and its children. Each client keeps which child is active; the z-order of its
// children (top first) is the order in which Next walks them. Invariants: the active child is a
// live child of its client or 0; at most one child is maximised, and it is the active one; while
// one is, the frame's title carries the child's title in brackets.
#include "platform/mdi.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/internal.h"
#include "platform/menu.h"
#include "platform/paint.h"

namespace vq::platform {

using namespace detail;

namespace {

// Per-client state. frame_title holds the frame's title from before the merge, so the merged title
// can be rebuilt from it and later restored.
struct ClientData {
  Window frame = 0;
  Window active = 0;
  std::string frame_title;  // the frame's own title while a child is merged into it
  bool merged = false;
};

// One map for all clients, keyed by client handle: MdiCreateClient adds an entry, the client's
// kMsgDestroy erases it and MdiReset clears them all.
std::map<Window, ClientData>& Clients() {
  static std::map<Window, ClientData> clients;
  return clients;
}

ClientData* DataOf(Window client) {
  auto it = Clients().find(client);
  return it == Clients().end() ? nullptr : &it->second;
}

bool IsMdiChild(Window w) {
  return (GetStyle(w) & kStyleMdiChild) != 0;
}

// The title is saved only when merging begins, so repeated calls rebuild from it instead of
// nesting brackets: frame "Editor" with maximised active child "a.txt" reads "Editor - [a.txt]",
// and after the child is renamed "b.txt", "Editor - [b.txt]". The frame's non-client area is
// redrawn on every call.
void UpdateMerge(Window client) {
  ClientData* cd = DataOf(client);
  if (!cd || !IsWin(cd->frame)) return;
  const bool max = cd->active && GetShowState(cd->active) == ShowState::kMaximized;
  if (max) {
    if (!cd->merged) cd->frame_title = GetText(cd->frame);
    cd->merged = true;
    SetText(cd->frame, cd->frame_title + " - [" + GetText(cd->active) + "]");
  } else if (cd->merged) {
    cd->merged = false;
    SetText(cd->frame, cd->frame_title);
  }
  RedrawNonClient(cd->frame);
}

// Shown MDI children in the order GetChildren gives; hidden ones and other child windows are left
// out, minimised ones kept.
std::vector<Window> Children(Window client) {
  std::vector<Window> out;
  for (Window c : GetChildren(client))
    if (IsMdiChild(c) && GetShowState(c) != ShowState::kHidden) out.push_back(c);
  return out;
}

// The rectangle moved inside area: its size kept where that fits, shrunk otherwise.
Rect Inside(const Rect& r, const Rect& area) {
  const int width = std::min(r.width(), area.width());
  const int height = std::min(r.height(), area.height());
  // With an area 0 to 800 wide, a 200-wide rectangle at 700 moves to 600; a 1000-wide one shrinks
  // to 800 and moves to 0.
  const int left = std::clamp(r.left, area.left, area.right - width);
  const int top = std::clamp(r.top, area.top, area.bottom - height);
  return Rect{left, top, left + width, top + height};
}

// After the client shrank, a child that lies partly outside it comes back inside (a maximised
// child's restored rectangle likewise), so no window is left where it cannot be seen.
void KeepChildrenInside(Window client) {
  const Rect area = ClientRect(client);
  // A client with no area leaves its children where they are. Minimised children are never moved
  // here.
  if (area.empty()) return;
  for (Window c : GetChildren(client)) {
    if (!IsMdiChild(c)) continue;
    const ShowState state = GetShowState(c);
    if (state == ShowState::kNormal) {
      const Rect r = WindowRect(c);
      if (Inside(r, area) != r) MoveWin(c, Inside(r, area));
    } else if (state == ShowState::kMaximized) {
      const Rect r = GetRestoredRect(c);
      if (!r.empty() && Inside(r, area) != r) SetRestoredRect(c, Inside(r, area));
    }
  }
}

intptr_t ClientProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case kMsgEraseBackground: {
      // The client paints the workspace colour itself and returns 1 so the background counts as
      // erased.
      if (auto* p = reinterpret_cast<Painter*>(a))
        p->FillRect(ClientRect(w), GetSysColour(kColourWorkspace));
      return 1;
    }
    case kMsgSize: {
      ClientData* cd = DataOf(w);
      // A maximised active child is resized with the client first, then the others are pulled back
      // inside.
      if (cd && cd->active && GetShowState(cd->active) == ShowState::kMaximized)
        MoveWin(cd->active, ClientRect(w));
      KeepChildrenInside(w);
      return 0;
    }
    case kMsgDestroy:
      Clients().erase(w);
      return 0;
    // Clicks on the bare client are swallowed rather than passed to DefaultProc.
    case kMsgLeftDown:
    case kMsgRightDown:
    case kMsgMiddleDown:
      return 0;
    default:
      return DefaultProc(w, msg, a, b);
  }
}

// The usable area for tiling and cascading: the client minus the rows that hold icons.
Rect ArrangeArea(Window client) {
  Rect area = ClientRect(client);
  // Minimised children sit along the bottom; the area stops at the highest icon's top, but keeps
  // at least one cell row even when icons fill the client.
  int top_icon = area.bottom;
  for (Window c : GetChildren(client))
    if (IsMdiChild(c) && GetShowState(c) == ShowState::kMinimized)
      top_icon = std::min(top_icon, WindowRect(c).top);
  area.bottom = std::max(area.top + kCellHeightPixels, top_icon);
  return area;
}

// Whole cells in a pixel length, the remainder dropped.
int Cells(int px, int unit) {
  return px / unit;
}

}  // namespace

// ---- Hooks of the core -------------------------------------------------------------------------

void detail::RegisterMdiClasses() {
  WindowClass cls;
  cls.name = kMdiClientClass;
  cls.proc = ClientProc;
  cls.background = GetSysColour(kColourWorkspace);
  RegisterWindowClass(cls);
}

void detail::MdiReset() {
  Clients().clear();
}

bool detail::MdiChildMaximized(const Node& n) {
  return (n.style & kStyleMdiChild) && n.show == ShowState::kMaximized;
}

bool detail::MdiIsActiveChild(Window w) {
  ClientData* cd = DataOf(GetParent(w));
  return cd && cd->active == w;
}

void detail::MdiChildDestroyed(Node& n) {
  if (!(n.style & kStyleMdiChild)) return;
  ClientData* cd = DataOf(n.parent);
  if (!cd || cd->active != n.handle) return;
  const bool was_max = n.show == ShowState::kMaximized;
  cd->active = 0;
  const Window client = n.parent;
  // The first other shown child not already being destroyed becomes active, maximised first if the
  // destroyed one was, so the frame keeps a maximised child.
  for (Window c : Children(client)) {
    if (c == n.handle) continue;
    Node* cn = Find(c);
    if (!cn || cn->destroying) continue;
    if (was_max) MdiMaximize(c);
    MdiActivate(c);
    break;
  }
  // Looked up again because the calls above send messages, and a handler that destroys the client
  // erases its entry. When no successor was found the frame's merged title is undone.
  if ((cd = DataOf(client)) && !cd->active) {
    cd->active = 0;
    UpdateMerge(client);
  }
}

// ---- The interface
// -------------------------------------------------------------------------------

Window MdiCreateClient(Window frame, const Rect& rect, uint32_t extra_style) {
  CreateParams p;
  p.class_name = kMdiClientClass;
  p.parent = frame;
  p.rect = rect;
  p.style = kStyleChild | kStyleClipChildren | extra_style;
  Window client = CreateWin(p);
  if (client) Clients()[client].frame = frame;
  return client;
}

Window MdiCreateChild(Window client, const std::string& class_name, const std::string& title,
                      const Rect& rect, uint32_t style) {
  ClientData* cd = DataOf(client);
  if (!cd) return 0;
  const bool max = cd->active && GetShowState(cd->active) == ShowState::kMaximized;
  CreateParams p;
  p.class_name = class_name;
  p.title = title;
  p.parent = client;
  p.rect = rect;
  // Always created hidden, so the window is shown only through the MDI calls below, which keep the
  // active and maximised bookkeeping; a caller asking for kStyleHidden gets a child that is
  // neither shown nor activated.
  p.style = style | kStyleChild | kStyleMdiChild | kStyleBorder | kStyleCaption | kStyleSizeable |
            kStyleMinimizeBox | kStyleMaximizeBox | kStyleHidden;
  Window child = CreateWin(p);
  if (!child) return 0;
  if (!(style & kStyleHidden)) {
    // While the active child is maximised the new one takes the maximised state from it.
    if (max) {
      MdiMaximize(child);
    } else {
      ShowWin(child, kShowNoActivate);
      MdiActivate(child);
    }
  }
  return IsWin(child) ? child : 0;
}

bool MdiDestroy(Window child) {
  if (!IsMdiChild(child)) return false;
  return DestroyWin(child);
}

bool MdiActivate(Window child) {
  if (!IsMdiChild(child)) return false;
  const Window client = GetParent(child);
  ClientData* cd = DataOf(client);
  if (!cd) return false;
  if (GetShowState(child) == ShowState::kHidden) ShowWin(child, kShowNoActivate);
  const Window old = cd->active;
  // Reactivating the active child only raises it and, unless focus is already inside it, focuses
  // it, so a focused control keeps focus.
  if (old == child) {
    BringToTop(child);
    if (!GetFocus() || !IsChildOf(child, GetFocus())) SetFocus(child);
    return true;
  }
  // The maximised state passes on: the old child is restored and the new one maximised, keeping at
  // most one maximised child.
  const bool pass_max = old && IsWin(old) && GetShowState(old) == ShowState::kMaximized;
  cd->active = child;
  BringToTop(child);
  if (pass_max) {
    ShowWin(old, kShowRestore);
    ShowWin(child, kShowMaximized);
  }
  // Both children get kMsgMdiActivate with (old, new), the old one first; IsWin is checked after
  // each send since a handler may destroy a window.
  if (IsWin(old)) {
    RedrawNonClient(old);
    Send(old, kMsgMdiActivate, old, child);
  }
  if (!IsWin(child)) return false;
  RedrawNonClient(child);
  Send(child, kMsgMdiActivate, old, child);
  if (IsWin(child) && (!GetFocus() || !IsChildOf(child, GetFocus()))) SetFocus(child);
  UpdateMerge(client);
  return true;
}

Window MdiGetActive(Window client, bool* maximized) {
  ClientData* cd = DataOf(client);
  const Window a = cd && IsWin(cd->active) ? cd->active : 0;
  if (maximized) *maximized = a && GetShowState(a) == ShowState::kMaximized;
  return a;
}

Window MdiNext(Window client, bool previous) {
  ClientData* cd = DataOf(client);
  if (!cd) return 0;
  std::vector<Window> kids = Children(client);
  std::erase_if(kids, [](Window c) { return !IsEnabled(c); });
  if (kids.empty()) return 0;
  const Window active = cd->active;
  Window next = 0;
  // With children A, B, C in that order and A active, a forward step picks B (an active child
  // missing from the list, or the last one, wraps to the front) and a backward step picks C, the
  // last.
  if (previous) {
    next = kids.back();
  } else {
    auto it = std::find(kids.begin(), kids.end(), active);
    next = (it == kids.end() || it + 1 == kids.end()) ? kids.front() : *(it + 1);
  }
  if (next == active) return active;
  MdiActivate(next);
  // Walking forwards sends the window that was active to the bottom, so repeated steps visit
  // every window once.
  if (!previous && IsWin(active)) {
    Node* n = Find(active);
    Node* p = Find(client);
    if (n && p) {
      // The node list is edited directly, so the layout is marked dirty for the ownership map to
      // be rebuilt.
      std::erase(p->children, active);
      p->children.push_back(active);
      MarkLayoutDirty();
    }
  }
  return next;
}

bool MdiMaximize(Window child) {
  if (!IsMdiChild(child)) return false;
  const Window client = GetParent(child);
  ClientData* cd = DataOf(client);
  if (!cd) return false;
  if (cd->active && cd->active != child && GetShowState(cd->active) == ShowState::kMaximized)
    ShowWin(cd->active, kShowRestore);
  ShowWin(child, kShowMaximized);
  MdiActivate(child);
  UpdateMerge(client);
  return true;
}

bool MdiMinimize(Window child) {
  if (!IsMdiChild(child)) return false;
  // No other child is activated here; UpdateMerge undoes the title merge when this was the
  // maximised active child.
  ShowWin(child, kShowMinimized);
  UpdateMerge(GetParent(child));
  return true;
}

bool MdiRestore(Window child) {
  if (!IsMdiChild(child)) return false;
  ShowWin(child, kShowRestore);
  MdiActivate(child);
  UpdateMerge(GetParent(child));
  return true;
}

int MdiTile(Window client, TileKind kind) {
  if (!DataOf(client)) return 0;
  std::vector<Window> kids;
  for (Window c : Children(client)) {
    // Every maximised child is restored first, also ones the arrangement then skips; minimised and
    // disabled children stay where they are.
    if (GetShowState(c) == ShowState::kMaximized) ShowWin(c, kShowRestore);
    if (GetShowState(c) == ShowState::kMinimized || !IsEnabled(c)) continue;
    kids.push_back(c);
  }
  UpdateMerge(client);
  const int n = static_cast<int>(kids.size());
  if (n == 0) return 0;
  const Rect area = ArrangeArea(client);
  const int wc = Cells(area.width(), kCellWidthPixels),
            hc = Cells(area.height(), kCellHeightPixels);
  // Up to three windows get one line each; more get ceil(sqrt(n)) lines. For n = 5: 3 lines
  // holding 1, 2 and 2 windows.
  const int lines = n <= 3 ? n : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  int index = 0;
  for (int line = 0; line < lines; ++line) {
    // Earlier lines take fewer windows when they do not divide evenly.
    const int in_line = n / lines + (line >= lines - n % lines ? 1 : 0);
    for (int k = 0; k < in_line; ++k, ++index) {
      Rect r;
      if (kind == TileKind::kHorizontal) {
        // Edges are computed in whole cells, multiplying before dividing, so they land on cell
        // boundaries: 25 rows over 3 lines gives lines starting at rows 0, 8 and 16 and the last
        // ending at 25.
        r.top = area.top + line * hc / lines * kCellHeightPixels;
        r.bottom = area.top + (line + 1) * hc / lines * kCellHeightPixels;
        r.left = area.left + k * wc / in_line * kCellWidthPixels;
        r.right = area.left + (k + 1) * wc / in_line * kCellWidthPixels;
      } else {
        r.left = area.left + line * wc / lines * kCellWidthPixels;
        r.right = area.left + (line + 1) * wc / lines * kCellWidthPixels;
        r.top = area.top + k * hc / in_line * kCellHeightPixels;
        r.bottom = area.top + (k + 1) * hc / in_line * kCellHeightPixels;
      }
      MoveWin(kids[static_cast<size_t>(index)], r);
    }
  }
  return n;
}

int MdiCascade(Window client) {
  ClientData* cd = DataOf(client);
  if (!cd) return 0;
  std::vector<Window> kids;
  for (Window c : Children(client)) {
    if (GetShowState(c) == ShowState::kMaximized) ShowWin(c, kShowRestore);
    if (GetShowState(c) == ShowState::kMinimized || !IsEnabled(c)) continue;
    kids.push_back(c);
  }
  UpdateMerge(client);
  const int n = static_cast<int>(kids.size());
  if (n == 0) return 0;
  const Rect area = ArrangeArea(client);
  const int dx = 2 * kCellWidthPixels, dy = kCellHeightPixels;
  // Offsets step 2 columns across and 1 row down; steps counts how many fit while leaving 5 rows
  // of height, and further windows wrap to offset 0. With 3 windows and room for all, each is the
  // area less 4 columns and 2 rows, never below 20 columns by 5 rows.
  const int steps = std::max(1, std::min(n, (area.height() - 5 * kCellHeightPixels) / dy + 1));
  const int w = std::max(20 * kCellWidthPixels, area.width() - dx * (steps - 1));
  const int h = std::max(5 * kCellHeightPixels, area.height() - dy * (steps - 1));
  // The bottom of the z-order goes first, so the active window ends on top.
  for (int i = 0; i < n; ++i) {
    const Window c = kids[static_cast<size_t>(n - 1 - i)];
    const int s = i % steps;
    MoveWin(c,
            {area.left + s * dx, area.top + s * dy, area.left + s * dx + w, area.top + s * dy + h});
    BringToTop(c);
  }
  // Raised again for the case where the active child was minimised or disabled and so skipped
  // above.
  if (cd->active) BringToTop(cd->active);
  return n;
}

void MdiArrangeIcons(Window client) {
  const Rect area = ClientRect(client);
  // Icons are 20 cells wide and one row tall, filled left to right along the bottom row and then
  // upwards; slot per_row starts the second row from the bottom. The whole client rectangle is
  // used, not ArrangeArea.
  const int w = 20 * kCellWidthPixels, h = kCellHeightPixels;
  const int per_row = std::max(1, area.width() / w);
  int slot = 0;
  std::vector<Window> kids = GetChildren(client);
  std::reverse(kids.begin(), kids.end());  // oldest first
  for (Window c : kids) {
    if (!IsMdiChild(c) || GetShowState(c) != ShowState::kMinimized) continue;
    const Rect r{area.left + (slot % per_row) * w, area.bottom - (slot / per_row + 1) * h,
                 area.left + (slot % per_row) * w + w, area.bottom - (slot / per_row) * h};
    MoveWin(c, r);
    ++slot;
  }
}

Window MdiClientOf(Window child) {
  return IsMdiChild(child) ? GetParent(child) : 0;
}

Window MdiMaximizedChildOfFrame(Window frame) {
  // Only visible clients count; with several on one frame, the first in handle order wins.
  for (auto& [client, cd] : Clients())
    if (cd.frame == frame && IsVisible(client) && cd.active &&
        GetShowState(cd.active) == ShowState::kMaximized)
      return cd.active;
  return 0;
}

intptr_t MdiChildDefaultProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case kMsgMouseActivate: {
      MdiActivate(w);
      return DefaultProc(w, msg, a, b);
    }
    case kMsgSysCommand:
      // Size and window-switch commands go through the MDI calls so the active child and title
      // merge stay right.
      switch (a) {
        case kSysMinimize:
          MdiMinimize(w);
          return 0;
        case kSysMaximize:
          MdiMaximize(w);
          return 0;
        case kSysRestore:
          MdiRestore(w);
          return 0;
        case kSysNextWindow:
          MdiNext(GetParent(w));
          return 0;
        case kSysPrevWindow:
          MdiNext(GetParent(w), true);
          return 0;
        default:
          return DefaultProc(w, msg, a, b);
      }
    case kMsgSysKeyDown:
      // Alt alone with the minus key opens the child's system menu; Alt+Shift+minus goes to
      // DefaultProc.
      if (a == kVkMinus && (CurrentMessage().modifiers & kKeyModifierMask) == KEY_ALT_CODE) {
        TrackSystemMenu(w);
        return 0;
      }
      return DefaultProc(w, msg, a, b);
    case kMsgSetText: {
      // The text is stored first so the merged frame title is rebuilt from the new one.
      const intptr_t r = DefaultProc(w, msg, a, b);
      if (MdiIsActiveChild(w) && GetShowState(w) == ShowState::kMaximized)
        UpdateMerge(GetParent(w));
      return r;
    }
    default:
      return DefaultProc(w, msg, a, b);
  }
}

bool MdiTranslateKeys(Window client, const Message& m) {
  if (m.msg != kMsgKeyDown && m.msg != kMsgSysKeyDown) return false;
  ClientData* cd = DataOf(client);
  if (!cd || !cd->active) return false;
  const uint32_t mods = m.modifiers & kKeyModifierMask;
  // Modifiers must match exactly: Ctrl+F4 closes the active child through kSysClose, but
  // Ctrl+Alt+F4 is not taken. True means the key was handled here.
  if (m.a == kVkF4 && mods == KEY_CTRL_CODE) {
    Send(cd->active, kMsgSysCommand, kSysClose, 0);
    return true;
  }
  if ((m.a == kVkF6 || m.a == kVkTab) &&
      (mods == KEY_CTRL_CODE || mods == (KEY_CTRL_CODE | KEY_SHIFT_CODE))) {
    MdiNext(client, (mods & KEY_SHIFT_CODE) != 0);
    return true;
  }
  return false;
}

}  // namespace vq::platform
