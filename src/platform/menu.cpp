// Menus: the item store, text definitions, the menu bar drawn on a window's non-client row, and
// the modal menu loop for keyboard and mouse.
//
// The loop keeps a stack of open popups (each a topmost window of class "#menu" that never takes
// the activation). With a bar and no popup open the loop is in bar mode: Left and Right move along
// the bar and Down, Up or Enter open the highlighted popup. Every key and mouse message is
// consumed by the loop while it runs; paints and timers are dispatched as usual.
#include "platform/menu.h"
#include "platform/definition_text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "platform/internal.h"
#include "platform/mdi.h"
#include "platform/paint.h"

namespace vq::platform {

using namespace detail;

namespace {

// Window class of every open popup; RegisterMenuClasses binds it to PopupProc, and each popup
// window is created with it in OpenPopup.
constexpr char kMenuClass[] = "#menu";

// One menu's contents. Items are kept in display order, and positions used across this code index
// this vector.
struct MenuData {
  bool bar = false;
  std::vector<MenuItem> items;
};

// All menu state shared by this code. Handles map to contents in menus, and next starts at 1, so 0
// is never issued and can stand for "no menu". resources maps a name to definition text.
// system_menus caches one system menu per window.
struct Globals {
  std::map<Menu, MenuData> menus;
  Menu next = 1;
  std::map<std::string, std::string> resources;
  std::map<Window, Menu> system_menus;
};

Globals& G() {
  static Globals g;
  return g;
}

// Returns null for any handle not in the store, including 0 and handles already destroyed, so
// every public call checks through here first.
MenuData* Data(Menu m) {
  auto it = G().menus.find(m);
  return it == G().menus.end() ? nullptr : &it->second;
}

// Handles come from a counter that only grows, so a destroyed handle is not reissued until
// MenuCleanup resets the store.
Menu NewMenu(bool bar) {
  const Menu m = G().next++;
  G().menus[m].bar = bar;
  return m;
}

// Label parts: the text before the tab (with its accelerator) and the key label after it.
struct Label {
  // The label with its ampersand marker removed; hot is the accelerator's index in this text or
  // -1, and keys holds what follows the first tab.
  std::u32string text;
  int hot = -1;
  char32_t hot_char = 0;
  std::u32string keys;
};

// Only the first tab splits the label. Without a tab, substr(0, npos) keeps the whole string and
// keys stays empty.
Label SplitLabel(const std::string& raw) {
  Label l;
  const size_t tab = raw.find('\t');
  l.text = StripAmpersand(raw.substr(0, tab), &l.hot, &l.hot_char);
  if (tab != std::string::npos) l.keys = Utf8ToU32(raw.substr(tab + 1));
  return l;
}

// Only ASCII letters are folded, so a non-ASCII accelerator matches only the exact character
// typed.
char32_t Lower(char32_t c) {
  return c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c;
}

// Only separators are skipped: greyed items can still be highlighted, and Choose rejects them
// later.
bool Selectable(const MenuItem& it) {
  return !(it.flags & kMenuSeparator);
}

// ---- Tracking state --------------------------------------------------------------------------

struct Level {
  // One open popup level; sel is the highlighted position, or -1 when the popup has no selectable
  // item.
  Menu menu = 0;
  Window win = 0;
  int sel = -1;
};

// The single tracking state. active blocks a second tracking while one runs, done ends the modal
// loop, and chosen stays 0 when nothing is picked. RunMenuLoop resets the whole struct once the
// loop ends.
struct Tracker {
  bool active = false;
  Window owner = 0;       // receives the notifications and the command
  Window bar_window = 0;  // the window whose bar is tracked (0: popups only)
  Menu bar = 0;
  int bar_index = -1;
  bool system = false;  // the popups are a system menu: commands are system commands
  std::vector<Level> levels;
  bool done = false;
  int chosen = 0;
  bool chosen_system = false;
};

Tracker& T() {
  static Tracker t;
  return t;
}

// Bar layout in window cells: the x range of each bar item.
struct BarSlot {
  int x0, x1;
};

// The first bar cell: one cell for a border, then three more for the maximised child's "[■]" box
// that MenuBarPaint draws at the bar's left.
int BarStart(const Node& n) {
  int x = (n.style & (kStyleBorder | kStyleDialogFrame)) ? 1 : 0;
  if (MdiMaximizedChildOfFrame(n.handle)) x += 3;
  return x;
}

// Each slot is the label's length plus one blank on each side, starting one cell after BarStart.
// Example with a border and no maximised child: x starts at 2, so "&File" (4 visible letters)
// takes {2,8} and "&Edit" takes {8,14}.
std::vector<BarSlot> BarLayout(const Node& n) {
  std::vector<BarSlot> slots;
  MenuData* d = Data(n.menu);
  if (!d) return slots;
  int x = BarStart(n) + 1;
  for (const MenuItem& it : d->items) {
    const int w = static_cast<int>(SplitLabel(it.text).text.size()) + 2;
    slots.push_back({x, x + w});
    x += w;
  }
  return slots;
}

// The bar's right end in window cells (inside the frame's border).
int BarEnd(const Node& n) {
  return n.rect.width() / kCellWidthPixels -
         ((n.style & (kStyleBorder | kStyleDialogFrame)) ? 1 : 0);
}

// A maximised child's minimise and restore boxes stand at the bar's right end when the items leave
// room for them (and a blank before them); on a narrower bar the items win and the boxes are
// neither drawn nor clicked (the child's system menu restores it).
bool ChildBoxesFit(const Node& n, const std::vector<BarSlot>& slots) {
  // The boxes take the last six cells; one more blank must separate them from the items. Example:
  // 40 cells with a border gives BarEnd 39, so the items must end by cell 32.
  const int itemsEnd = slots.empty() ? BarStart(n) : slots.back().x1;
  return itemsEnd + 1 <= BarEnd(n) - 6;
}

int BarRow(const Node& n) {
  // The bar is the last non-client row above the client area.
  return NonClientInsets(n).top / kCellHeightPixels - 1;
}

void RedrawBar() {
  if (T().bar_window) RedrawNonClient(T().bar_window);
}

// A popup item without an id reports its position instead, so the owner can still tell which
// submenu is highlighted. Positions out of range send nothing.
void Notify(Window owner, const Level& lv) {
  MenuData* d = Data(lv.menu);
  if (!d || lv.sel < 0 || lv.sel >= static_cast<int>(d->items.size())) return;
  const MenuItem& it = d->items[static_cast<size_t>(lv.sel)];
  const int id = (it.flags & kMenuPopup) && it.id == 0 ? lv.sel : it.id;
  Send(owner, kMsgMenuSelect, PackCommand(id, static_cast<int>(it.flags)), lv.menu);
}

// The same report as Notify, for the highlighted bar item and with the bar's handle.
void NotifyBar() {
  Tracker& t = T();
  MenuData* d = Data(t.bar);
  if (!d || t.bar_index < 0 || t.bar_index >= static_cast<int>(d->items.size())) return;
  const MenuItem& it = d->items[static_cast<size_t>(t.bar_index)];
  const int id = (it.flags & kMenuPopup) && it.id == 0 ? t.bar_index : it.id;
  Send(t.owner, kMsgMenuSelect, PackCommand(id, static_cast<int>(it.flags)), t.bar);
}

// Widths in characters of the widest label and the widest key text; PopupRectAt and PopupProc both
// use them so the key column lines up.
void PopupWidths(const MenuData& d, int* label_w, int* keys_w) {
  *label_w = 0;
  *keys_w = 0;
  for (const MenuItem& it : d.items) {
    const Label l = SplitLabel(it.text);
    *label_w = std::max(*label_w, static_cast<int>(l.text.size()));
    *keys_w = std::max(*keys_w, static_cast<int>(l.keys.size()));
  }
}

Rect PopupRectAt(Menu m, Point screen) {
  MenuData* d = Data(m);
  int lw = 0, kw = 0;
  if (d) PopupWidths(*d, &lw, &kw);
  // Cells: frame, blank and check column before the label, a two-cell gap plus the key column when
  // any item has keys, then the arrow column and frame. Example: labels 10 wide, keys 6 wide gives
  // 2+1+10+8+2 = 23 cells. Height is one row per item plus the two frame rows.
  const int w = 2 + 1 + lw + (kw ? kw + 2 : 0) + 2;
  const int h = 2 + (d ? static_cast<int>(d->items.size()) : 0);
  Rect r{screen.x, screen.y, screen.x + w * kCellWidthPixels, screen.y + h * kCellHeightPixels};
  const Rect s = ScreenRect();
  // A popup that would pass the screen's right or bottom edge is shifted back whole; only if that
  // pushes it past the left or top edge is it pinned at 0 with its size kept.
  if (r.right > s.right) {
    r.left -= r.right - s.right;
    r.right = s.right;
  }
  if (r.bottom > s.bottom) {
    r.top -= r.bottom - s.bottom;
    r.bottom = s.bottom;
  }
  if (r.left < 0) r = {0, r.top, r.width(), r.bottom};
  if (r.top < 0) r = {r.left, 0, r.right, r.height()};
  return r;
}

intptr_t PopupProc(Window w, uint32_t msg, intptr_t a, intptr_t b);

void OpenPopup(Menu m, Point screen, int position) {
  Tracker& t = T();
  // Sent before the size is measured, so items the owner adds, greys or checks here are already
  // part of the layout. b carries the position in the parent and whether this is a system menu.
  Send(t.owner, kMsgInitMenuPopup, m, PackPoint(position, t.system ? 1 : 0));
  CreateParams p;
  p.class_name = kMenuClass;
  p.rect = PopupRectAt(m, screen);
  // Created hidden and then shown without activation, so the owner keeps the focus while the menu
  // is open.
  p.style = kStylePopup | kStyleTopmost | kStyleHidden;
  Window win = CreateWin(p);
  Level lv;
  lv.menu = m;
  lv.win = win;
  // The first selectable item starts highlighted; a menu of only separators keeps sel at -1.
  if (MenuData* d = Data(m))
    for (size_t i = 0; i < d->items.size(); ++i)
      if (Selectable(d->items[i])) {
        lv.sel = static_cast<int>(i);
        break;
      }
  t.levels.push_back(lv);
  // The level's index in the stack; lookups here still go through LevelOfWindow by window handle.
  SetWindowData(win, static_cast<intptr_t>(t.levels.size() - 1));
  ShowWin(win, kShowNoActivate);
  // Notified only after the push, so the owner's handler sees the new level already open.
  Notify(t.owner, t.levels.back());
}

void CloseTop() {
  Tracker& t = T();
  if (t.levels.empty()) return;
  // Destroyed before it leaves the stack, so the stack never lists a window that is gone.
  DestroyWin(t.levels.back().win);
  t.levels.pop_back();
}

void CloseAll() {
  while (!T().levels.empty()) CloseTop();
}

// Opens the popup of bar item i (or stays in bar mode when the item has none).
void OpenBarItem(int i) {
  // Every open popup is closed first, so at most one bar item's popup chain is ever open.
  Tracker& t = T();
  MenuData* d = Data(t.bar);
  Node* n = Find(t.bar_window);
  if (!d || !n || i < 0 || i >= static_cast<int>(d->items.size())) return;
  CloseAll();
  t.bar_index = i;
  RedrawBar();
  const MenuItem& it = d->items[static_cast<size_t>(i)];
  // An item without a submenu is only highlighted; callers decide whether to choose it.
  if (!(it.flags & kMenuPopup) || !it.popup) {
    NotifyBar();
    return;
  }
  const std::vector<BarSlot> slots = BarLayout(*n);
  const Point o = WindowOriginOnScreen(*n);
  // The popup's left edge is one cell before the slot, under the blank before the label, and its
  // top is the row just under the bar.
  OpenPopup(it.popup,
            {o.x + (slots[static_cast<size_t>(i)].x0 - 1) * kCellWidthPixels,
             o.y + (BarRow(*n) + 1) * kCellHeightPixels},
            i);
}

void Choose(const MenuItem& it) {
  Tracker& t = T();
  // Greyed items, separators and popup items never end the loop; the key or click is simply
  // absorbed.
  if (it.flags & (kMenuGreyed | kMenuSeparator | kMenuPopup)) return;
  t.chosen = it.id;
  // Remembered separately, since t.system is lost when RunMenuLoop resets the tracker before
  // posting.
  t.chosen_system = t.system;
  t.done = true;
}

void OpenNested(Level& lv) {
  MenuData* d = Data(lv.menu);
  if (!d || lv.sel < 0) return;
  const MenuItem& it = d->items[static_cast<size_t>(lv.sel)];
  // Greyed submenus are not opened.
  if (!(it.flags & kMenuPopup) || !it.popup || (it.flags & kMenuGreyed)) return;
  const Rect r = ScreenRectOf(lv.win);
  // The submenu overlaps its parent's right frame by one cell, with its top on the parent row of
  // the highlighted item (row 0 is the frame).
  OpenPopup(it.popup, {r.right - kCellWidthPixels, r.top + (lv.sel + 1) * kCellHeightPixels},
            lv.sel);
}

void MoveSelection(Level& lv, int step) {
  MenuData* d = Data(lv.menu);
  if (!d || d->items.empty()) return;
  const int n = static_cast<int>(d->items.size());
  int i = lv.sel;
  for (int k = 0; k < n; ++k) {
    // Wraps around and skips separators, trying at most n positions. From no selection, Down picks
    // the first item and Up the last: -1 plus 1 gives 0, and 0 minus 1 gives n-1. Example: four
    // items with sel 3 and step 1 gives 0.
    i = ((i < 0 ? (step > 0 ? -1 : 0) : i) + step + n) % n;
    if (Selectable(d->items[static_cast<size_t>(i)])) break;
  }
  lv.sel = i;
  Invalidate(lv.win, nullptr);
  Notify(T().owner, lv);
}

void StepBar(int step) {
  Tracker& t = T();
  MenuData* d = Data(t.bar);
  if (!d || d->items.empty()) return;
  const int n = static_cast<int>(d->items.size());
  // With a popup open, moving along the bar opens the neighbour's popup, so the menu stays dropped
  // down; in bar mode only the highlight moves.
  const bool had_popup = !t.levels.empty();
  // Example: three items with bar_index 0 and step -1 gives (0-1+3)%3 = 2. An index of -1 counts
  // as 0.
  const int i = ((t.bar_index < 0 ? 0 : t.bar_index) + step + n) % n;
  if (had_popup) {
    OpenBarItem(i);
  } else {
    t.bar_index = i;
    RedrawBar();
    NotifyBar();
  }
}

// A character typed in the menu: an accelerator of the innermost menu, or the owner's answer.
void MenuLetter(char32_t ch) {
  Tracker& t = T();
  const char32_t want = Lower(ch);
  // Accelerators are looked up only in the innermost popup, or on the bar in bar mode.
  const Menu m = t.levels.empty() ? t.bar : t.levels.back().menu;
  MenuData* d = Data(m);
  if (!d) return;
  std::vector<int> matches;
  for (size_t i = 0; i < d->items.size(); ++i) {
    const Label l = SplitLabel(d->items[i].text);
    if (l.hot_char && Lower(l.hot_char) == want) matches.push_back(static_cast<int>(i));
  }
  if (matches.empty()) {
    // No accelerator matched: the owner answers. kMenuCharClose ends the loop, a high half of 2
    // chooses the item at the low half's position, and anything else beeps.
    const intptr_t r = Send(t.owner, kMsgMenuChar, static_cast<intptr_t>(ch), m);
    if (r == kMenuCharClose) {
      t.done = true;
    } else if ((r >> 16) == 2) {
      const int pos = static_cast<int>(r & 0xFFFF);
      if (pos < static_cast<int>(d->items.size())) Choose(d->items[static_cast<size_t>(pos)]);
    } else {
      Beep();
    }
    return;
  }
  // On the bar, a matching item opens its popup, or is chosen at once when it has none.
  if (t.levels.empty()) {
    OpenBarItem(matches[0]);
    if (!(d->items[static_cast<size_t>(matches[0])].flags & kMenuPopup))
      Choose(d->items[static_cast<size_t>(matches[0])]);
    return;
  }
  Level& lv = t.levels.back();
  // Several items share the letter: each press moves to the next one after the highlight,
  // wrapping, and nothing runs. Example: matches {1,4,6} with sel 4 gives 6, and sel 6 gives 1.
  if (matches.size() > 1) {
    auto it = std::upper_bound(matches.begin(), matches.end(), lv.sel);
    lv.sel = it == matches.end() ? matches[0] : *it;
    Invalidate(lv.win, nullptr);
    Notify(t.owner, lv);
    return;
  }
  lv.sel = matches[0];
  Invalidate(lv.win, nullptr);
  Notify(t.owner, lv);
  const MenuItem& item = d->items[static_cast<size_t>(lv.sel)];
  if (item.flags & kMenuPopup)
    OpenNested(lv);
  else
    Choose(item);
}

void MenuKey(uint32_t vk) {
  Tracker& t = T();
  // Bar mode, with no popup open: Left and Right move along the bar, and Down, Up or Enter open
  // the popup. Enter alone chooses an item without one. Escape or F10 ends the loop.
  if (t.levels.empty()) {  // bar mode
    switch (vk) {
      case kVkLeft:
        StepBar(-1);
        return;
      case kVkRight:
        StepBar(1);
        return;
      case kVkDown:
      case kVkUp:
      case kVkEnter: {
        MenuData* d = Data(t.bar);
        if (!d || t.bar_index < 0) return;
        const MenuItem& it = d->items[static_cast<size_t>(t.bar_index)];
        if (it.flags & kMenuPopup)
          OpenBarItem(t.bar_index);
        else if (vk == kVkEnter)
          Choose(it);
        return;
      }
      case kVkEscape:
      case kVkF10:
        t.done = true;
        return;
      default:
        return;
    }
  }
  Level& lv = t.levels.back();
  MenuData* d = Data(lv.menu);
  switch (vk) {
    case kVkUp:
      MoveSelection(lv, -1);
      return;
    case kVkDown:
      MoveSelection(lv, 1);
      return;
    // Right opens the highlighted submenu; otherwise, with a bar, it moves to the next bar item,
    // replacing the whole popup chain.
    case kVkRight: {
      if (d && lv.sel >= 0 && (d->items[static_cast<size_t>(lv.sel)].flags & kMenuPopup)) {
        OpenNested(lv);
      } else if (t.bar) {
        StepBar(1);
      }
      return;
    }
    // Left closes a nested popup; on the first popup it moves to the previous bar item instead.
    case kVkLeft:
      if (t.levels.size() > 1)
        CloseTop();
      else if (t.bar)
        StepBar(-1);
      return;
    case kVkEnter: {
      if (!d || lv.sel < 0) return;
      const MenuItem& it = d->items[static_cast<size_t>(lv.sel)];
      if (it.flags & kMenuPopup)
        OpenNested(lv);
      else
        Choose(it);
      return;
    }
    // Escape closes one level. Closing the last popup returns to bar mode when there is a bar, and
    // ends the loop when there is none.
    case kVkEscape:
      CloseTop();
      if (t.levels.empty()) {
        if (t.bar) {
          RedrawBar();
          NotifyBar();
        } else {
          t.done = true;
        }
      }
      return;
    case kVkF10:
      t.done = true;
      return;
    default:
      return;
  }
}

// Linear search; -1 for any window that is not an open popup, including the bar's own window.
int LevelOfWindow(Window w) {
  for (size_t i = 0; i < T().levels.size(); ++i)
    if (T().levels[i].win == w) return static_cast<int>(i);
  return -1;
}

// Handles a bar click at a screen point while tracking (or to start tracking).
bool BarClickAt(Node& n, Point screen) {
  Tracker& t = T();
  const Point o = WindowOriginOnScreen(n);
  // Screen x is turned into a cell column of the window, the same units as BarLayout's slots.
  const int cx = (screen.x - o.x) / kCellWidthPixels;
  const int w = n.rect.width() / kCellWidthPixels;
  if (Window child = MdiMaximizedChildOfFrame(n.handle)) {
    const int left = (n.style & (kStyleBorder | kStyleDialogFrame)) ? 1 : 0;
    // The three cells after the border are the maximised child's system box. The command is
    // posted, so the child handles it only after this loop has ended.
    if (cx >= left && cx < left + 3) {
      t.done = true;
      Post(child, kMsgSysCommand, kSysMouseMenu, 0);
      return true;
    }
    const bool boxes = ChildBoxesFit(n, BarLayout(n));
    // The minimise box is cells w-6 to w-4 and the restore box the last three; both can be clicked
    // only when ChildBoxesFit says they are drawn.
    if (boxes && cx >= w - 6 && cx < w - 3) {
      t.done = true;
      Post(child, kMsgSysCommand, kSysMinimize, 0);
      return true;
    }
    if (boxes && cx >= w - 3) {
      t.done = true;
      Post(child, kMsgSysCommand, kSysRestore, 0);
      return true;
    }
  }
  const std::vector<BarSlot> slots = BarLayout(n);
  for (size_t i = 0; i < slots.size(); ++i)
    if (cx >= slots[i].x0 && cx < slots[i].x1) {
      // Clicking the item whose popup is already open closes the popup but keeps tracking, in bar
      // mode.
      if (t.bar_index == static_cast<int>(i) && !t.levels.empty()) {
        CloseAll();
        RedrawBar();
        return true;
      }
      OpenBarItem(static_cast<int>(i));
      MenuData* d = Data(n.menu);
      if (d && !(d->items[i].flags & kMenuPopup)) Choose(d->items[i]);
      return true;
    }
  // False when the click hit no item or box; MenuBarClick then drops the tracking without running
  // the loop.
  return false;
}

// Returning true consumes the message; only messages that reach the default case go on to normal
// dispatch.
bool MenuFilter(Message& m, void*) {
  Tracker& t = T();
  switch (m.msg) {
    case kMsgKeyDown:
    case kMsgSysKeyDown:
      // Alt alone leaves menu mode.
      if (m.a == kVkAlt) {
        t.done = true;
        return true;
      }
      // Keys that give a printable character act as accelerators, except Enter, Escape and the
      // numeric pad range. The character comes from b when it carries one, and otherwise from the
      // key code with Shift.
      if (KeyCharacter(static_cast<uint32_t>(m.a), 0) > U' ' && m.a != kVkEnter &&
          m.a != kVkEscape && !(m.a >= kVkNumpad0 && m.a <= kVkDivide)) {
        // Letters and digits are handled as characters.
        const char32_t ch =
            KeyChar(m.b) ? KeyChar(m.b)
                         : KeyCharacter(static_cast<uint32_t>(m.a), m.modifiers & KEY_SHIFT_CODE);
        MenuLetter(ch);
        return true;
      }
      MenuKey(static_cast<uint32_t>(m.a));
      return true;
    case kMsgChar:
    case kMsgSysChar:
      if (m.a > U' ') MenuLetter(static_cast<char32_t>(m.a));
      return true;
    case kMsgKeyUp:
    case kMsgSysKeyUp:
      // Key releases are swallowed, so the window under the menu never sees half a keystroke.
      return true;
    case kMsgMouseMove: {
      const int li = LevelOfWindow(m.window);
      if (li < 0) return true;
      Level& lv = t.levels[static_cast<size_t>(li)];
      // The pointer's client y is turned into an item position; row 0 is the popup's frame.
      const int row = UnpackPoint(m.b).y / kCellHeightPixels - 1;
      MenuData* d = Data(lv.menu);
      // Hovering a different selectable row closes deeper popups and moves the highlight. Submenus
      // open only on a click or a key.
      if (d && row >= 0 && row < static_cast<int>(d->items.size()) && row != lv.sel &&
          Selectable(d->items[static_cast<size_t>(row)])) {
        while (static_cast<int>(t.levels.size()) > li + 1) CloseTop();
        lv.sel = row;
        Invalidate(lv.win, nullptr);
        Notify(t.owner, lv);
      }
      return true;
    }
    case kMsgLeftDown:
    case kMsgLeftUp:
    case kMsgLeftDouble:
    case kMsgRightDown:
    case kMsgRightUp:
    case kMsgMiddleDown:
    case kMsgMiddleUp: {
      const int li = LevelOfWindow(m.window);
      // A press outside every popup ends the loop, but a release there does not, so letting go
      // after the click that opened the menu keeps it open.
      if (li < 0) {
        if (m.msg == kMsgLeftDown || m.msg == kMsgRightDown || m.msg == kMsgMiddleDown)
          t.done = true;  // a click outside the menus closes them
        return true;
      }
      Level& lv = t.levels[static_cast<size_t>(li)];
      const int row = UnpackPoint(m.b).y / kCellHeightPixels - 1;
      MenuData* d = Data(lv.menu);
      if (!d || row < 0 || row >= static_cast<int>(d->items.size())) return true;
      const MenuItem& it = d->items[static_cast<size_t>(row)];
      if (!Selectable(it)) return true;
      while (static_cast<int>(t.levels.size()) > li + 1) CloseTop();
      if (lv.sel != row) {
        lv.sel = row;
        Invalidate(lv.win, nullptr);
        Notify(t.owner, lv);
      }
      // Left press opens a submenu, and left release chooses; Choose ignores popup and greyed
      // items, so releasing on them does nothing.
      if (m.msg == kMsgLeftDown && (it.flags & kMenuPopup))
        OpenNested(t.levels[static_cast<size_t>(li)]);
      else if (m.msg == kMsgLeftUp)
        Choose(it);
      return true;
    }
    case kMsgNcLeftDown:
    case kMsgNcLeftDouble: {
      // A double click on the box that opened a system menu closes the window.
      if (t.system && m.msg == kMsgNcLeftDouble && (m.a == kHitSysMenu || m.a == kHitMenu)) {
        t.chosen = kSysClose;
        t.chosen_system = true;
        t.done = true;
        return true;
      }
      Node* n = Find(m.window);
      // Clicks on the tracked bar are handled there; any other non-client click ends the loop.
      if (n && m.window == t.bar_window && m.a == kHitMenu) {
        BarClickAt(*n, UnpackPoint(m.b));
        return true;
      }
      t.done = true;
      return true;
    }
    default:
      return false;
  }
}

// Runs the menu loop until a choice or a cancel; posts the command.
int RunMenuLoop(bool post_command) {
  Tracker& t = T();
  const Window owner = t.owner;
  // Capture is released during the loop so popups receive mouse input. It is restored afterwards
  // only if that window still exists.
  const Window prev_capture = GetCapture();
  ReleaseCapture();
  RunModalLoop(&t.done, MenuFilter, nullptr, owner, 1);
  CloseAll();
  // The results are copied out before the reset, since the reset clears them. The reset also
  // clears active, so handlers of the messages below may start new tracking.
  const int chosen = t.chosen;
  const bool system = t.chosen_system;
  const Window bar_window = t.bar_window;
  t = Tracker{};
  if (bar_window) RedrawNonClient(bar_window);
  if (prev_capture && IsWin(prev_capture)) SetCapture(prev_capture);
  // A MenuSelect with zero arguments tells the owner that menu mode has ended.
  if (IsWin(owner)) Send(owner, kMsgMenuSelect, 0, 0);
  // The command is posted, not sent, so it runs after the loop has fully unwound. Id 0 is never
  // posted, but it is also what is returned when nothing was chosen.
  if (chosen && post_command && IsWin(owner)) {
    if (system)
      Post(owner, kMsgSysCommand, chosen, 0);
    else
      Post(owner, kMsgCommand, PackCommand(chosen, 0), 0);
  }
  return chosen;
}

bool BeginTracking(Window owner, Window bar_window, Menu bar, bool system) {
  Tracker& t = T();
  // Only one tracking runs at a time; a second request fails without touching the running one.
  if (t.active) return false;
  t = Tracker{};
  t.active = true;
  t.owner = owner;
  t.bar_window = bar_window;
  t.bar = bar;
  t.system = system;
  // Sent before any popup opens; bar is 0 for popups without a bar.
  Send(owner, kMsgInitMenu, bar, 0);
  return true;
}

// ---- Painting
// ------------------------------------------------------------------------------------

void DrawLabel(Painter& p, int x, int y, const Label& l, uint32_t fg, uint32_t bg, uint32_t hot) {
  // The whole label is drawn first, then the accelerator's cell is drawn again in the hot colour.
  p.DrawText32(x, y, l.text, fg, bg);
  if (l.hot >= 0) {
    Cell c{l.text[static_cast<size_t>(l.hot)], hot, bg, 0};
    p.PutCell(x + l.hot * kCellWidthPixels, y, c);
  }
}

intptr_t PopupProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case kMsgMouseActivate:
      // Clicking a popup never activates it, so the owner keeps the activation during menu mode.
      return kMaNoActivate;
    case kMsgPaint: {
      PaintInfo info;
      Painter* p = BeginPaint(w, &info);
      const int li = LevelOfWindow(w);
      // A window that is no longer an open level gets only its paint cycle completed.
      if (li >= 0) {
        const Level& lv = T().levels[static_cast<size_t>(li)];
        MenuData* d = Data(lv.menu);
        const Rect c = ClientRect(w);
        const uint32_t fg = GetSysColour(kColourMenu), bg = GetSysColour(kColourMenuBg);
        p->FillRect(c, bg);
        p->FrameRect(c, FrameStyle::kFlat, fg, bg);
        // Row layout: frame at column 0, check at column 2, label from column 3, keys after the
        // widest label plus two, arrow at wc-2, and frame at wc-1. Item i sits on row i+1.
        const int wc = c.width() / kCellWidthPixels;
        int lw = 0, kw = 0;
        if (d) PopupWidths(*d, &lw, &kw);
        for (size_t i = 0; d && i < d->items.size(); ++i) {
          const MenuItem& it = d->items[i];
          const int y = static_cast<int>(i + 1) * kCellHeightPixels;
          if (it.flags & kMenuSeparator) {
            // A separator crosses the full width, with tees joining the side frame lines.
            p->PutCell(0, y, Cell{U'├', fg, bg, 0});
            for (int x = 1; x < wc - 1; ++x)
              p->PutCell(x * kCellWidthPixels, y, Cell{U'─', fg, bg, 0});
            p->PutCell((wc - 1) * kCellWidthPixels, y, Cell{U'┤', fg, bg, 0});
            continue;
          }
          const bool sel = static_cast<int>(i) == lv.sel;
          const uint32_t ifg = (it.flags & kMenuGreyed) ? GetSysColour(kColourMenuGrey)
                               : sel                    ? GetSysColour(kColourMenuSelected)
                                                        : fg;
          const uint32_t ibg = sel ? GetSysColour(kColourMenuSelectedBg) : bg;
          p->FillRect({kCellWidthPixels, y, (wc - 1) * kCellWidthPixels, y + kCellHeightPixels},
                      ibg);
          if (it.flags & kMenuChecked) p->PutCell(2 * kCellWidthPixels, y, Cell{U'✓', ifg, ibg, 0});
          const Label l = SplitLabel(it.text);
          DrawLabel(*p, 3 * kCellWidthPixels, y, l, ifg, ibg,
                    (it.flags & kMenuGreyed) ? ifg : GetSysColour(kColourMenuHot));
          if (!l.keys.empty()) p->DrawText32((3 + lw + 2) * kCellWidthPixels, y, l.keys, ifg, ibg);
          if (it.flags & kMenuPopup)
            p->PutCell((wc - 2) * kCellWidthPixels, y, Cell{U'►', ifg, ibg, 0});
        }
      }
      EndPaint(w, p);
      return 0;
    }
    default:
      return DefaultProc(w, msg, a, b);
  }
}

// ---- Text definitions
// ----------------------------------------------------------------------------

struct Parser {
  std::istringstream in;
  std::string error;
  int line = 0;

  // Puts the current line number in front of the message and returns false, so callers can write
  // return p.Fail(...).
  bool Fail(const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }
};

// Splits on whitespace from offset from; an offset past the end gives no words.
std::vector<std::string> Words(const std::string& s, size_t from) {
  std::vector<std::string> out;
  std::istringstream ws(s.substr(std::min(from, s.size())));
  std::string w;
  while (ws >> w) out.push_back(w);
  return out;
}

// Reads lines until its END, filling menu. Blank lines and those starting with '#' or "//" are
// skipped, and the keyword is the leading run of letters. Example: POPUP "&File", then ITEM
// "&Open\tCtrl+O" 0x101 CHECKED, then END.
bool ParseInto(Parser& p, Menu menu, bool top) {
  std::string raw;
  while (std::getline(p.in, raw)) {
    ++p.line;
    size_t i = 0;
    while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
    if (i >= raw.size() || raw[i] == '#' || raw.compare(i, 2, "//") == 0) continue;
    size_t j = i;
    while (j < raw.size() && std::isalpha(static_cast<unsigned char>(raw[j]))) ++j;
    const std::string kw = raw.substr(i, j - i);
    if (kw == "END") {
      // END at the top level has no POPUP to close.
      if (top) return p.Fail("END without POPUP");
      return true;
    }
    if (kw == "SEPARATOR") {
      AppendSeparator(menu);
      continue;
    }
    if (kw != "ITEM" && kw != "POPUP") return p.Fail("unknown keyword '" + kw + "'");
    std::string label;
    if (!ReadQuotedText(raw, j, &label)) return p.Fail("a quoted label is expected");
    MenuItem item;
    item.text = label;
    for (const std::string& w : Words(raw, j)) {
      if (w == "CHECKED")
        item.flags |= kMenuChecked;
      else if (w == "GREYED")
        item.flags |= kMenuGreyed;
      else {
        try {
          size_t used = 0;
          // Base 0 lets stol read 0x hexadecimal and leading-zero octal. Trailing characters are
          // an error, and a later number replaces an earlier one.
          item.id = static_cast<int>(std::stol(w, &used, 0));
          if (used != w.size()) return p.Fail("bad number '" + w + "'");
        } catch (...) {
          return p.Fail("bad word '" + w + "'");
        }
      }
    }
    if (kw == "POPUP") {
      item.flags |= kMenuPopup;
      item.popup = CreatePopupMenu();
      // The nested block is read to its END before the POPUP item is inserted, so the item lands
      // after nothing of its own contents.
      if (!ParseInto(p, item.popup, false)) return false;
    }
    InsertItem(menu, -1, item);
  }
  // Input that runs out inside a POPUP is an error; at the top level, running out is the normal
  // end.
  if (!top) return p.Fail("POPUP without END");
  return true;
}

}  // namespace

// ---- Hooks of the core -------------------------------------------------------------------------

void detail::RegisterMenuClasses() {
  WindowClass cls;
  cls.name = kMenuClass;
  cls.proc = PopupProc;
  cls.background = GetSysColour(kColourMenuBg);
  RegisterWindowClass(cls);
}

void detail::MenuCleanup() {
  // Every handle issued before becomes unknown, and the handle counter starts again at 1.
  T() = Tracker{};
  G() = Globals{};
}

void detail::MenuBarPaint(Node& n, const Rect& screen_row) {
  MenuData* d = Data(n.menu);
  if (!d) return;
  Painter p(n.handle, true);
  const Point o = WindowOriginOnScreen(n);
  // The screen row is turned into window coordinates for painting.
  const int y = screen_row.top - o.y;
  const int x0 = screen_row.left - o.x, x1 = screen_row.right - o.x;
  const uint32_t fg = GetSysColour(kColourMenu), bg = GetSysColour(kColourMenuBg);
  // The whole row is cleared first, so cells right of the last item show the bar background.
  p.FillRect({x0, y, x1, y + kCellHeightPixels}, bg);
  const std::vector<BarSlot> slots = BarLayout(n);
  const bool boxes = ChildBoxesFit(n, slots);
  if (MdiMaximizedChildOfFrame(n.handle)) {
    p.DrawText32(x0, y, U"[■]", fg, bg);
    if (boxes) p.DrawText32(x1 - 6 * kCellWidthPixels, y, U"[↓][↕]", fg, bg);
  }
  const Tracker& t = T();
  for (size_t i = 0; i < d->items.size(); ++i) {
    const MenuItem& it = d->items[i];
    // An item is highlighted only while this window's own bar is being tracked.
    const bool sel = t.active && t.bar_window == n.handle && t.bar_index == static_cast<int>(i);
    const uint32_t ifg = (it.flags & kMenuGreyed) ? GetSysColour(kColourMenuGrey)
                         : sel                    ? GetSysColour(kColourMenuSelected)
                                                  : fg;
    const uint32_t ibg = sel ? GetSysColour(kColourMenuSelectedBg) : bg;
    const int x = slots[i].x0 * kCellWidthPixels;
    p.FillRect({x, y, slots[i].x1 * kCellWidthPixels, y + kCellHeightPixels}, ibg);
    DrawLabel(p, x + kCellWidthPixels, y, SplitLabel(it.text), ifg, ibg,
              (it.flags & kMenuGreyed) ? ifg : GetSysColour(kColourMenuHot));
  }
  // A maximised child has no caption of its own: its title stands at the bar's right, before the
  // child's buttons, in the room the items leave (cut at its start, so the file name stays).
  if (const Window child = MdiMaximizedChildOfFrame(n.handle); child != 0 && boxes) {
    // Seven cells before the row's end are kept free: six for the boxes and one blank. The title
    // starts no nearer than one blank after the items.
    const int right = x1 / kCellWidthPixels - 7;
    const int left = (slots.empty() ? BarStart(n) : slots.back().x1) + 1;
    const int room = right - left;
    std::u32string title = Utf8ToU32(GetText(child));
    if (room >= 4 && !title.empty()) {
      // A title too long for the room keeps its end: with room 10, "project/notes.txt" becomes "…"
      // plus its last 9 characters, "notes.txt". It is drawn right-aligned against the boxes.
      if (static_cast<int>(title.size()) > room)
        title = U"…" + title.substr(title.size() - static_cast<size_t>(room - 1));
      p.DrawText32((right - static_cast<int>(title.size())) * kCellWidthPixels, y, title, fg, bg);
    }
  }
}

bool detail::MenuBarClick(Node& n, Point screen) {
  if (!Data(n.menu) || T().active) return false;
  if (!BeginTracking(n.handle, n.handle, n.menu, false)) return false;
  // A click on no item or box drops the tracking without running the loop.
  if (!BarClickAt(n, screen)) {
    T() = Tracker{};
    return false;
  }
  // A box click ended tracking without a choice and already posted its command, so only the reset
  // and redraw remain. A chosen item still goes through RunMenuLoop, which closes, resets and
  // posts it.
  if (!T().done || T().chosen)
    RunMenuLoop(true);
  else {
    const Window bw = T().bar_window;
    T() = Tracker{};
    RedrawNonClient(bw);
  }
  return true;
}

void detail::TrackMenuBarFromKey(Window frame, char32_t ch) {
  Node* n = Find(frame);
  if (!n || !Data(n->menu) || T().active) return;
  if (!BeginTracking(frame, frame, n->menu, false)) return;
  // With no character, the first bar item is highlighted in bar mode. Otherwise the character acts
  // as an accelerator, and if it neither opened a popup nor chose an item, the loop is set to end
  // at once.
  if (ch == 0) {
    T().bar_index = 0;
    RedrawBar();
    NotifyBar();
  } else {
    MenuLetter(ch);
    if (T().levels.empty() && !T().chosen) T().done = true;
  }
  RunMenuLoop(true);
}

void detail::TrackSystemMenu(Window w) {
  if (T().active || !IsWin(w)) return;
  const Menu m = GetSystemMenu(w);
  const ShowState s = GetShowState(w);
  // Each entry is greyed when it would not change the state. Move needs a normal window, and Size
  // also needs a sizeable one.
  GreyItem(m, kSysRestore, s == ShowState::kNormal);
  GreyItem(m, kSysMinimize, s == ShowState::kMinimized);
  GreyItem(m, kSysMaximize, s == ShowState::kMaximized);
  GreyItem(m, kSysMove, s != ShowState::kNormal);
  GreyItem(m, kSysSize, s != ShowState::kNormal || !(GetStyle(w) & kStyleSizeable));
  if (!BeginTracking(w, 0, 0, true)) return;
  // The popup opens one row below the window's top-left corner.
  Point at{ScreenRectOf(w).left, ScreenRectOf(w).top + kCellHeightPixels};
  if (s == ShowState::kMaximized && (GetStyle(w) & kStyleMdiChild)) {
    // The box of a maximised child sits on the frame's menu bar: open below that row.
    if (Node* f = Find(GetTopLevel(w)); f && f->menu) {
      const Point o = WindowOriginOnScreen(*f);
      at = {o.x, o.y + (BarRow(*f) + 1) * kCellHeightPixels};
    }
  }
  OpenPopup(m, at, 0);
  RunMenuLoop(true);
}

// ---- The interface
// -------------------------------------------------------------------------------

Menu CreateMenuBar() {
  return NewMenu(true);
}
Menu CreatePopupMenu() {
  return NewMenu(false);
}

// Nested popups are collected before the erase, since the erase leaves d dangling; each is then
// destroyed in turn. A handle already gone just returns false.
bool DestroyMenu(Menu menu) {
  MenuData* d = Data(menu);
  if (!d) return false;
  std::vector<Menu> nested;
  for (const MenuItem& it : d->items)
    if (it.popup) nested.push_back(it.popup);
  G().menus.erase(menu);
  for (Menu m : nested) DestroyMenu(m);
  return true;
}

bool IsMenu(Menu menu) {
  return Data(menu) != nullptr;
}

bool InsertItem(Menu menu, int position, const MenuItem& item) {
  MenuData* d = Data(menu);
  if (!d) return false;
  MenuItem it = item;
  // Giving a submenu handle always makes the item a popup item.
  if (it.popup) it.flags |= kMenuPopup;
  // Any position outside 0..size, including -1, appends.
  if (position < 0 || position > static_cast<int>(d->items.size()))
    d->items.push_back(it);
  else
    d->items.insert(d->items.begin() + position, it);
  return true;
}

bool AppendItem(Menu menu, const std::string& text, int id, uint32_t flags, Menu popup) {
  MenuItem it;
  it.text = text;
  it.id = id;
  it.flags = flags;
  it.popup = popup;
  return InsertItem(menu, -1, it);
}

bool AppendSeparator(Menu menu) {
  return AppendItem(menu, "", 0, kMenuSeparator);
}

bool DeleteItemAt(Menu menu, int position) {
  MenuData* d = Data(menu);
  if (!d || position < 0 || position >= static_cast<int>(d->items.size())) return false;
  // An item owns its submenu, so deleting the item destroys it.
  const Menu popup = d->items[static_cast<size_t>(position)].popup;
  d->items.erase(d->items.begin() + position);
  if (popup) DestroyMenu(popup);
  return true;
}

// Search order: command items of this menu first, then each submenu depth-first, then popup items
// of this menu that carry the id. Separators match only a non-zero id. For id 0, popup items are
// never returned by the last loop.
Menu FindPopupHolding(Menu menu, int id) {
  MenuData* d = Data(menu);
  if (!d) return 0;
  for (const MenuItem& it : d->items)
    if ((!(it.flags & kMenuSeparator) || id != 0) && it.id == id && !(it.flags & kMenuPopup))
      return menu;
  for (const MenuItem& it : d->items)
    if (it.popup)
      if (Menu m = FindPopupHolding(it.popup, id)) return m;
  for (const MenuItem& it : d->items)
    if ((it.flags & kMenuPopup) && it.id == id && id != 0) return menu;
  return 0;
}

// The first position with the id; when id is 0, separators are skipped.
int FindItem(Menu menu, int id) {
  MenuData* d = Data(menu);
  if (!d) return -1;
  for (size_t i = 0; i < d->items.size(); ++i)
    if ((!(d->items[i].flags & kMenuSeparator) || id != 0) && d->items[i].id == id)
      return static_cast<int>(i);
  return -1;
}

bool DeleteItemById(Menu menu, int id) {
  const Menu holder = FindPopupHolding(menu, id);
  // An unknown id gives holder 0, and DeleteItemAt rejects the -1 position that FindItem returns.
  return holder && DeleteItemAt(holder, FindItem(holder, id));
}

bool ModifyItemAt(Menu menu, int position, const MenuItem& item) {
  MenuData* d = Data(menu);
  if (!d || position < 0 || position >= static_cast<int>(d->items.size())) return false;
  MenuItem& it = d->items[static_cast<size_t>(position)];
  // The old submenu is destroyed only when it is replaced with a different one; passing the same
  // handle keeps it.
  if (it.popup && it.popup != item.popup) DestroyMenu(it.popup);
  it = item;
  if (it.popup) it.flags |= kMenuPopup;
  return true;
}

bool ModifyItem(Menu menu, int id, const MenuItem& item) {
  const Menu holder = FindPopupHolding(menu, id);
  return holder && ModifyItemAt(holder, FindItem(holder, id), item);
}

bool TrimMenu(Menu menu, int id) {
  const Menu holder = FindPopupHolding(menu, id);
  if (!holder) return false;
  const int pos = FindItem(holder, id);
  if (pos < 0) return false;
  while (ItemCount(holder) > pos) DeleteItemAt(holder, ItemCount(holder) - 1);
  return true;
}

static MenuItem* ItemById(Menu menu, int id) {
  const Menu holder = FindPopupHolding(menu, id);
  // When no menu holds the id, holder is 0, and Data(0) is null.
  MenuData* d = Data(holder);
  const int pos = FindItem(holder, id);
  return d && pos >= 0 ? &d->items[static_cast<size_t>(pos)] : nullptr;
}

bool CheckItem(Menu menu, int id, bool checked) {
  MenuItem* it = ItemById(menu, id);
  if (!it) return false;
  it->flags = checked ? (it->flags | kMenuChecked) : (it->flags & ~kMenuChecked);
  return true;
}

bool GreyItem(Menu menu, int id, bool greyed) {
  MenuItem* it = ItemById(menu, id);
  if (!it) return false;
  it->flags = greyed ? (it->flags | kMenuGreyed) : (it->flags & ~kMenuGreyed);
  return true;
}

uint32_t GetItemFlags(Menu menu, int id) {
  MenuItem* it = ItemById(menu, id);
  // All bits set is returned for an id not found.
  return it ? it->flags : 0xFFFFFFFF;
}

int ItemCount(Menu menu) {
  MenuData* d = Data(menu);
  // -1 marks an unknown menu, distinct from an empty one (0).
  return d ? static_cast<int>(d->items.size()) : -1;
}

bool GetItem(Menu menu, int position, MenuItem* out) {
  MenuData* d = Data(menu);
  if (!d || position < 0 || position >= static_cast<int>(d->items.size())) return false;
  if (out) *out = d->items[static_cast<size_t>(position)];
  return true;
}

Menu GetSubMenu(Menu menu, int position) {
  MenuItem it;
  // 0 when the position is out of range or the item has no submenu.
  return GetItem(menu, position, &it) ? it.popup : 0;
}

bool SetWindowMenu(Window w, Menu menu) {
  Node* n = Find(w);
  // Menu 0 removes the bar. An unknown non-zero handle is rejected, and the previous menu is not
  // destroyed.
  if (!n || (menu && !Data(menu))) return false;
  n->menu = menu;
  InvalidateNode(*n, true);
  MarkLayoutDirty();
  const Rect c = ClientRectInParent(*n);
  // Adding or removing the bar changes the non-client area, so the window is told its new client
  // size.
  Send(w, kMsgSize, n->show == ShowState::kMaximized ? kSizeMaximized : kSizeRestored,
       PackPoint(c.width(), c.height()));
  return true;
}

Menu GetWindowMenu(Window w) {
  Node* n = Find(w);
  return n ? n->menu : 0;
}

void DrawMenuBar(Window w) {
  RedrawNonClient(w);
}

Menu GetSystemMenu(Window w) {
  if (!IsWin(w)) return 0;
  auto it = G().system_menus.find(w);
  // Built on first use and cached; it is built again if the cached menu was destroyed.
  if (it != G().system_menus.end() && IsMenu(it->second)) return it->second;
  const Menu m = CreatePopupMenu();
  // MDI children show the Ctrl+F4 close key and get an extra Next item.
  const bool mdi = (GetStyle(w) & kStyleMdiChild) != 0;
  AppendItem(m, "&Restore", kSysRestore);
  AppendItem(m, "Mi&nimize", kSysMinimize);
  AppendItem(m, "Ma&ximize", kSysMaximize);
  AppendItem(m, "&Move", kSysMove);
  AppendItem(m, "&Size", kSysSize);
  AppendSeparator(m);
  AppendItem(m, mdi ? "&Close\tCtrl+F4" : "&Close\tAlt+F4", kSysClose);
  if (mdi) AppendItem(m, "Nex&t\tCtrl+F6", kSysNextWindow);
  G().system_menus[w] = m;
  return m;
}

Menu LoadMenuFromText(const std::string& text, std::string* error) {
  Parser p;
  p.in.str(text);
  const Menu bar = CreateMenuBar();
  // The top level is always a bar. On any error the partial bar is destroyed and 0 returned, with
  // the message written only when error is given.
  if (!ParseInto(p, bar, true)) {
    DestroyMenu(bar);
    if (error) *error = p.error;
    return 0;
  }
  return bar;
}

void RegisterMenuResource(const std::string& name, const std::string& text) {
  // A second registration under the same name replaces the text.
  G().resources[name] = text;
}

Menu LoadMenuResource(const std::string& name) {
  auto it = G().resources.find(name);
  // The text is parsed again on every call, so each call returns a new menu.
  return it == G().resources.end() ? 0 : LoadMenuFromText(it->second);
}

// Returns 0 when the menu or owner is unknown, when another tracking is running, or when nothing
// was chosen.
int TrackPopupMenu(Menu popup, Point screen, Window owner, bool post_command) {
  if (!Data(popup) || !IsWin(owner)) return 0;
  if (!BeginTracking(owner, 0, 0, false)) return 0;
  OpenPopup(popup, screen, 0);
  return RunMenuLoop(post_command);
}

bool InMenuMode() {
  return T().active;
}
void EndMenuMode() {
  // Only flags the loop to stop; menu mode ends when the modal loop next checks done.
  if (T().active) T().done = true;
}

}  // namespace vq::platform
