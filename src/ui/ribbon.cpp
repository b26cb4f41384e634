// The ribbon and the toolbox. Each bar is a record (shown bits, window, position and size, its
// controls and its buttons); the exported Ribbon... and Toolbox... twins are one-line calls into
// functions that take the bar. Buttons are drawn by the bar window itself: in the cell grid a
// button is its caption (or the name of its image, which a terminal cannot show) centred on the
// button face between bracket edges, drawn pushed in (the button-focus colour, shifted one cell)
// while pressed.
//
// Mouse on a bar: a press on a button captures the mouse and draws it pressed; moving off it
// raises it, moving back presses it again; releasing while pressed sends the bar window a menu
// command with the button's identifier, which runs the bound command. A command already running
// through a bar is not started again.
#include "ui/ribbon.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "command/input/seams.h"
#include "ground/system_flags.h"
#include "platform/dialog.h"
#include "platform/paint.h"
#include "ui/menus.h"
#include "velquill/command.h"
#include "velquill/library.h"
#include "velquill/menus.h"

namespace vq::ui {

namespace pf = vq::platform;

namespace {

// Registered once by BarsStart. Both bar windows use this class, and so both use
// VQuillDlgControlWndProc.
constexpr const char* kBarClass = "OrvaneVQuillRibbon";
// UnusedId searches upward from here.
constexpr int kFirstFreeId = 100;

// Either a drawn image or text button. Its position is in pixels in the bar's client coordinates.
struct Button {
  int kind = 3;  // 1 bitmap, 2 icon, 3 text
  bool pressed = false;
  std::string module;
  int x = 0, y = 0;
  int width = 0, height = 0;  // one more than the image or given size
  int id = 0;
  std::string name;  // image resource name, or the caption
  std::string command;
  std::string help;
};

// A child window of the bar. command runs on Enter inside the control or on the control's plain
// command message.
struct Control {
  int id = 0;
  pf::Window window = 0;
  std::string command;
  std::string windowName;
};

// shown holds system-flag bits. For the ribbon, RedrawRibbon stores both ribbon bits, but LayOut
// sees only the show bit.
struct Bar {
  bool ribbon = true;
  uint32_t shown = 0;
  pf::Window window = 0;
  int x = 0, y = 0;
  int height = 0;
  // Only stored here and clamped when queried.
  int bottomHeight = 0, rightWidth = 0;
  int width = 0;
  // Used only when BarsStart creates the window.
  uint32_t style = 0;
  std::vector<Control> controls;
  std::vector<Button> buttons;
  // Mouse state.
  int held = 0;    // identifier of the button under a press, 0 none
  int helpOn = 0;  // identifier of the button whose help is on the message line
  bool dragging = false;
  bool running = false;  // a bound command of this bar is running
  // False until the first LayOut, so the first RedrawRibbon counts as a change and places the
  // ribbon and fires its event.
  bool laidOut = false;
};

// The exported Ribbon... and Toolbox... functions act on these two records.
Bar g_ribbon;
Bar g_toolbox;
// The ribbon's parent. A ribbon with width 0 takes this window's client width.
pf::Window g_frame = 0;
bool g_sidebarView = false;
// Only stored and returned by RibbonTopHeight and RibbonLeftWidth.
int g_topHeight = 0, g_leftWidth = 0;
// Cursor of RibbonQFirstControl and RibbonQNextControl: ribbon buttons first, then controls.
size_t g_iterate = 0;

// Both services do nothing until they are filled in through BarServicesSlots, and BarsStop puts
// these back.
BarServices DefaultBarServices() {
  return BarServices{[] {}, [] {}};
}
BarServices g_barServices = DefaultBarServices();

// A hidden child one cell high. Its width stays 0, which means the frame's client width.
Bar FreshRibbon() {
  Bar b;
  b.ribbon = true;
  b.height = pf::kCellHeightPixels;
  b.style = pf::kStyleChild | pf::kStyleClipChildren | pf::kStyleHidden;
  return b;
}

// A hidden pop-up with border and caption at (400, 100), 20 cells wide and 4 high.
Bar FreshToolbox() {
  Bar b;
  b.ribbon = false;
  b.x = 400;
  b.y = 100;
  b.width = 20 * pf::kCellWidthPixels;
  b.height = 4 * pf::kCellHeightPixels;
  b.style = pf::kStylePopup | pf::kStyleBorder | pf::kStyleCaption | pf::kStyleHidden;
  return b;
}

// A null text gives an empty string. Otherwise the text is copied up to its NUL or `limit` bytes.
std::string Text(const char* s, size_t limit = 4096) {
  if (!s) return {};
  size_t n = 0;
  while (n < limit && s[n]) ++n;
  return std::string(s, n);
}

// A window of 0 never matches, even when a bar has no window yet.
Bar* BarOf(pf::Window w) {
  if (w && w == g_ribbon.window) return &g_ribbon;
  if (w && w == g_toolbox.window) return &g_toolbox;
  return nullptr;
}

// Returns the first button with the identifier, or null.
Button* FindButton(Bar& bar, int id) {
  for (Button& b : bar.buttons)
    if (b.id == id) return &b;
  return nullptr;
}

Control* FindControl(Bar& bar, int id) {
  for (Control& c : bar.controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Stored sizes are one more than the face, so a width of 21 gives right = x + 20. Each side is at
// least 1 pixel.
pf::Rect ButtonRect(const Button& b) {
  return {b.x, b.y, b.x + std::max(b.width - 1, 1), b.y + std::max(b.height - 1, 1)};
}

// While the side-bar view is off the ribbon shows only the buttons in its top band.
bool ButtonShown(const Bar& bar, const Button& b) {
  return !bar.ribbon || g_sidebarView || b.y < bar.height;
}

// The first shown button in list order that contains the point wins, so where buttons overlap the
// one added earlier is hit.
Button* ButtonAt(Bar& bar, pf::Point p) {
  for (Button& b : bar.buttons)
    if (ButtonShown(bar, b) && ButtonRect(b).contains(p)) return &b;
  return nullptr;
}

// Widened by a cell each way because PaintButton fills whole cells, rounding up past the button's
// rectangle.
void InvalidateButton(Bar& bar, const Button& b) {
  if (!bar.window) return;
  pf::Rect r = ButtonRect(b);
  r.right += pf::kCellWidthPixels;
  r.bottom += pf::kCellHeightPixels;
  pf::Invalidate(bar.window, &r);
}

// Every control with the identifier is removed and its window destroyed. Buttons are searched only
// when no control matched, and then only the first. A held button that is removed stops being
// held.
bool RemoveId(Bar& bar, int id) {
  bool removed = false;
  for (auto it = bar.controls.begin(); it != bar.controls.end();) {
    if (it->id == id) {
      if (pf::IsWin(it->window)) pf::DestroyWin(it->window);
      it = bar.controls.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) return true;
  for (auto it = bar.buttons.begin(); it != bar.buttons.end(); ++it)
    if (it->id == id) {
      InvalidateButton(bar, *it);
      if (bar.held == id) bar.held = 0;
      bar.buttons.erase(it);
      return true;
    }
  return false;
}

// Identifier 0 or an empty name gives 0. Otherwise any control or button with the same identifier
// is replaced, and the new button is added at the end.
int AddButton(Bar& bar, Button b) {
  if (b.id == 0 || b.name.empty()) return 0;
  RemoveId(bar, b.id);
  bar.buttons.push_back(std::move(b));
  InvalidateButton(bar, bar.buttons.back());
  return 1;
}

// An image button: in the cell grid its image is shown by name, so the size is the system icon
// size for icons and the name's width for bitmaps.
int AddImage(Bar& bar, int kind, const char* module, int x, int y, int id, const char* name,
             const char* command, const char* help) {
  Button b;
  b.kind = kind;
  b.module = Text(module, 260);
  b.name = Text(name, 260);
  b.id = id;
  b.command = Text(command);
  b.help = Text(help);
  // Icon positions are scaled by the icon size over 32. Example: with 16-pixel icons, x 64 becomes
  // 32.
  if (kind == 2) {
    const int iw = pf::GetMetric(pf::kMetricIconWidth), ih = pf::GetMetric(pf::kMetricIconHeight);
    b.x = x * iw / 32;
    b.y = y * ih / 32;
    b.width = iw + 1;
    b.height = ih + 1;
  } else {
    pf::BitmapGlyph glyph;
    const bool known = pf::FindBitmap(b.name, &glyph);
    b.x = x;
    b.y = y;
    // An unknown bitmap is as wide as its name plus two cells for the brackets, and one cell high.
    // Example: "save" is 6 cells wide, plus 1 pixel.
    b.width =
        (known ? glyph.width : static_cast<int>(b.name.size() + 2) * pf::kCellWidthPixels) + 1;
    b.height = (known ? glyph.height : pf::kCellHeightPixels) + 1;
  }
  return AddButton(bar, std::move(b));
}

int AddTextButton(Bar& bar, int x, int y, int width, int height, int id, const char* caption,
                  const char* command) {
  Button b;
  b.kind = 3;
  b.x = x;
  b.y = y;
  // A negative size counts as 0, which leaves a stored size of 1 and, through ButtonRect, a
  // 1-pixel face.
  b.width = std::max(width, 0) + 1;
  b.height = std::max(height, 0) + 1;
  b.id = id;
  b.name = Text(caption, 260);
  b.command = Text(command);
  return AddButton(bar, std::move(b));
}

int AddControl(Bar& bar, int x, int y, int width, int height, int id, uint32_t style,
               const char* className, const char* windowName) {
  const std::string cls = Text(className, 256);
  // Fails with 0 when the class name is empty or unregistered, the identifier is 0, or the bar has
  // no window yet.
  if (cls.empty() || id == 0 || !bar.window || !pf::FindClass(cls)) return 0;
  RemoveId(bar, id);
  pf::CreateParams p;
  p.class_name = cls;
  p.title = Text(windowName, 256);
  // Only the style bits a child may carry: never a pop-up or a hidden control.
  p.style = (style & (pf::kStyleBorder | pf::kStyleVScroll | pf::kStyleHScroll | pf::kStyleTabStop |
                      pf::kStyleGroup | pf::kStyleDisabled)) |
            pf::kStyleChild;
  // Negative sizes become 0.
  p.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  p.parent = bar.window;
  p.id = id;
  const pf::Window w = pf::CreateWin(p);
  if (!w) return 0;
  // The control starts with no bound command. Its title is kept for Iterate.
  bar.controls.push_back({id, w, {}, p.title});
  return 1;
}

// Works only on an existing button, with kind 1 to 3 and a non-empty name. A null help or command
// keeps the old one. The size is not recomputed. The face is invalidated before and after the
// change. Returns the identifier.
int SetItem(Bar& bar, int id, const char* module, int kind, int pressed, const char* name,
            const char* help, const char* command) {
  Button* old = FindButton(bar, id);
  if (!old || kind < 1 || kind > 3 || Text(name).empty()) return 0;
  Button b = *old;
  b.kind = kind;
  b.module = Text(module, 260);
  b.name = Text(name, 260);
  if (help) b.help = Text(help);
  if (command) b.command = Text(command);
  b.pressed = pressed != 0;
  InvalidateButton(bar, *old);
  *old = b;
  InvalidateButton(bar, *old);
  return id;
}

// Controls are searched before buttons. A null command gives an empty binding, which Binding
// reports as null.
int ControlAssign(Bar& bar, int id, const char* command) {
  if (Control* c = FindControl(bar, id)) {
    c->command = Text(command);
    return 1;
  }
  if (Button* b = FindButton(bar, id)) {
    b->command = Text(command);
    return 1;
  }
  return 0;
}

// A control is moved but keeps its size. A moved button is invalidated at both its old and new
// place.
int ControlPos(Bar& bar, int id, int x, int y) {
  if (Control* c = FindControl(bar, id)) {
    const pf::Rect r = pf::WindowRect(c->window);
    pf::MoveWin(c->window, {x, y, x + r.width(), y + r.height()});
    return 1;
  }
  if (Button* b = FindButton(bar, id)) {
    InvalidateButton(bar, *b);
    b->x = x;
    b->y = y;
    InvalidateButton(bar, *b);
    return 1;
  }
  return 0;
}

// The pointer goes into the record's string, so it lasts only until that record's command changes
// or the record is removed.
const char* Binding(Bar& bar, int id) {
  if (Control* c = FindControl(bar, id)) return c->command.empty() ? nullptr : c->command.c_str();
  if (Button* b = FindButton(bar, id)) return b->command.empty() ? nullptr : b->command.c_str();
  return nullptr;
}

// The lowest identifier from 100 up that no control or button of the bar uses.
int UnusedId(Bar& bar) {
  for (int id = kFirstFreeId;; ++id)
    if (!FindControl(bar, id) && !FindButton(bar, id)) return id;
}

// Buttons have no window, so their identifiers give 0.
uint32_t IdWindow(Bar& bar, int id) {
  const Control* c = FindControl(bar, id);
  return c ? c->window : 0;
}

int WindowId(Bar& bar, uint32_t w) {
  for (const Control& c : bar.controls)
    if (c.window == w) return c.id;
  return 0;
}

// ---- Layout
// --------------------------------------------------------------------------------------

pf::Rect WantedRect(const Bar& bar) {
  // The toolbox uses its own rectangle. The ribbon takes the frame's client width when its width
  // is 0.
  if (!bar.ribbon) return {bar.x, bar.y, bar.x + bar.width, bar.y + bar.height};
  const int width = bar.width > 0 ? bar.width : pf::ClientRect(g_frame).width();
  return {bar.x, bar.y, bar.x + width, bar.y + bar.height};
}

void LayOut(Bar& bar) {
  if (!bar.window) return;
  // The focus is remembered because hiding, moving or showing a bar can take it. It is restored
  // only if that window still exists and is visible.
  const pf::Window focus = pf::GetFocus();
  const bool frameMinimized = g_frame && pf::GetShowState(g_frame) == pf::ShowState::kMinimized;
  if (!bar.shown) {
    // A hidden ribbon is hidden only while visible, but the frame is laid out again either way. A
    // hidden toolbox is always hidden again.
    if (pf::IsVisible(bar.window) || !bar.ribbon) pf::ShowWin(bar.window, pf::kShowHide);
    if (bar.ribbon) g_barServices.layoutFrame();
  } else {
    const pf::Rect want = WantedRect(bar);
    // The frame is laid out before the ribbon moves, and only when the wanted rectangle differs.
    if (pf::WindowRect(bar.window) != want) {
      if (bar.ribbon) g_barServices.layoutFrame();
      pf::MoveWin(bar.window, want);
    }
    // Stays hidden while the frame is minimized, and is shown without being activated.
    pf::ShowWin(bar.window, frameMinimized ? pf::kShowHide : pf::kShowNoActivate);
  }
  bar.laidOut = true;
  if (focus && pf::IsWin(focus) && pf::IsVisible(focus) && pf::GetFocus() != focus)
    pf::SetFocus(focus);
}

uint32_t RedrawRibbon() {
  Bar& bar = g_ribbon;
  // On a change, y puts the ribbon at the top or a full height above it.
  const uint32_t shown = QSystemFlags() & (SYSFLAG_SHOW_RIBBON | SYSFLAG_SHOW_RIBBON_SIDEBAR);
  const bool changed = shown != bar.shown || !bar.laidOut;
  if (changed) bar.y = (shown & SYSFLAG_SHOW_RIBBON) ? 0 : -bar.height;
  // LayOut gets only the show bit, so the side-bar bit alone does not show the ribbon. Both bits
  // are then stored so that a side-bar change also counts as a change next time.
  bar.shown = shown & SYSFLAG_SHOW_RIBBON;
  LayOut(bar);
  bar.shown = shown;
  if (bar.window) pf::Invalidate(bar.window, nullptr);
  // The resize event fires only on a change of the shown bits or on the first layout.
  if (changed) EventTrigger(EVENT_RIBBON_RESIZE, 0);
  return bar.window;
}

uint32_t RedrawToolbox() {
  Bar& bar = g_toolbox;
  bar.shown = QSystemFlags() & SYSFLAG_SHOW_TOOLBOX;
  LayOut(bar);
  // The toolbox's real position is read back, so a move by the user survives the next layout.
  if (bar.window && bar.shown) {
    const pf::Rect r = pf::WindowRect(bar.window);
    bar.x = r.left;
    bar.y = r.top;
    pf::Invalidate(bar.window, nullptr);
  }
  return bar.window;
}

// ---- Painting
// ------------------------------------------------------------------------------------

void PaintButton(pf::Painter& p, const Button& b) {
  const pf::Rect r = ButtonRect(b);
  const uint32_t fg = pf::GetSysColour(pf::kColourButton);
  const uint32_t bg = pf::GetSysColour(b.pressed ? pf::kColourButtonFocus : pf::kColourButtonBg);
  // The face covers whole cells, rounding up. A rectangle 2.5 cells wide takes 3 cells.
  const int cells = std::max(1, (r.width() + pf::kCellWidthPixels - 1) / pf::kCellWidthPixels);
  const int rows = std::max(1, (r.height() + pf::kCellHeightPixels - 1) / pf::kCellHeightPixels);
  p.FillRect(
      {r.left, r.top, r.left + cells * pf::kCellWidthPixels, r.top + rows * pf::kCellHeightPixels},
      bg);
  // The caption on one line, centred; the edges of the face as brackets when there is room.
  const int inner = cells >= 3 ? cells - 2 : cells;
  std::string caption = b.name;
  // The caption is cut to the inner width in bytes.
  if (static_cast<int>(caption.size()) > inner) caption.resize(static_cast<size_t>(inner));
  // A pressed caption shifts one cell right only when at least two cells are spare, so it never
  // reaches the bracket.
  const int shift = b.pressed && inner - static_cast<int>(caption.size()) >= 2 ? 1 : 0;
  const int row = r.top + (rows - 1) / 2 * pf::kCellHeightPixels;
  // Example: 10 cells give inner 8. The caption "Save" starts 1 + (8 - 4) / 2 = 3 cells in, or 4
  // when pressed.
  const int left =
      r.left + ((cells >= 3 ? 1 : 0) + (inner - static_cast<int>(caption.size())) / 2 + shift) *
                   pf::kCellWidthPixels;
  p.DrawText(left, row, caption, fg, bg);
  if (cells >= 3) {
    p.DrawText(r.left, row, "[", fg, bg);
    p.DrawText(r.left + (cells - 1) * pf::kCellWidthPixels, row, "]", fg, bg);
  }
}

// Fills the whole client area with the button background and then paints the shown buttons.
// EndPaint runs even when BeginPaint gave no painter.
void Paint(Bar& bar) {
  pf::PaintInfo info;
  pf::Painter* p = pf::BeginPaint(bar.window, &info);
  if (p) {
    p->FillRect(pf::ClientRect(bar.window), pf::GetSysColour(pf::kColourButtonBg));
    for (const Button& b : bar.buttons)
      if (ButtonShown(bar, b)) PaintButton(*p, b);
  }
  pf::EndPaint(bar.window, p);
}

// ---- Commands and the mouse
// ----------------------------------------------------------------------

void Run(Bar& bar, const std::string& command) {
  // An empty command or one already running through the same bar is ignored, so a command cannot
  // start itself again through that bar.
  if (command.empty() || bar.running) return;
  g_barServices.focusEditor();
  Services().showStatus("");
  bar.running = true;
  // Resets running on every exit, including an exception. The display is updated only when no new
  // exception is unwinding past it.
  struct Done {
    Bar& bar;
    int unwinding = std::uncaught_exceptions();
    ~Done() {
      bar.running = false;
      if (std::uncaught_exceptions() == unwinding) g_inputSeams.updateDisplay();
    }
  } done{bar};
  LibFunctionExec(command.c_str());
}

// Off when the flag hides button messages. A button without help counts as none. The status
// changes only when the button under the mouse changes, and " " clears it.
void ShowHelp(Bar& bar, const Button* b) {
  if (QSystemFlags() & SYSFLAG_HIDE_BUTTON_MSGS) return;
  const int id = b && !b->help.empty() ? b->id : 0;
  if (id == bar.helpOn) return;
  bar.helpOn = id;
  Services().showStatus(id ? b->help.c_str() : " ");
}

// For id 1, the focused window and its parents up to the bar are searched for a control. Its
// command runs with the control's window and identifier appended, for example "cmd 1234 105". Ids
// 1 and 2 are handled before any button with those identifiers.
intptr_t OnCommand(Bar& bar, pf::Window w, intptr_t a, intptr_t b) {
  const int id = pf::CommandId(a);
  if (id == 1) {
    // Enter in a control: its bound command with the control's window and identifier.
    pf::Window focus = pf::GetFocus();
    const Control* found = nullptr;
    for (pf::Window c = focus; c && c != w && !found; c = pf::GetParent(c))
      for (const Control& ctl : bar.controls)
        if (ctl.window == c) found = &ctl;
    if (found && !found->command.empty())
      Run(bar,
          found->command + " " + std::to_string(found->window) + " " + std::to_string(found->id));
    return 0;
  }
  if (id == 2) {
    g_barServices.focusEditor();
    return 0;
  }
  if (const Button* btn = FindButton(bar, id)) {
    Run(bar, btn->command);
    return 0;
  }
  // A control's own command runs only for a notification code of 0 with no second value.
  if (const Control* c = FindControl(bar, id); c && pf::CommandCode(a) == 0 && b == 0)
    Run(bar, c->command);
  return 0;
}

// A press on a button that is already pressed, including one set pressed by SetItem, is ignored.
// Ctrl+Shift with the moving flag starts a drag of a ribbon button, which is not drawn pressed.
void OnLeftDown(Bar& bar, pf::Point p, intptr_t flags) {
  Button* b = ButtonAt(bar, p);
  if (!b || b->pressed) return;
  pf::SetCapture(bar.window);
  bar.held = b->id;
  bar.dragging = bar.ribbon && (QSystemFlags() & SYSFLAG_RIBBON_BUTTON_MOVES) &&
                 (flags & pf::kMouseCtrl) && (flags & pf::kMouseShift);
  if (!bar.dragging) {
    b->pressed = true;
    InvalidateButton(bar, *b);
  }
}

// While a button is held, its face follows whether the mouse is over it. Otherwise the help of the
// button under the mouse is shown.
void OnMouseMove(Bar& bar, pf::Point p) {
  if (bar.held) {
    Button* b = FindButton(bar, bar.held);
    if (!b || bar.dragging) return;
    const bool over = ButtonRect(*b).contains(p);
    if (over != b->pressed) {
      b->pressed = over;
      InvalidateButton(bar, *b);
    }
    return;
  }
  ShowHelp(bar, ButtonAt(bar, p));
}

// A drag moves the button's top-left corner to the release point, but only inside the client area.
// A click runs only if the button is still pressed; Send delivers the command straight to
// OnCommand.
void OnLeftUp(Bar& bar, pf::Point p) {
  if (!bar.held) return;
  pf::ReleaseCapture();
  const int id = bar.held;
  bar.held = 0;
  Button* b = FindButton(bar, id);
  if (!b) return;
  if (bar.dragging) {
    bar.dragging = false;
    if (pf::ClientRect(bar.window).contains(p)) {
      ControlPos(bar, id, p.x, p.y);
      EventTrigger(EVENT_RIBBON_BUTTON_MOVE, id);
    }
    return;
  }
  if (!b->pressed) return;
  b->pressed = false;
  InvalidateButton(bar, *b);
  pf::Send(bar.window, pf::kMsgCommand, pf::PackCommand(id, 0), 0);
}

}  // namespace

// The one shared record. BarsStop resets it to the no-op services.
BarServices& BarServicesSlots() {
  return g_barServices;
}

// Windows that are neither bar get the default handling. A double click counts as a press.
intptr_t VQuillDlgControlWndProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Bar* bar = BarOf(w);
  if (!bar) return pf::DefaultProc(w, msg, a, b);
  switch (msg) {
    case pf::kMsgPaint:
      Paint(*bar);
      return 0;
    case pf::kMsgLeftDown:
    case pf::kMsgLeftDouble:
      OnLeftDown(*bar, pf::UnpackPoint(b), a);
      return 0;
    case pf::kMsgMouseMove:
      OnMouseMove(*bar, pf::UnpackPoint(b));
      return 0;
    case pf::kMsgLeftUp:
      OnLeftUp(*bar, pf::UnpackPoint(b));
      return 0;
    case pf::kMsgCommand:
      return OnCommand(*bar, w, a, b);
    case pf::kMsgSysCommand:
      // A close from the system menu is posted as a close message. Close clears the bar's show
      // flag and redraws, which hides the bar but does not destroy it.
      if ((a & 0xFFF0) == pf::kSysClose) {
        pf::Post(w, pf::kMsgClose);
        return 0;
      }
      return pf::DefaultProc(w, msg, a, b);
    case pf::kMsgClose:
      SetSystemFlags(QSystemFlags() & ~static_cast<uint32_t>(bar->ribbon ? SYSFLAG_SHOW_RIBBON
                                                                         : SYSFLAG_SHOW_TOOLBOX));
      bar->ribbon ? RedrawRibbon() : RedrawToolbox();
      return 0;
    // Only the toolbox remembers its new position.
    case pf::kMsgMove:
      if (!bar->ribbon) {
        const pf::Rect r = pf::WindowRect(w);
        bar->x = r.left;
        bar->y = r.top;
      }
      return pf::DefaultProc(w, msg, a, b);
    default:
      return pf::DefaultProc(w, msg, a, b);
  }
}

// g_frame is set before creating anything because WantedRect reads the frame's width. The ribbon
// is a child of the frame, while the toolbox has no parent. The closing redraws apply the current
// flags.
void BarsStart(pf::Window frame) {
  g_frame = frame;
  if (!pf::FindClass(kBarClass)) {
    pf::WindowClass cls;
    cls.name = kBarClass;
    cls.proc = VQuillDlgControlWndProc;
    cls.background = pf::GetSysColour(pf::kColourButtonBg);
    pf::RegisterWindowClass(cls);
  }
  g_ribbon = FreshRibbon();
  g_toolbox = FreshToolbox();
  pf::CreateParams p;
  p.class_name = kBarClass;
  p.title = "Ribbon";
  p.parent = frame;
  p.style = g_ribbon.style;
  p.rect = WantedRect(g_ribbon);
  g_ribbon.window = pf::CreateWin(p);
  p.title = "Toolbox";
  p.parent = 0;
  p.style = g_toolbox.style;
  p.rect = WantedRect(g_toolbox);
  g_toolbox.window = pf::CreateWin(p);
  RedrawRibbon();
  RedrawToolbox();
}

// Destroys both windows and returns every global to its starting value, including the services.
void BarsStop() {
  for (Bar* bar : {&g_ribbon, &g_toolbox})
    if (bar->window && pf::IsWin(bar->window)) pf::DestroyWin(bar->window);
  g_ribbon = FreshRibbon();
  g_toolbox = FreshToolbox();
  g_frame = 0;
  g_sidebarView = false;
  g_topHeight = g_leftWidth = 0;
  g_iterate = 0;
  g_barServices = DefaultBarServices();
}

}  // namespace vq::ui

// ---- Exported functions
// ----------------------------------------------------------------------------

using namespace vq::ui;
namespace pf = vq::platform;

int RibbonAddIcon(const char* module, int x, int y, int id, const char* icon, const char* command,
                  const char* help) {
  return AddImage(g_ribbon, 2, module, x, y, id, icon, command, help);
}
int ToolboxAddIcon(const char* module, int x, int y, int id, const char* icon, const char* command,
                   const char* help) {
  return AddImage(g_toolbox, 2, module, x, y, id, icon, command, help);
}
int RibbonAddBitmap(const char* module, int x, int y, int id, const char* bitmap,
                    const char* command, const char* help) {
  return AddImage(g_ribbon, 1, module, x, y, id, bitmap, command, help);
}
int ToolboxAddBitmap(const char* module, int x, int y, int id, const char* bitmap,
                     const char* command, const char* help) {
  return AddImage(g_toolbox, 1, module, x, y, id, bitmap, command, help);
}
int RibbonAddButton(int x, int y, int width, int height, int id, const char* caption,
                    const char* command) {
  return AddTextButton(g_ribbon, x, y, width, height, id, caption, command);
}
int ToolboxAddButton(int x, int y, int width, int height, int id, const char* caption,
                     const char* command) {
  return AddTextButton(g_toolbox, x, y, width, height, id, caption, command);
}
// The first parameter is not used.
int RibbonAddControl(const char*, int x, int y, int width, int height, int id, uint32_t style,
                     const char* className, const char* windowName) {
  return AddControl(g_ribbon, x, y, width, height, id, style, className, windowName);
}
int ToolboxAddControl(const char*, int x, int y, int width, int height, int id, uint32_t style,
                      const char* className, const char* windowName) {
  return AddControl(g_toolbox, x, y, width, height, id, style, className, windowName);
}
// Kind 3 gets its help after creation. The result is the identifier on success and 0 on failure or
// for any other kind.
int RibbonAddItem(int id, const char* module, int x, int y, int width, int height, int kind,
                  const char* name, const char* help, const char* command) {
  int done = 0;
  if (kind == 3) {
    done = AddTextButton(g_ribbon, x, y, width, height, id, name, command);
    if (done) FindButton(g_ribbon, id)->help = Text(help);
  } else if (kind == 1 || kind == 2) {
    done = AddImage(g_ribbon, kind, module, x, y, id, name, command, help);
  }
  return done ? id : 0;
}
int RibbonSetItem(int id, const char* module, int kind, int pressed, const char* name,
                  const char* help, const char* command) {
  return SetItem(g_ribbon, id, module, kind, pressed, name, help, command);
}
int ToolboxSetItem(int id, const char* module, int kind, int pressed, const char* name,
                   const char* help, const char* command) {
  return SetItem(g_toolbox, id, module, kind, pressed, name, help, command);
}
int RibbonDelControl(int id) {
  return RemoveId(g_ribbon, id) ? 1 : 0;
}
int ToolboxDelControl(int id) {
  return RemoveId(g_toolbox, id) ? 1 : 0;
}
int RibbonControlAssign(int id, const char* command) {
  return ControlAssign(g_ribbon, id, command);
}
int ToolboxControlAssign(int id, const char* command) {
  return ControlAssign(g_toolbox, id, command);
}
int RibbonControlPos(int id, int x, int y) {
  return ControlPos(g_ribbon, id, x, y);
}
int ToolboxControlPos(int id, int x, int y) {
  // Identifier 0 moves the toolbox itself. A point past the screen is put 60 pixels in from that
  // edge, and negatives become 0. Example: x 5000 on a screen whose right edge is 1920 gives 1860.
  if (id != 0) return ControlPos(g_toolbox, id, x, y);
  const pf::Rect desk = pf::ScreenRect();
  if (x > desk.right) x = desk.right - 60;
  if (y > desk.bottom) y = desk.bottom - 60;
  x = std::max(x, 0);
  y = std::max(y, 0);
  g_toolbox.x = x;
  g_toolbox.y = y;
  ToolboxRedraw();
  return 1;
}
const char* RibbonQBinding(int id) {
  return Binding(g_ribbon, id);
}
const char* ToolboxQBinding(int id) {
  return Binding(g_toolbox, id);
}
int RibbonQUnusedID() {
  return UnusedId(g_ribbon);
}
int ToolboxQUnusedID() {
  return UnusedId(g_toolbox);
}
uint32_t RibbonQIDHWnd(int id) {
  return IdWindow(g_ribbon, id);
}
uint32_t ToolboxQIDHWnd(int id) {
  return IdWindow(g_toolbox, id);
}
int RibbonQHWndID(uint32_t window) {
  return WindowId(g_ribbon, window);
}
int ToolboxQHWndID(uint32_t window) {
  return WindowId(g_toolbox, window);
}
uint32_t RibbonRedraw() {
  return RedrawRibbon();
}
uint32_t ToolboxRedraw() {
  return RedrawToolbox();
}
int RibbonQHeight() {
  return g_ribbon.height;
}
int ToolboxQHeight() {
  return g_toolbox.height;
}
int RibbonQWidth() {
  return g_ribbon.width;
}
int ToolboxQWidth() {
  return g_toolbox.width;
}
uint32_t WinQHRibbon() {
  return g_ribbon.window;
}
uint32_t WinQHToolbox() {
  return g_toolbox.window;
}
// Only returns 1.
int RibbonDlg() {
  return 1;
}
int ToolboxDlg() {
  return 1;
}

namespace {

// Returns 1 for a button, 2 for a control and 0 at the end, with out cleared first. The texts
// point into the records.
int Iterate(RibbonControlInfo* out) {
  if (!out) return 0;
  *out = RibbonControlInfo{};
  if (g_iterate < g_ribbon.buttons.size()) {
    const Button& b = g_ribbon.buttons[g_iterate++];
    *out = {b.kind,         b.pressed ? 1 : 0, b.x,           b.y, b.width, b.height, b.id, 0,
            b.name.c_str(), b.command.c_str(), b.help.c_str()};
    return 1;
  }
  // Controls are numbered after the buttons.
  const size_t c = g_iterate - g_ribbon.buttons.size();
  if (c < g_ribbon.controls.size()) {
    ++g_iterate;
    const Control& ctl = g_ribbon.controls[c];
    const pf::Rect r = pf::WindowRect(ctl.window);
    *out = {0,
            0,
            r.left,
            r.top,
            r.width(),
            r.height(),
            ctl.id,
            ctl.window,
            ctl.windowName.c_str(),
            ctl.command.c_str(),
            ""};
    return 2;
  }
  return 0;
}

int FrameClient(bool height) {
  const pf::Rect r = pf::ClientRect(g_frame);
  return height ? r.height() : r.width();
}

bool FrameMinimized() {
  return g_frame && pf::GetShowState(g_frame) == pf::ShowState::kMinimized;
}

// A size given with either sign, as a positive number of at most 2^20 pixels, so that sums of a
// few sizes never overflow (and the lowest int, which has no negation, is never negated).
int Magnitude(int value) {
  // Example: -5 gives 5, and anything below -2^20, including the lowest int, gives 2^20.
  constexpr int kMaxSize = 1 << 20;
  return value < 0 ? (value < -kMaxSize ? kMaxSize : -value) : std::min(value, kMaxSize);
}

}  // namespace

int RibbonQFirstControl(RibbonControlInfo* out) {
  g_iterate = 0;
  return Iterate(out);
}
int RibbonQNextControl(RibbonControlInfo* out) {
  return Iterate(out);
}
int RibbonSetHeight(int value) {
  g_ribbon.height = Magnitude(value);
  RibbonRedraw();
  return g_ribbon.height;
}
int RibbonSetWidth(int value) {
  g_ribbon.width = Magnitude(value);
  RibbonRedraw();
  return g_ribbon.width;
}
int RibbonSetBottomHeight(int value) {
  g_ribbon.bottomHeight = Magnitude(value);
  RibbonRedraw();
  return RibbonQBottomHeight();
}
int RibbonSetRightWidth(int value) {
  g_ribbon.rightWidth = Magnitude(value);
  RibbonRedraw();
  return RibbonQRightWidth();
}
// Clamped to the frame's client height less the ribbon's height, and never below 0. Example:
// client 600, ribbon 30, stored 800 gives 570. Without a frame, or while it is minimized, the
// stored value is returned.
int RibbonQBottomHeight() {
  if (FrameMinimized() || !g_frame) return g_ribbon.bottomHeight;
  return std::max(0, std::min(g_ribbon.bottomHeight, FrameClient(true) - g_ribbon.height));
}
// The same clamp against the client width less the ribbon's width.
int RibbonQRightWidth() {
  if (FrameMinimized() || !g_frame) return g_ribbon.rightWidth;
  return std::max(0, std::min(g_ribbon.rightWidth, FrameClient(false) - g_ribbon.width));
}
int ToolboxSetHeight(int value) {
  // Half the caption height plus 4 pixels is added to the given height.
  g_toolbox.height = std::max(value, 0) + pf::GetMetric(pf::kMetricCaptionHeight) / 2 + 4;
  ToolboxRedraw();
  return g_toolbox.height;
}
int ToolboxSetWidth(int value) {
  g_toolbox.width = std::max(value, 0);
  ToolboxRedraw();
  return g_toolbox.width;
}
// A value of 0 or less only queries.
int RibbonTopHeight(int value) {
  if (value > 0) g_topHeight = value;
  return g_topHeight;
}
int RibbonLeftWidth(int value) {
  if (value > 0) g_leftWidth = value;
  return g_leftWidth;
}
// Turning the view on repaints the band below the ribbon's height, where the hidden buttons lie.
// Returns the previous state as 1 or 0.
int RibbonViewSidebar(int on) {
  const bool was = g_sidebarView;
  g_sidebarView = on != 0;
  if (g_sidebarView && !was && g_ribbon.window) {
    pf::Rect below = pf::ClientRect(g_ribbon.window);
    below.top = g_ribbon.height;
    pf::Invalidate(g_ribbon.window, &below);
  }
  return was ? 1 : 0;
}
