// Dialogs: templates and their text format, the dialog window and manager (focus order, default
// and cancel buttons, accelerators), the controls (static text, edit field, combo box with its
// drop-down list, list box, push button), message boxes and the standard prompt dialogs.
#include "platform/dialog.h"
#include "platform/definition_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

#include "platform/internal.h"
#include "platform/paint.h"

namespace vq::platform {

using namespace detail;

namespace {

// Registered by RegisterDialogClasses; CreateDialogWindow chooses among them by the ControlKind
// value, so that order has to match the enum.
constexpr char kDialogClass[] = "#dialog";
constexpr char kStaticClass[] = "#static";
constexpr char kEditClass[] = "#edit";
constexpr char kComboClass[] = "#combo";
constexpr char kListClass[] = "#list";
constexpr char kButtonClass[] = "#button";
constexpr char kDropClass[] = "#droplist";
constexpr char kSpinClass[] = "OrvaneSpinControl";
constexpr char kNumberEditClass[] = "OrvaneEditControl";
constexpr char kNumberListClass[] = "OrvaneListControl";
// A held spin arrow steps once when pressed, again after 400 ms, and then every 50 ms until the
// button is released.
constexpr int kSpinTimer = 1;
constexpr int kSpinFirstDelayMs = 400;
constexpr int kSpinRepeatMs = 50;

// Bits answered to kMsgGetDialogCode; IsDialogMessage leaves a key to the focused control when
// that control's bit for it is set.
enum DialogCode : intptr_t {
  kWantArrows = 1,
  kWantTab = 2,
  kWantEnter = 4,
  kWantEscape = 8,
  kWantChars = 16
};

// Typing beyond 512 characters beeps and inserts nothing.
constexpr size_t kMaxEditChars = 512;

// State of one control, kept in Globals::ctls under its window. Text is UTF-32 so that caret,
// scroll and widths count characters; SyncText copies it into the window's own text.
struct Ctl {
  ControlKind kind = ControlKind::kStatic;
  bool is_default = false;
  std::u32string text;
  // Caret index, from 0 to text.size().
  size_t caret = 0;
  // Index of the first character shown in the edit field.
  size_t scroll = 0;
  // When set, the next typed character, Backspace or Delete replaces the whole text.
  bool select_all = false;
  std::vector<std::string> items;
  // Selected item, -1 for none; top is the first visible row of the list.
  int sel = -1;
  int top = 0;
  bool pressed = false;
  // The open drop-down window of a combo box, 0 when it is closed.
  Window drop = 0;
  // Number controls: the base the numbers are shown in (0: not a number control), a number
  // list's values beside its items, a spin control's buddy, range and the arrow held (+1, -1).
  int base = 0;
  std::vector<int64_t> values;
  Window buddy = 0;
  // Spin range, 0 to INT32_MAX unless kSpinSetRange changes it.
  int64_t minimum = 0, maximum = 0x7FFFFFFF;
  int held = 0;
};

// State of one dialog window, kept in Globals::dlgs until ForgetDialog removes it.
struct Dlg {
  DialogProc proc = nullptr;
  bool modal = false;
  bool ended = false;
  intptr_t result = 0;
  Window owner = 0;
  // The control that last had focus, given focus again when the dialog is activated again.
  Window last_focus = 0;
  int escape_id = kIdCancel;  // 0: Esc does nothing
  // Message boxes end on any clicked button; other dialogs end only on OK and Cancel.
  bool end_on_any_button = false;
};

// Every registry of this file; DialogReset replaces the whole object.
struct Globals {
  std::map<std::string, DialogTemplate> templates;
  std::map<Window, Ctl> ctls;
  std::map<Window, Dlg> dlgs;
};

Globals& G() {
  static Globals g;
  return g;
}

Ctl* CtlOf(Window w) {
  auto it = G().ctls.find(w);
  return it == G().ctls.end() ? nullptr : &it->second;
}

Dlg* DlgOf(Window w) {
  auto it = G().dlgs.find(w);
  return it == G().dlgs.end() ? nullptr : &it->second;
}

void SyncText(Window w, const Ctl& c) {
  // Keeps the window's own text in step with the control, so GetText and the window system see
  // edits.
  if (Node* n = Find(w)) n->text = U32ToUtf8(c.text);
}

void NotifyParent(Window w, int code) {
  // The parent gets kMsgCommand with the control's id and the notification code packed in a, and
  // the control window in b.
  Send(GetParent(w), kMsgCommand, PackCommand(GetWindowId(w), code), w);
}

// Children of a dialog in creation order.
std::vector<Window> Controls(Window dlg) {
  std::vector<Window> kids = GetChildren(dlg);
  // GetChildren returns newest first, so it is reversed to get creation order, which is also the
  // Tab order.
  std::reverse(kids.begin(), kids.end());
  return kids;
}

bool Focusable(Window w) {
  // Static controls never get kStyleTabStop in CreateDialogWindow, so Tab never stops on a label.
  return (GetStyle(w) & kStyleTabStop) && IsVisible(w) && IsEnabled(w);
}

void FocusControl(Window w, bool select_all) {
  if (Ctl* c = CtlOf(w);
      c && select_all && (c->kind == ControlKind::kEdit || c->kind == ControlKind::kCombo)) {
    // The caret goes to the end; an empty text is not marked as selected.
    c->select_all = !c->text.empty();
    c->caret = c->text.size();
    Invalidate(w, nullptr);
  }
  SetFocus(w);
}

// Moves focus among the focusable controls, or among buttons only. With four controls and focus
// outside them, +1 gives the first and -1 the last; from the first, -1 wraps to the last.
void StepFocus(Window dlg, int step, bool buttons_only) {
  std::vector<Window> order;
  for (Window w : Controls(dlg))
    if (Focusable(w) && (!buttons_only || GetClassName(w) == kButtonClass)) order.push_back(w);
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), GetFocus());
  int i = it == order.end() ? (step > 0 ? -1 : 0) : static_cast<int>(it - order.begin());
  const int n = static_cast<int>(order.size());
  // C++ % can be negative, so n is added back before the second %: ((0 - 1) % 4 + 4) % 4 is 3.
  i = ((i + step) % n + n) % n;
  FocusControl(order[static_cast<size_t>(i)], true);
}

Window DefaultButton(Window dlg) {
  // The first button marked default wins; with none, the item with id kIdOk is used, which is 0
  // when there is no such item.
  for (Window w : Controls(dlg))
    if (Ctl* c = CtlOf(w); c && c->kind == ControlKind::kButton && c->is_default) return w;
  return GetDialogItem(dlg, kIdOk);
}

void Click(Window button) {
  // A missing or disabled button sends no click.
  if (!IsWin(button) || !IsEnabled(button)) return;
  NotifyParent(button, kNotifyClicked);
}

// ---- Edit behaviour (edit fields and the edit part of combo boxes)
// -------------------------------

int EditWidth(Window w, const Ctl& c) {
  // A combo box loses one cell to its arrow; the width is never below one cell.
  int cells = ClientRect(w).width() / kCellWidthPixels;
  if (c.kind == ControlKind::kCombo) --cells;
  return std::max(cells, 1);
}

// Scrolls just enough to show the caret: with width 10, caret 12 and scroll 0, scroll becomes 3
// and the caret is drawn in cell 9.
void EditShow(Window w, Ctl& c) {
  const size_t width = static_cast<size_t>(EditWidth(w, c));
  if (c.caret < c.scroll) c.scroll = c.caret;
  if (c.caret >= c.scroll + width) c.scroll = c.caret - width + 1;
  // The system caret is moved only for the focused control, since only it owns the caret.
  if (GetFocus() == w) SetCaretPos(static_cast<int>(c.caret - c.scroll) * kCellWidthPixels, 0);
  Invalidate(w, nullptr);
}

void EditChanged(Window w, Ctl& c) {
  // Sync first and notify last, so a parent reading the text while handling the change sees the
  // new text.
  SyncText(w, c);
  EditShow(w, c);
  NotifyParent(w, kNotifyChange);
}

bool EditKey(Window w, Ctl& c, uint32_t vk, uint32_t mods) {
  // Returns true when the key was used. Moving keys clear the whole-text selection; Backspace or
  // Delete with it clears all text.
  const bool all = c.select_all;
  switch (vk) {
    case kVkLeft:
      c.select_all = false;
      if (c.caret > 0) --c.caret;
      break;
    case kVkRight:
      c.select_all = false;
      if (c.caret < c.text.size()) ++c.caret;
      break;
    case kVkHome:
      c.select_all = false;
      c.caret = 0;
      break;
    case kVkEnd:
      c.select_all = false;
      c.caret = c.text.size();
      break;
    case kVkBackspace:
    case kVkDelete:
      c.select_all = false;
      if (all) {
        c.text.clear();
        c.caret = 0;
      } else if (vk == kVkBackspace && c.caret > 0) {
        c.text.erase(--c.caret, 1);
      } else if (vk == kVkDelete && c.caret < c.text.size()) {
        c.text.erase(c.caret, 1);
      } else {
        // Nothing to delete at this end: the edit shows again but no change is reported.
        break;
      }
      EditChanged(w, c);
      return true;
    default:
      return false;
  }
  (void)mods;
  EditShow(w, c);
  return true;
}

void EditChar(Window w, Ctl& c, char32_t ch) {
  // Control characters and DEL are ignored.
  if (ch < U' ' || ch == 0x7F) return;
  // The selection is cleared before the length check, so typing over a full, selected text still
  // works.
  if (c.select_all) {
    c.text.clear();
    c.caret = 0;
    c.select_all = false;
  }
  if (c.text.size() >= kMaxEditChars) {
    Beep();
    return;
  }
  // The character is inserted at the caret and the caret moves past it.
  c.text.insert(c.caret++, 1, ch);
  EditChanged(w, c);
}

void PaintEdit(Painter& p, Window w, const Ctl& c) {
  const uint32_t fg = GetSysColour(kColourEdit), bg = GetSysColour(kColourEditBg);
  const int width = EditWidth(w, c);
  p.FillRect({0, 0, width * kCellWidthPixels, kCellHeightPixels}, bg);
  const std::u32string shown =
      c.text.substr(std::min(c.scroll, c.text.size()), static_cast<size_t>(width));
  // A whole-text selection is shown in selection colours only while the field has focus.
  if (c.select_all && GetFocus() == w)
    p.DrawText32(0, 0, shown, GetSysColour(kColourSelection), GetSysColour(kColourSelectionBg));
  else
    p.DrawText32(0, 0, shown, fg, bg);
}

// ---- List behaviour (list boxes and the drop-down list of combo boxes)
// ---------------------------

void ListSelect(Window notify_window, Ctl& c, int sel, bool notify) {
  // Clamps sel into the items, or to -1 when there are none; choosing the current item again
  // neither repaints nor notifies.
  if (c.items.empty())
    sel = -1;
  else
    sel = std::clamp(sel, 0, static_cast<int>(c.items.size()) - 1);
  if (sel == c.sel) return;
  c.sel = sel;
  // For a combo box the chosen item becomes the edit text, fully selected with the caret at its
  // end.
  if (c.kind == ControlKind::kCombo && sel >= 0) {
    c.text = Utf8ToU32(c.items[static_cast<size_t>(sel)]);
    c.caret = c.text.size();
    c.select_all = true;
    SyncText(notify_window, c);
    EditShow(notify_window, c);
    if (IsWin(c.drop)) Invalidate(c.drop, nullptr);
  }
  Invalidate(notify_window, nullptr);
  if (notify) NotifyParent(notify_window, kNotifySelChange);
}

bool ListKey(Window w, Ctl& c, uint32_t vk, int page) {
  switch (vk) {
    case kVkUp:
      // Up with no selection chooses the first item; ListSelect clamps every other move, so
      // PageDown near the end stops on the last item.
      ListSelect(w, c, c.sel < 0 ? 0 : c.sel - 1, true);
      return true;
    case kVkDown:
      ListSelect(w, c, c.sel + 1, true);
      return true;
    case kVkHome:
      ListSelect(w, c, 0, true);
      return true;
    case kVkEnd:
      ListSelect(w, c, static_cast<int>(c.items.size()) - 1, true);
      return true;
    case kVkPageUp:
      ListSelect(w, c, c.sel - page, true);
      return true;
    case kVkPageDown:
      ListSelect(w, c, c.sel + page, true);
      return true;
    default:
      return false;
  }
}

// Draws as many whole rows as the area holds from item top on, each cut to the area's width, with
// the selected row in selection colours.
void PaintItems(Painter& p, const Ctl& c, Rect area, int top) {
  const uint32_t fg = GetSysColour(kColourEdit), bg = GetSysColour(kColourEditBg);
  const int rows = area.height() / kCellHeightPixels;
  p.FillRect(area, bg);
  for (int r = 0; r < rows; ++r) {
    const int i = top + r;
    if (i >= static_cast<int>(c.items.size())) break;
    const bool sel = i == c.sel;
    const uint32_t f = sel ? GetSysColour(kColourSelection) : fg;
    const uint32_t b = sel ? GetSysColour(kColourSelectionBg) : bg;
    const int y = area.top + r * kCellHeightPixels;
    p.FillRect({area.left, y, area.right, y + kCellHeightPixels}, b);
    std::u32string t = Utf8ToU32(c.items[static_cast<size_t>(i)]);
    t = t.substr(0, static_cast<size_t>(area.width() / kCellWidthPixels));
    p.DrawText32(area.left, y, t, f, b);
  }
}

// Returns the top row that keeps sel visible: sel 12, top 0 and 8 rows give 5; sel 2 with top 5
// gives 2.
int KeepVisible(int sel, int top, int rows) {
  if (sel < 0) return top;
  if (sel < top) return sel;
  if (sel >= top + rows) return sel - rows + 1;
  return top;
}

// ---- Combo drop-down ---------------------------------------------------------------------------

void CloseDrop(Ctl& c) {
  // Resetting drop to 0 marks the list closed even when its window was already gone.
  if (IsWin(c.drop)) DestroyWin(c.drop);
  c.drop = 0;
}

void OpenDrop(Window combo, Ctl& c) {
  // Does nothing when the list is already open or has no items.
  if (IsWin(c.drop) || c.items.empty()) return;
  const Rect r = ScreenRectOf(combo);
  // At most 8 item rows, plus one frame row above and below: 3 items make a 5-row window.
  const int rows = std::min<int>(static_cast<int>(c.items.size()), 8);
  CreateParams p;
  p.class_name = kDropClass;
  p.rect = {r.left, r.bottom, r.right, r.bottom + (rows + 2) * kCellHeightPixels};
  const Rect s = ScreenRect();
  // When the list would pass the screen's bottom it opens above the combo box instead.
  if (p.rect.bottom > s.bottom)
    p.rect = {r.left, r.top - (rows + 2) * kCellHeightPixels, r.right, r.top};
  // Created hidden and shown without activation, so the combo box keeps focus and keyboard input.
  p.style = kStylePopup | kStyleTopmost | kStyleHidden;
  c.drop = CreateWin(p);
  // DropProc finds its combo box through this window data.
  SetWindowData(c.drop, static_cast<intptr_t>(combo));
  ShowWin(c.drop, kShowNoActivate);
  NotifyParent(combo, kNotifyDropDown);
}

intptr_t DropProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  const Window combo = static_cast<Window>(GetWindowData(w));
  Ctl* c = CtlOf(combo);
  switch (msg) {
    case kMsgMouseActivate:
      // Clicks in the list never activate it, so focus stays on the combo box.
      return kMaNoActivate;
    case kMsgPaint: {
      PaintInfo info;
      Painter* p = BeginPaint(w, &info);
      if (c) {
        const Rect r = ClientRect(w);
        // Two rows are taken by the frame.
        const int rows = r.height() / kCellHeightPixels - 2;
        c->top = KeepVisible(c->sel, c->top, rows);
        p->FillRect(r, GetSysColour(kColourEditBg));
        p->FrameRect(r, FrameStyle::kFlat, GetSysColour(kColourEdit), GetSysColour(kColourEditBg));
        PaintItems(*p, *c,
                   {kCellWidthPixels, kCellHeightPixels, r.right - kCellWidthPixels,
                    r.bottom - kCellHeightPixels},
                   c->top);
      }
      EndPaint(w, p);
      return 0;
    }
    case kMsgLeftDown:
    case kMsgLeftUp: {
      if (!c) return 0;
      // Row 0 of the window is the frame, so y = 40 gives row 1 and chooses item top + 1.
      const int row = UnpackPoint(b).y / kCellHeightPixels - 1;
      if (row >= 0 && c->top + row < static_cast<int>(c->items.size()))
        ListSelect(combo, *c, c->top + row, true);
      // Pressing only moves the selection; releasing also closes the list and returns focus to the
      // combo box.
      if (msg == kMsgLeftUp) {
        CloseDrop(*c);
        SetFocus(combo);
      }
      return 0;
    }
    default:
      return DefaultProc(w, msg, a, b);
  }
}

// ---- Control procedures ----------------------------------------------------------------------

intptr_t ControlCommon(Window w, Ctl& c, uint32_t msg, intptr_t a, intptr_t b) {
  // Messages shared by all control kinds: focus, text and the list messages, which also reach
  // number controls through ControlProc.
  switch (msg) {
    case kMsgSetFocus: {
      // Remembered so the dialog can give focus back on reactivation.
      if (Dlg* d = DlgOf(GetParent(w))) d->last_focus = w;
      if (c.kind == ControlKind::kEdit || c.kind == ControlKind::kCombo) {
        // A caret 2 pixels wide and one cell high.
        CreateCaret(w, 2, kCellHeightPixels);
        EditShow(w, c);
        ShowCaret(w);
      }
      Invalidate(w, nullptr);
      return 0;
    }
    case kMsgKillFocus:
      if (c.kind == ControlKind::kEdit || c.kind == ControlKind::kCombo) {
        DestroyCaret();
        c.select_all = false;
      }
      // Losing focus closes a combo box's open list.
      if (c.kind == ControlKind::kCombo) CloseDrop(c);
      Invalidate(w, nullptr);
      return 0;
    case kMsgSetText:
      // A null text counts as empty; the message then goes on so the window's own text changes as
      // well.
      c.text = Utf8ToU32(b ? reinterpret_cast<const char*>(b) : "");
      c.caret = c.text.size();
      c.scroll = 0;
      c.select_all = false;
      Invalidate(w, nullptr);
      return DefaultProc(w, msg, a, b);
    case kMsgDestroy:
      if (c.kind == ControlKind::kCombo) CloseDrop(c);
      return 0;
    case kListAddString:
      c.items.push_back(b ? reinterpret_cast<const char*>(b) : "");
      Invalidate(w, nullptr);
      // Returns the new item's index.
      return static_cast<intptr_t>(c.items.size()) - 1;
    case kListDeleteString:
      // Returns -1 for a bad index, else the count left; a selection past the new end moves to the
      // last item.
      if (a < 0 || a >= static_cast<intptr_t>(c.items.size())) return -1;
      c.items.erase(c.items.begin() + a);
      if (c.sel >= static_cast<int>(c.items.size())) c.sel = static_cast<int>(c.items.size()) - 1;
      Invalidate(w, nullptr);
      return static_cast<intptr_t>(c.items.size());
    case kListResetContent:
      c.items.clear();
      c.sel = -1;
      c.top = 0;
      Invalidate(w, nullptr);
      return 0;
    case kListGetCount:
      return static_cast<intptr_t>(c.items.size());
    case kListGetCurSel:
      return c.sel;
    case kListSetCurSel:
      // A negative index clears the selection and returns -1.
      if (a < 0) {
        c.sel = -1;
        Invalidate(w, nullptr);
        return -1;
      }
      if (a >= static_cast<intptr_t>(c.items.size())) return -1;
      c.sel = -2;  // forces the change (and the combo's text)
      ListSelect(w, c, static_cast<int>(a), false);
      c.select_all = false;
      return a;
    case kListGetText:
      // b must point to a std::string that receives the item; returns -1 for a bad index or null
      // b.
      if (a < 0 || a >= static_cast<intptr_t>(c.items.size()) || !b) return -1;
      *reinterpret_cast<std::string*>(b) = c.items[static_cast<size_t>(a)];
      return 0;
    default:
      return DefaultProc(w, msg, a, b);
  }
}

intptr_t ControlProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Ctl* cp = CtlOf(w);
  // A window of these classes with no Ctl entry behaves as a plain window.
  if (!cp) return DefaultProc(w, msg, a, b);
  Ctl& c = *cp;
  const uint32_t dfg = GetSysColour(kColourDialog), dbg = GetSysColour(kColourDialogBg);
  switch (msg) {
    case kMsgEraseBackground:
      // Returning 1 skips the background erase; painting below fills every control itself.
      return 1;
    case kMsgPaint: {
      PaintInfo info;
      Painter* p = BeginPaint(w, &info);
      const Rect r = ClientRect(w);
      switch (c.kind) {
        case ControlKind::kStatic: {
          p->FillRect(r, dbg);
          int hot = -1;
          // StripAmpersand drops the & and reports the hot letter's index, which is drawn again in
          // the hot colour if it fits the width.
          const std::u32string t = StripAmpersand(U32ToUtf8(c.text), &hot, nullptr);
          p->DrawText32(0, 0, t.substr(0, static_cast<size_t>(r.width() / kCellWidthPixels)), dfg,
                        dbg);
          if (hot >= 0 && hot < r.width() / kCellWidthPixels)
            p->PutCell(hot * kCellWidthPixels, 0,
                       Cell{t[static_cast<size_t>(hot)], GetSysColour(kColourMenuHot), dbg, 0});
          break;
        }
        case ControlKind::kEdit:
          PaintEdit(*p, w, c);
          break;
        case ControlKind::kCombo:
          PaintEdit(*p, w, c);
          // The combo's arrow takes its last cell.
          p->PutCell(r.right - kCellWidthPixels, 0,
                     Cell{U'▼', GetSysColour(kColourButton), GetSysColour(kColourButtonBg), 0});
          break;
        case ControlKind::kList: {
          const int rows = r.height() / kCellHeightPixels;
          c.top = KeepVisible(c.sel, c.top, rows);
          PaintItems(*p, c, r, c.top);
          break;
        }
        case ControlKind::kButton: {
          const bool focus = GetFocus() == w;
          const uint32_t bg =
              focus ? GetSysColour(kColourButtonFocus) : GetSysColour(kColourButtonBg);
          const uint32_t fg =
              IsEnabled(w) ? GetSysColour(kColourButton) : GetSysColour(kColourMenuGrey);
          p->FillRect(r, dbg);
          int hot = -1;
          const std::u32string label = StripAmpersand(U32ToUtf8(c.text), &hot, nullptr);
          const std::u32string face = U"[ " + label + U" ]";
          const int wc = r.width() / kCellWidthPixels;
          // The face "[ label ]" is centred: a 12-cell button with "[ OK ]" (6 cells) starts at
          // cell 3; the hot letter is 2 cells further in because of "[ ".
          const int x = std::max(0, (wc - static_cast<int>(face.size())) / 2);
          Font bold = 0;
          if (c.is_default) {
            FontSpec spec;
            spec.face = "button";
            spec.weight = 700;
            // One bold font is made on first use and made again whenever GetTextMetrics no longer
            // accepts it.
            static Font made = 0;
            if (!made || !GetTextMetrics(made, nullptr)) made = CreateFont(spec);
            bold = made;
          }
          p->SelectFont(bold);
          // A pressed button draws its face one cell to the right.
          p->DrawText32(x * kCellWidthPixels + (c.pressed ? kCellWidthPixels : 0), 0, face, fg, bg);
          if (hot >= 0)
            p->PutCell((x + 2 + hot) * kCellWidthPixels + (c.pressed ? kCellWidthPixels : 0), 0,
                       Cell{label[static_cast<size_t>(hot)], GetSysColour(kColourMenuHot), bg,
                            static_cast<uint8_t>(c.is_default ? kCellBold : 0)});
          break;
        }
        case ControlKind::kSpin:
        case ControlKind::kNumberEdit:
        case ControlKind::kNumberList:
          break;  // drawn by their own procedures
      }
      EndPaint(w, p);
      return 0;
    }
    case kMsgGetDialogCode:
      switch (c.kind) {
        case ControlKind::kEdit:
          return kWantArrows | kWantChars;
        case ControlKind::kCombo:
          // While its list is open a combo box also takes Enter and Escape, so they close the list
          // rather than the dialog.
          return kWantArrows | kWantChars | (IsWin(c.drop) ? kWantEnter | kWantEscape : 0);
        case ControlKind::kList:
          return kWantArrows;
        default:
          return 0;
      }
    case kMsgKeyDown:
    case kMsgSysKeyDown: {
      const uint32_t vk = static_cast<uint32_t>(a);
      // The key message carries only the key code in a, so the modifiers come from the current
      // message.
      const uint32_t mods = CurrentMessage().modifiers & kKeyModifierMask;
      switch (c.kind) {
        case ControlKind::kEdit:
          EditKey(w, c, vk, mods);
          return 0;
        case ControlKind::kCombo: {
          // F4, or Alt with Up or Down, opens or closes the list.
          const bool toggle =
              vk == kVkF4 || ((vk == kVkDown || vk == kVkUp) && (mods & KEY_ALT_CODE));
          if (toggle) {
            if (IsWin(c.drop))
              CloseDrop(c);
            else
              OpenDrop(w, c);
            return 0;
          }
          if (IsWin(c.drop) && (vk == kVkEnter || vk == kVkEscape)) {
            CloseDrop(c);
            return 0;
          }
          // Up, Down and the page keys always move the selection; Home and End do so only while
          // the list is open and otherwise move the caret.
          if (vk == kVkUp || vk == kVkDown || vk == kVkPageUp || vk == kVkPageDown ||
              (IsWin(c.drop) && (vk == kVkHome || vk == kVkEnd))) {
            ListKey(w, c, vk, 8);
            return 0;
          }
          // With Alt held (system key-down) the key is not used for editing.
          if (msg == kMsgKeyDown) EditKey(w, c, vk, mods);
          return 0;
        }
        case ControlKind::kList:
          // A page is one row less than the visible rows, and at least one row.
          ListKey(w, c, vk, std::max(1, ClientRect(w).height() / kCellHeightPixels - 1));
          return 0;
        case ControlKind::kButton:
          // Space clicks on key-down only, and never with Alt held.
          if (vk == kVkSpace && msg == kMsgKeyDown) Click(w);
          return 0;
        default:
          return 0;
      }
    }
    case kMsgChar:
      if (c.kind == ControlKind::kEdit || c.kind == ControlKind::kCombo)
        EditChar(w, c, static_cast<char32_t>(a));
      return 0;
    case kMsgLeftDown:
    case kMsgLeftDouble: {
      const Point pt = UnpackPoint(b);
      if (c.kind == ControlKind::kStatic) return 0;
      // A click focuses the control without selecting its text.
      FocusControl(w, false);
      if (c.kind == ControlKind::kButton) {
        c.pressed = true;
        // Capture brings the release here even off the button; it clicks only if released inside
        // (below).
        SetCapture(w);
        Invalidate(w, nullptr);
      } else if (c.kind == ControlKind::kEdit ||
                 (c.kind == ControlKind::kCombo &&
                  pt.x < ClientRect(w).width() - kCellWidthPixels)) {
        c.select_all = false;
        // The caret goes to the clicked cell, but never past the text's end.
        c.caret = std::min(c.text.size(),
                           c.scroll + static_cast<size_t>(std::max(0, pt.x / kCellWidthPixels)));
        EditShow(w, c);
      } else if (c.kind == ControlKind::kCombo) {
        if (IsWin(c.drop))
          CloseDrop(c);
        else
          OpenDrop(w, c);
      } else if (c.kind == ControlKind::kList) {
        // The clicked row picks the item; ListSelect clamps clicks below the last item.
        ListSelect(w, c, c.top + pt.y / kCellHeightPixels, true);
        if (msg == kMsgLeftDouble) NotifyParent(w, kNotifyDoubleClick);
      }
      return 0;
    }
    case kMsgLeftUp:
      if (c.kind == ControlKind::kButton && c.pressed) {
        c.pressed = false;
        ReleaseCapture();
        Invalidate(w, nullptr);
        if (ClientRect(w).contains(UnpackPoint(b))) Click(w);
      }
      return 0;
    default:
      return ControlCommon(w, c, msg, a, b);
  }
}

// ---- Number fields, number lists and spin controls
// -----------------------------------------------

std::string FormatNumber(int64_t v, int base) {
  // Hexadecimal shows the low 32 bits as unsigned upper-case digits, so -1 gives "FFFFFFFF"; base
  // 10 prints the signed value.
  char buf[32];
  if (base == 16)
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<uint32_t>(v)));
  else
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return buf;
}

// Reads a whole text as a number of the base (hexadecimal as a 32-bit pattern); false when it is
// empty, has another character or does not fit 32 bits.
bool ParseNumber(const std::u32string& text, int base, int64_t* out) {
  size_t i = 0;
  // A minus sign is accepted only in base 10.
  const bool negative = base == 10 && !text.empty() && text[0] == U'-';
  if (negative) ++i;
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char32_t ch = text[i];
    int d = -1;
    if (ch >= U'0' && ch <= U'9') d = static_cast<int>(ch - U'0');
    if (base == 16 && ch >= U'a' && ch <= U'f') d = static_cast<int>(ch - U'a') + 10;
    if (base == 16 && ch >= U'A' && ch <= U'F') d = static_cast<int>(ch - U'A') + 10;
    if (d < 0) return false;
    v = v * base + d;
    // Checked after each digit, so v never grows far enough to overflow; base 10 allows 2147483648
    // here only so that "-2147483648" can be read.
    if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return false;
  }
  // A hexadecimal pattern is read as signed 32 bits: "FFFFFFFF" gives -1.
  if (base == 16) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  if (negative) v = -v;
  // "2147483648" without a minus fails here, since it does not fit a signed 32-bit number.
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *out = v;
  return true;
}

bool DigitAllowed(const Ctl& c, char32_t ch) {
  if (ch < U' ') return true;  // editing keys arrive as key-down messages, not characters
  if (ch >= U'0' && ch <= U'9') return true;
  if (c.base == 16) return (ch >= U'a' && ch <= U'f') || (ch >= U'A' && ch <= U'F');
  // A minus is allowed only at the start, or when it replaces the whole selected text.
  return ch == U'-' && (c.caret == 0 || c.select_all);
}

void SetEditNumber(Window w, Ctl& c, int64_t v) {
  // Writes the number in the control's base and puts the caret at its end; no change is reported.
  c.text = Utf8ToU32(FormatNumber(v, c.base));
  c.caret = c.text.size();
  c.scroll = 0;
  c.select_all = false;
  SyncText(w, c);
  Invalidate(w, nullptr);
}

intptr_t NumberProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Ctl* cp = CtlOf(w);
  // A control with base 0 is not a number control and gets the plain control behaviour.
  if (!cp || cp->base == 0) return ControlProc(w, msg, a, b);
  Ctl& c = *cp;
  const bool list = c.kind == ControlKind::kList;
  switch (msg) {
    case kMsgChar:
      if (!list && !DigitAllowed(c, static_cast<char32_t>(a))) {
        Beep();
        return 0;
      }
      return ControlProc(w, msg, a, b);
    case kNumberGetBase:
      return c.base;
    case kNumberSetBase: {
      // Only 10 and 16 are accepted; the old base is returned.
      if (a != 10 && a != 16) return 0;
      const int old = c.base;
      if (list) {
        c.base = static_cast<int>(a);
        // Only items that have a stored value are written again in the new base.
        for (size_t i = 0; i < c.items.size() && i < c.values.size(); ++i)
          c.items[i] = FormatNumber(c.values[i], c.base);
        Invalidate(w, nullptr);
      } else {
        int64_t v = 0;
        // Text that does not parse in the old base is left as it is.
        const bool valid = ParseNumber(c.text, c.base, &v);
        c.base = static_cast<int>(a);
        if (valid) SetEditNumber(w, c, v);
      }
      return old;
    }
    case kNumberSetValue:
      if (list) return 0;
      // The value is cut to 32 bits before it is shown.
      SetEditNumber(w, c, static_cast<int32_t>(a));
      return 1;
    case kNumberGetValue: {
      int64_t v = 0;
      bool valid = false;
      if (list) {
        valid = c.sel >= 0 && c.sel < static_cast<int>(c.values.size());
        if (valid) v = c.values[static_cast<size_t>(c.sel)];
      } else {
        valid = ParseNumber(c.text, c.base, &v);
      }
      // b may point to a bool that receives the validity; an invalid value also returns 0.
      if (b) *reinterpret_cast<bool*>(b) = valid;
      return valid ? static_cast<intptr_t>(v) : 0;
    }
    case kNumberAddValue:
      if (!list) return -1;
      // values is padded to the item count, so strings added with kListAddString line up with a
      // value of 0.
      c.values.resize(c.items.size());
      c.values.push_back(static_cast<int32_t>(a));
      c.items.push_back(FormatNumber(static_cast<int32_t>(a), c.base));
      Invalidate(w, nullptr);
      return static_cast<intptr_t>(c.items.size()) - 1;
    case kListDeleteString:
      // Keeps values in step with items before the item is removed.
      if (a >= 0 && a < static_cast<intptr_t>(c.values.size()))
        c.values.erase(c.values.begin() + a);
      return ControlProc(w, msg, a, b);
    case kListResetContent:
      c.values.clear();
      return ControlProc(w, msg, a, b);
    default:
      return ControlProc(w, msg, a, b);
  }
}

// Steps the buddy's number by one, inside the range.
void SpinStep(Window w, Ctl& c, int step) {
  // Only a number edit buddy can be stepped. Text that does not parse starts from the minimum;
  // with range 0 to 10, "10" plus 1 stays 10.
  Ctl* buddy = CtlOf(c.buddy);
  if (!buddy || buddy->base == 0 || buddy->kind != ControlKind::kEdit) return;
  int64_t v = 0;
  if (!ParseNumber(buddy->text, buddy->base, &v)) v = c.minimum;
  v = std::clamp<int64_t>(v + step, c.minimum, c.maximum);
  SetEditNumber(c.buddy, *buddy, v);
  // The change is reported as coming from the buddy, as if it had been typed there.
  NotifyParent(c.buddy, kNotifyChange);
  (void)w;
}

intptr_t SpinProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Ctl* cp = CtlOf(w);
  if (!cp) return DefaultProc(w, msg, a, b);
  Ctl& c = *cp;
  const Rect r = ClientRect(w);
  // Two rows or more put the arrows one above the other.
  const bool tall = r.height() >= 2 * kCellHeightPixels;
  switch (msg) {
    case kMsgEraseBackground:
      return 1;
    case kMsgPaint: {
      PaintInfo info;
      Painter* p = BeginPaint(w, &info);
      const uint32_t fg = GetSysColour(kColourButton);
      const uint32_t bg = GetSysColour(GetFocus() == w ? kColourButtonFocus : kColourButtonBg);
      const uint32_t held = GetSysColour(kColourSelectionBg);
      p->FillRect(r, bg);
      // Up and down: one above the other when there is room, else down on the left, up on the
      // right.
      const Point up = tall ? Point{0, 0} : Point{kCellWidthPixels, 0};
      const Point down = tall ? Point{0, kCellHeightPixels} : Point{0, 0};
      p->PutCell(up.x, up.y, Cell{U'▲', fg, c.held > 0 ? held : bg, 0});
      p->PutCell(down.x, down.y, Cell{U'▼', fg, c.held < 0 ? held : bg, 0});
      EndPaint(w, p);
      return 0;
    }
    case kSpinSetRange:
      // The two limits may come in either order.
      c.minimum = std::min<int64_t>(a, b);
      c.maximum = std::max<int64_t>(a, b);
      return 1;
    case kMsgGetDialogCode:
      return kWantArrows;
    case kMsgKeyDown:
      // Up or Right steps up; Down or Left steps down.
      if (a == kVkUp || a == kVkRight) SpinStep(w, c, 1);
      if (a == kVkDown || a == kVkLeft) SpinStep(w, c, -1);
      return 0;
    case kMsgLeftDown:
    case kMsgLeftDouble: {
      const Point pt = UnpackPoint(b);
      // Tall: the top row steps up. Flat: the right cell steps up and the left one down.
      c.held = tall ? (pt.y < kCellHeightPixels ? 1 : -1) : (pt.x >= kCellWidthPixels ? 1 : -1);
      SetCapture(w);
      SpinStep(w, c, c.held);
      // The timer fires first after 400 ms; each firing steps and sets it again for 50 ms.
      SetTimer(w, kSpinTimer, kSpinFirstDelayMs, true);
      Invalidate(w, nullptr);
      return 0;
    }
    case kMsgTimer:
      if (a == kSpinTimer && c.held != 0) {
        SpinStep(w, c, c.held);
        SetTimer(w, kSpinTimer, kSpinRepeatMs, true);
      }
      return 0;
    case kMsgLeftUp:
      // Releasing stops the repeat and the capture.
      if (c.held != 0) {
        c.held = 0;
        KillTimer(w, kSpinTimer);
        ReleaseCapture();
        Invalidate(w, nullptr);
      }
      return 0;
    case kMsgSetFocus:
    case kMsgKillFocus:
      Invalidate(w, nullptr);
      if (msg == kMsgSetFocus)
        if (Dlg* d = DlgOf(GetParent(w))) d->last_focus = w;
      return 0;
    default:
      return DefaultProc(w, msg, a, b);
  }
}

// ---- The dialog window -------------------------------------------------------------------------

Window FirstFocusable(Window dlg) {
  // The first focusable control in creation order, or 0 when there is none.
  for (Window w : Controls(dlg))
    if (Focusable(w)) return w;
  return 0;
}

intptr_t DialogWndProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Dlg* d = DlgOf(w);
  // The dialog's procedure sees every message except paint first, and a nonzero result ends the
  // handling.
  if (d && d->proc && msg != kMsgPaint) {
    const intptr_t r = d->proc(w, msg, a, b);
    if (r) return r;
    // The procedure may have ended or forgotten the dialog, so its state is looked up again.
    d = DlgOf(w);
  }
  switch (msg) {
    case kMsgEraseBackground: {
      // a carries the Painter to fill.
      if (auto* p = reinterpret_cast<Painter*>(a))
        p->FillRect(ClientRect(w), GetSysColour(kColourDialogBg));
      return 1;
    }
    case kMsgCommand:
      // Only clicks from a control (b nonzero) end the dialog: OK or Cancel, or any button in a
      // message box.
      if (d && CommandCode(a) == kNotifyClicked && b &&
          (d->end_on_any_button || CommandId(a) == kIdOk || CommandId(a) == kIdCancel))
        EndDialog(w, CommandId(a));
      return 0;
    case kMsgClose:
      // Closing acts like a click on Cancel; with no Cancel item b is 0 and the dialog does not
      // end.
      Send(w, kMsgCommand, PackCommand(kIdCancel, kNotifyClicked), GetDialogItem(w, kIdCancel));
      return 0;
    case kMsgActivate:
      // Reactivation gives focus back to the last control without selecting its text; a first
      // focus selects all.
      if (a != kInactive && d) {
        const Window f =
            IsWin(d->last_focus) && IsChildOf(w, d->last_focus) ? d->last_focus : FirstFocusable(w);
        if (f) {
          FocusControl(f, f != d->last_focus);
          return 0;
        }
      }
      return DefaultProc(w, msg, a, b);
    case kMsgDestroy:
      // Destroyed from outside while it runs: the modal loop must still end.
      if (d && !d->ended) {
        d->ended = true;
        d->result = kIdCancel;
      }
      return 0;
    default:
      return DefaultProc(w, msg, a, b);
  }
}

Window CreateDialogWindow(const DialogTemplate& t, Window owner, DialogProc proc, bool modal,
                          intptr_t init) {
  // Template sizes are in cells, and the dialog is centred on whole cells: 56 x 8 on an 80 x 25
  // screen sits at cell 12, row 8.
  const Rect s = ScreenRect();
  const int w = t.width * kCellWidthPixels, h = t.height * kCellHeightPixels;
  const int x = std::max(0, (s.width() / kCellWidthPixels - t.width) / 2) * kCellWidthPixels;
  const int y = std::max(0, (s.height() / kCellHeightPixels - t.height) / 2) * kCellHeightPixels;
  CreateParams p;
  p.class_name = kDialogClass;
  p.title = t.caption;
  p.rect = {x, y, x + w, y + h};
  p.style = kStylePopup | kStyleTopmost | kStyleDialogFrame | kStyleCaption | kStyleHidden;
  const Window dlg = CreateWin(p);
  if (!dlg) return 0;
  // The Dlg entry exists before the controls and kMsgInitDialog, so the procedure already finds
  // it.
  Dlg& d = G().dlgs[dlg];
  d.proc = proc;
  d.modal = modal;
  d.owner = owner;
  Window previous = 0;
  for (const ControlTemplate& ct : t.controls) {
    CreateParams cp;
    static const char* const kClasses[] = {kStaticClass,     kEditClass,      kComboClass,
                                           kListClass,       kButtonClass,    kSpinClass,
                                           kNumberEditClass, kNumberListClass};
    // The class is chosen by the ControlKind value, so kClasses follows the enum's order.
    cp.class_name = kClasses[static_cast<int>(ct.kind)];
    cp.title = ct.text;
    cp.parent = dlg;
    cp.id = ct.id;
    cp.rect = {ct.x * kCellWidthPixels, ct.y * kCellHeightPixels,
               (ct.x + ct.width) * kCellWidthPixels, (ct.y + ct.height) * kCellHeightPixels};
    cp.style =
        kStyleChild | (ct.kind == ControlKind::kStatic ? 0u : static_cast<uint32_t>(kStyleTabStop));
    Ctl c;
    c.kind = ct.kind;
    c.is_default = ct.is_default;
    c.text = Utf8ToU32(ct.text);
    c.caret = c.text.size();
    // Number controls are stored as edit or list kinds with a base, which NumberProc checks.
    if (ct.kind == ControlKind::kNumberEdit || ct.kind == ControlKind::kNumberList) {
      c.kind = ct.kind == ControlKind::kNumberEdit ? ControlKind::kEdit : ControlKind::kList;
      c.base = ct.hex ? 16 : 10;
    }
    // A spin control's buddy is the control created just before it.
    if (ct.kind == ControlKind::kSpin) c.buddy = previous;
    const Window cw = CreateWin(cp);
    // A control whose window fails gets no Ctl entry, and a spin right after it gets 0 as buddy.
    if (cw) G().ctls[cw] = c;
    previous = cw;
  }
  // a carries the first focusable control and b the caller's init value.
  Send(dlg, kMsgInitDialog, static_cast<intptr_t>(FirstFocusable(dlg)), init);
  return dlg;
}

void ForgetDialog(Window dlg) {
  // Removes the state only; the caller destroys the window.
  for (Window c : GetChildren(dlg)) G().ctls.erase(c);
  G().dlgs.erase(dlg);
}

bool DialogFilter(Message& m, void* context) {
  // The context carries the dialog's window handle.
  return IsDialogMessage(static_cast<Window>(reinterpret_cast<uintptr_t>(context)), m);
}

char32_t LowerAscii(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

// Finds the control whose & letter is ch: a button is pressed, a static label focuses the next
// control. Returns false when none has it.
bool Accelerator(Window dlg, char32_t ch) {
  const std::vector<Window> controls = Controls(dlg);
  for (size_t i = 0; i < controls.size(); ++i) {
    Ctl* c = CtlOf(controls[i]);
    if (!c || !IsVisible(controls[i]) || !IsEnabled(controls[i])) continue;
    // Only buttons and labels carry & letters; letters are compared in lower case, so Alt+y
    // matches "&Yes".
    if (c->kind != ControlKind::kButton && c->kind != ControlKind::kStatic) continue;
    char32_t hot = 0;
    StripAmpersand(U32ToUtf8(c->text), nullptr, &hot);
    if (!hot || LowerAscii(hot) != LowerAscii(ch)) continue;
    if (c->kind == ControlKind::kButton) {
      FocusControl(controls[i], false);
      Click(controls[i]);
    } else {
      for (size_t k = i + 1; k < controls.size(); ++k)
        if (Focusable(controls[k])) {
          FocusControl(controls[k], true);
          break;
        }
    }
    return true;
  }
  return false;
}

// ---- Template text
// -------------------------------------------------------------------------------

bool ReadInts(const std::string& s, size_t i, std::vector<int>* out,
              std::vector<std::string>* words) {
  // Reads the rest of the line from i on: tokens starting with a digit or '-' are numbers in base
  // 0, so 0x10 is 16; other tokens go to words. A token such as "12x" fails.
  std::istringstream in(s.substr(std::min(i, s.size())));
  std::string w;
  while (in >> w) {
    if (!w.empty() && (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-')) {
      try {
        size_t used = 0;
        out->push_back(static_cast<int>(std::stol(w, &used, 0)));
        if (used != w.size()) return false;
      } catch (...) {
        return false;
      }
    } else {
      words->push_back(w);
    }
  }
  return true;
}

}  // namespace

// ---- Hooks of the core -------------------------------------------------------------------------

void detail::DialogReset() {
  // Drops all templates and control and dialog state.
  G() = Globals{};
}

void detail::RegisterDialogClasses() {
  // The five plain control classes share ControlProc; edit and combo boxes use the ibeam cursor.
  for (const char* name : {kStaticClass, kEditClass, kComboClass, kListClass, kButtonClass}) {
    WindowClass cls;
    cls.name = name;
    cls.proc = ControlProc;
    cls.style = kClassDoubleClicks;
    cls.cursor =
        std::string(name) == kEditClass || std::string(name) == kComboClass ? "ibeam" : "arrow";
    RegisterWindowClass(cls);
  }
  RegisterWindowClass(kSpinClass, SpinProc, kClassDoubleClicks, GetSysColour(kColourButtonBg));
  WindowClass numbers;
  numbers.name = kNumberEditClass;
  numbers.proc = NumberProc;
  numbers.style = kClassDoubleClicks;
  numbers.cursor = "ibeam";
  RegisterWindowClass(numbers);
  numbers.name = kNumberListClass;
  numbers.cursor = "arrow";
  RegisterWindowClass(numbers);
  RegisterWindowClass(kDialogClass, DialogWndProc, 0, GetSysColour(kColourDialogBg));
  RegisterWindowClass(kDropClass, DropProc, 0, GetSysColour(kColourEditBg));
  // The standard dialogs are registered again with the classes.
  RegisterStandardDialogs();
}

// ---- The interface
// -------------------------------------------------------------------------------

bool ParseDialogText(const std::string& text, std::vector<DialogTemplate>* out,
                     std::string* error) {
  // Line format: blank or '#' lines are skipped; "DIALOG "name" "caption" w h" opens a dialog,
  // "END" closes it, and each control is "KIND id "text" x y w h" with optional DEFAULT or HEX.
  // Errors read "line N: ...".
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  DialogTemplate* cur = nullptr;
  std::vector<DialogTemplate> result;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  while (std::getline(in, raw)) {
    ++line;
    size_t i = 0;
    while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
    if (i >= raw.size() || raw[i] == '#') continue;
    size_t j = i;
    while (j < raw.size() && std::isalpha(static_cast<unsigned char>(raw[j]))) ++j;
    const std::string kw = raw.substr(i, j - i);
    std::vector<int> nums;
    std::vector<std::string> words;
    if (kw == "DIALOG") {
      if (cur) return fail("DIALOG inside DIALOG");
      DialogTemplate t;
      // j moves past each quoted text in turn.
      if (!ReadQuotedText(raw, j, &t.name) || !ReadQuotedText(raw, j, &t.caption))
        return fail("DIALOG needs a name and a caption");
      if (!ReadInts(raw, j, &nums, &words) || nums.size() != 2 || !words.empty())
        return fail("DIALOG needs a width and a height");
      t.width = nums[0];
      t.height = nums[1];
      result.push_back(t);
      // cur is set only right after this push_back, and no other DIALOG can be pushed while it is
      // set, so it keeps pointing at the open dialog.
      cur = &result.back();
      continue;
    }
    if (kw == "END") {
      if (!cur) return fail("END without DIALOG");
      cur = nullptr;
      continue;
    }
    static const std::map<std::string, ControlKind> kKinds = {
        {"STATIC", ControlKind::kStatic},      {"EDIT", ControlKind::kEdit},
        {"COMBO", ControlKind::kCombo},        {"LIST", ControlKind::kList},
        {"BUTTON", ControlKind::kButton},      {"SPIN", ControlKind::kSpin},
        {"NUMEDIT", ControlKind::kNumberEdit}, {"NUMLIST", ControlKind::kNumberList}};
    auto k = kKinds.find(kw);
    if (k == kKinds.end()) return fail("unknown keyword '" + kw + "'");
    if (!cur) return fail(kw + " outside a DIALOG");
    ControlTemplate c;
    c.kind = k->second;
    std::vector<int> id;
    std::vector<std::string> none;
    // The id must be the only number between the keyword and the first quote.
    size_t q = raw.find('"', j);
    if (q == std::string::npos || !ReadInts(raw.substr(0, q), j, &id, &none) || id.size() != 1)
      return fail("a control needs an id and a quoted text");
    c.id = id[0];
    if (!ReadQuotedText(raw, q, &c.text)) return fail("a control needs a quoted text");
    if (!ReadInts(raw, q, &nums, &words) || nums.size() != 4)
      return fail("a control needs x, y, width and height");
    c.x = nums[0];
    c.y = nums[1];
    c.width = nums[2];
    c.height = nums[3];
    for (const std::string& w : words) {
      if (w == "DEFAULT")
        c.is_default = true;
      else if (w == "HEX" &&
               (c.kind == ControlKind::kNumberEdit || c.kind == ControlKind::kNumberList))
        c.hex = true;
      else
        return fail("unknown word '" + w + "'");
    }
    cur->controls.push_back(c);
  }
  if (cur) return fail("DIALOG without END");
  // Dialogs are appended only after the whole text has parsed, so an error adds nothing.
  if (out) out->insert(out->end(), result.begin(), result.end());
  return true;
}

void RegisterDialog(const DialogTemplate& dialog) {
  // A template with the same name replaces the older one.
  G().templates[dialog.name] = dialog;
}

bool RegisterDialogText(const std::string& text, std::string* error) {
  std::vector<DialogTemplate> list;
  if (!ParseDialogText(text, &list, error)) return false;
  for (const DialogTemplate& t : list) RegisterDialog(t);
  return true;
}

const DialogTemplate* FindDialog(const std::string& name) {
  // The pointer stays valid until the template is replaced or the registry is reset.
  auto it = G().templates.find(name);
  return it == G().templates.end() ? nullptr : &it->second;
}

void RegisterStandardDialogs() {
  // The prompt dialogs of the message line and the replace prompt of search and replace.
  static const char kStandard[] = R"(
DIALOG "DLGEDITPROMPT" "Prompt" 56 8
  STATIC 101 "" 2 1 50 1
  EDIT 103 "" 2 2 50 1
  BUTTON 1 "OK" 12 4 12 1 DEFAULT
  BUTTON 2 "Cancel" 30 4 12 1
END
DIALOG "DLGCOMBOPROMPT" "Prompt" 56 8
  STATIC 101 "" 2 1 50 1
  COMBO 102 "" 2 2 50 1
  BUTTON 1 "OK" 12 4 12 1 DEFAULT
  BUTTON 2 "Cancel" 30 4 12 1
END
DIALOG "DLGREPLACEPROMPT" "Text Replacement" 60 8
  STATIC 101 "Replace this occurrence of:" 2 1 54 1
  STATIC 102 "" 2 2 54 1
  BUTTON 3 "&Yes" 1 4 10 1 DEFAULT
  BUTTON 4 "&No" 12 4 10 1
  BUTTON 5 "&Once" 23 4 10 1
  BUTTON 6 "&Global" 34 4 11 1
  BUTTON 2 "Cancel" 46 4 11 1
END
)";
  // The result is not checked.
  RegisterDialogText(kStandard);
}

namespace {

// Options of one modal run: the id Escape clicks (0 beeps), whether any button ends it, and
// whether every top-level window is disabled.
struct ModalSetup {
  int escape_id = kIdCancel;
  bool end_on_any_button = false;
  bool task_modal = false;
};

intptr_t RunModal(const DialogTemplate& t, Window owner, DialogProc proc, intptr_t init,
                  const ModalSetup& setup) {
  const Window dlg = CreateDialogWindow(t, owner, proc, true, init);
  // Returns -1 when the dialog window cannot be created.
  if (!dlg) return -1;
  Dlg* d = DlgOf(dlg);
  d->escape_id = setup.escape_id;
  d->end_on_any_button = setup.end_on_any_button;
  // Disable the owner (or, task-modal, every top-level window) while the dialog runs.
  std::vector<Window> disabled;
  for (Window top : GetChildren(0)) {
    if (top == dlg || !IsEnabled(top)) continue;
    // Task-modal disables every enabled top-level window except menus; otherwise only the owner's
    // top-level window. Windows already disabled are left alone.
    if (setup.task_modal ? (GetClassName(top) != "#menu") : top == GetTopLevel(owner)) {
      EnableWin(top, false);
      disabled.push_back(top);
    }
  }
  const Window focus_before = GetFocus();
  ShowWin(dlg, kShowNormal);
  // The state is looked up again after ShowWin, since activation messages reach the dialog's
  // procedure.
  d = DlgOf(dlg);
  // Runs until d->ended is set, and DialogFilter sends each message through IsDialogMessage for
  // this dialog.
  const bool ended_normally = RunModalLoop(
      &d->ended, DialogFilter, reinterpret_cast<void*>(static_cast<uintptr_t>(dlg)), owner, 0);
  d = DlgOf(dlg);
  // A loop that ends any other way, or a dialog whose state is gone, gives Cancel.
  const intptr_t result = ended_normally && d ? d->result : static_cast<intptr_t>(kIdCancel);
  // Windows are enabled again before the dialog is destroyed; activation and focus then go back to
  // the owner and the earlier focus.
  for (Window w : disabled) EnableWin(w, true);
  ForgetDialog(dlg);
  DestroyWin(dlg);
  if (IsWin(owner)) SetActiveWindow(GetTopLevel(owner));
  if (IsWin(focus_before)) SetFocus(focus_before);
  return result;
}

// Each line of the text is wrapped on its own, breaking at the last space within width: at width
// 10, "hello big world" gives "hello big" and "world". A word with no space before the width is
// cut hard, and empty lines stay empty.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string para;
  while (std::getline(in, para)) {
    std::u32string rest = Utf8ToU32(para);
    if (rest.empty()) lines.push_back("");
    while (!rest.empty()) {
      if (rest.size() <= width) {
        lines.push_back(U32ToUtf8(rest));
        break;
      }
      size_t cut = rest.rfind(U' ', width);
      if (cut == std::u32string::npos || cut == 0) cut = width;
      lines.push_back(U32ToUtf8(rest.substr(0, cut)));
      rest = rest.substr(cut);
      while (!rest.empty() && rest[0] == U' ') rest.erase(0, 1);
    }
  }
  if (lines.empty()) lines.push_back("");
  return lines;
}

}  // namespace

intptr_t RunDialogTemplate(const DialogTemplate& t, Window owner, DialogProc proc, intptr_t init) {
  return RunModal(t, owner, proc, init, ModalSetup{});
}

int MessageBox(Window owner, const MessageBoxSpec& spec) {
  struct Button {
    const char* label;
    int id;
  };
  std::vector<Button> buttons;
  switch (spec.buttons) {
    case MessageBoxButtons::kOk:
      buttons = {{"OK", kIdOk}};
      break;
    case MessageBoxButtons::kOkCancel:
      buttons = {{"OK", kIdOk}, {"Cancel", kIdCancel}};
      break;
    case MessageBoxButtons::kYesNo:
      buttons = {{"&Yes", kIdYes}, {"&No", kIdNo}};
      break;
    case MessageBoxButtons::kYesNoCancel:
      buttons = {{"&Yes", kIdYes}, {"&No", kIdNo}, {"Cancel", kIdCancel}};
      break;
  }
  const char* icon = nullptr;
  switch (spec.icon) {
    case MessageBoxIcon::kError:
      icon = "[X]";
      break;
    case MessageBoxIcon::kWarning:
      icon = "[!]";
      break;
    case MessageBoxIcon::kInformation:
      icon = "[i]";
      break;
    case MessageBoxIcon::kQuestion:
      icon = "[?]";
      break;
    case MessageBoxIcon::kNone:
      break;
  }
  const std::vector<std::string> lines = Wrap(spec.text, 56);
  int text_w = 0;
  for (const std::string& l : lines)
    text_w = std::max(text_w, static_cast<int>(Utf8ToU32(l).size()));
  // The text starts at cell 7 beside an icon, else at cell 2.
  const int text_x = icon ? 7 : 2;
  const int button_w = 12;
  const int buttons_w = static_cast<int>(buttons.size()) * (button_w + 1) - 1;
  // The box is wide enough for the text, the buttons and the caption: two lines of 30 characters
  // with an icon and Yes, No, Cancel (38 cells) give 42.
  const int client_w = std::max(
      {text_x + text_w + 2, buttons_w + 4, static_cast<int>(Utf8ToU32(spec.caption).size()) + 10});
  DialogTemplate t;
  t.name = "#messagebox";
  t.caption = spec.caption;
  t.width = client_w + 2;
  t.height = static_cast<int>(lines.size()) + 6;
  // Labels use id -1; only buttons need ids.
  if (icon) t.controls.push_back({ControlKind::kStatic, -1, icon, 2, 1, 3, 1, false});
  for (size_t i = 0; i < lines.size(); ++i)
    t.controls.push_back(
        {ControlKind::kStatic, -1, lines[i], text_x, 1 + static_cast<int>(i), text_w, 1, false});
  const int by = static_cast<int>(lines.size()) + 2;
  const int bx = (client_w - buttons_w) / 2;
  // The default button index is clamped into the buttons.
  const int def = std::clamp(spec.default_button, 0, static_cast<int>(buttons.size()) - 1);
  for (size_t i = 0; i < buttons.size(); ++i)
    t.controls.push_back({ControlKind::kButton, buttons[i].id, buttons[i].label,
                          bx + static_cast<int>(i) * (button_w + 1), by, button_w, 1,
                          static_cast<int>(i) == def});
  ModalSetup setup;
  setup.end_on_any_button = true;
  setup.task_modal = spec.task_modal;
  // Escape clicks OK in an OK box, beeps in a Yes/No box, and clicks Cancel otherwise.
  setup.escape_id = spec.buttons == MessageBoxButtons::kOk      ? kIdOk
                    : spec.buttons == MessageBoxButtons::kYesNo ? 0
                                                                : kIdCancel;
  // On the first activation the default button gets focus, and returning 1 skips the usual
  // activation; later activations restore the last focus.
  static const DialogProc focus_default = [](Window dlg, uint32_t msg, intptr_t,
                                             intptr_t) -> intptr_t {
    if (msg != kMsgActivate) return 0;
    Dlg* d = DlgOf(dlg);
    if (d && d->last_focus) return 0;
    for (Window w : Controls(dlg))
      if (Ctl* c = CtlOf(w); c && c->kind == ControlKind::kButton && c->is_default) {
        FocusControl(w, false);
        return 1;
      }
    return 0;
  };
  const intptr_t r = RunModal(t, owner, focus_default, 0, setup);
  // A box that could not be created counts as Cancel.
  return r < 0 ? static_cast<int>(kIdCancel) : static_cast<int>(r);
}

intptr_t RunDialog(const std::string& name, Window owner, DialogProc proc, intptr_t init) {
  const DialogTemplate* t = FindDialog(name);
  if (!t) return -1;
  // The template is copied, so registering a new one under the same name during the dialog does
  // not change it.
  const DialogTemplate copy = *t;
  return RunDialogTemplate(copy, owner, proc, init);
}

Window CreateModelessDialog(const std::string& name, Window owner, DialogProc proc, intptr_t init) {
  const DialogTemplate* t = FindDialog(name);
  if (!t) return 0;
  const DialogTemplate copy = *t;
  // A modeless dialog runs in the caller's loop; EndDialog destroys it.
  const Window dlg = CreateDialogWindow(copy, owner, proc, false, init);
  if (dlg) ShowWin(dlg, kShowNormal);
  return dlg;
}

bool EndDialog(Window dialog, intptr_t result) {
  Dlg* d = DlgOf(dialog);
  if (!d) return false;
  d->ended = true;
  d->result = result;
  // A modeless dialog is forgotten and destroyed at once; a modal one is cleaned up by RunModal
  // after its loop sees ended.
  if (!d->modal) {
    ForgetDialog(dialog);
    DestroyWin(dialog);
  }
  return true;
}

bool IsDialogMessage(Window dlg, Message& m) {
  // Messages for other windows return false so the caller handles them.
  if (!IsWin(dlg) || !(m.window == dlg || IsChildOf(dlg, m.window))) return false;
  if (m.msg == kMsgKeyDown || m.msg == kMsgSysKeyDown) {
    const Window focus = GetFocus();
    const intptr_t code =
        focus && IsChildOf(dlg, focus) ? Send(focus, kMsgGetDialogCode, m.a, 0) : 0;
    const uint32_t mods = m.modifiers & kKeyModifierMask;
    const uint32_t vk = static_cast<uint32_t>(m.a);
    Dlg* d = DlgOf(dlg);
    // Arrows and Enter treat a focused button differently from other controls.
    const bool on_button = GetClassName(focus) == kButtonClass;
    if (vk == kVkTab && !(code & kWantTab) && !(mods & (KEY_CTRL_CODE | KEY_ALT_CODE))) {
      StepFocus(dlg, (mods & KEY_SHIFT_CODE) ? -1 : 1, false);
      return true;
    }
    if (vk == kVkEnter && !(code & kWantEnter) && !mods) {
      // Enter clicks the focused button, or else the default button.
      Click(on_button ? focus : DefaultButton(dlg));
      return true;
    }
    if (vk == kVkEscape && !(code & kWantEscape) && !mods) {
      if (d && d->escape_id)
        Send(dlg, kMsgCommand, PackCommand(d->escape_id, kNotifyClicked),
             GetDialogItem(dlg, d->escape_id));
      else
        Beep();
      return true;
    }
    // Arrow keys step between buttons only while a button has focus.
    if (on_button && (vk == kVkLeft || vk == kVkRight || vk == kVkUp || vk == kVkDown) && !mods) {
      StepFocus(dlg, vk == kVkLeft || vk == kVkUp ? -1 : 1, true);
      return true;
    }
    // Accelerators: Alt with a letter always tries them, and a plain letter does only when the
    // focused control does not take characters; Alt with no match beeps.
    const char32_t ch = KeyCharacter(vk, 0);
    if (ch > U' ' && ch < 0x7F && !(mods & KEY_CTRL_CODE) &&
        ((mods & KEY_ALT_CODE) || !(code & kWantChars))) {
      if (Accelerator(dlg, ch)) return true;
      if (mods & KEY_ALT_CODE) {
        Beep();
        return true;
      }
    }
  }
  // Every other message is translated and dispatched here, and still reported as handled.
  TranslateKeys(m);
  Dispatch(m);
  return true;
}

Window GetDialogItem(Window dialog, int id) {
  return GetChildById(dialog, id);
}

bool SetDialogItemText(Window dialog, int id, const std::string& text) {
  const Window w = GetDialogItem(dialog, id);
  if (!w) return false;
  SetText(w, text);
  return true;
}

std::string GetDialogItemText(Window dialog, int id) {
  const Window w = GetDialogItem(dialog, id);
  // Controls answer from their own text; other windows answer through GetText.
  if (Ctl* c = CtlOf(w)) return U32ToUtf8(c->text);
  return GetText(w);
}

}  // namespace vq::platform
