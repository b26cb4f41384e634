// The platform demo: frame, menu bar, MDI client with three text windows, message line, a
// message box and a prompt dialog with history. Menu commands:
//   File: New window, Prompt..., Message box..., Shell, Exit
//   Window: Tile, Tile vertically, Cascade, Arrange icons, Next, Close
#include "platform/demo/demo_app.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/paint.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/window.h"

namespace vq::platform::demo {
namespace {

// Each command id must equal the number after its ITEM line in kMenu, because that number is what
// the frame receives as the command id of a chosen item and what Command switches on.
enum Command : int {
  kCmdNew = 0x1005,
  kCmdPrompt = 0x1006,
  kCmdMessageBox = 0x1007,
  kCmdExit = 0x1004,
  kCmdTile = 0x150A,
  kCmdTileVertical = 0x150D,
  kCmdCascade = 0x150B,
  kCmdArrangeIcons = 0x150C,
  kCmdNext = 0x1501,
  kCmdClose = 0x1504,
  kCmdAbout = 0x1002,
  kCmdShell = 0x1008,
};

// Read by LoadMenuFromText; the item texts use the quoted-text escapes, so \t splits a label from
// its shortcut text.
constexpr char kMenu[] = R"(POPUP "&File"
  ITEM "&New window\tCtrl+N" 0x1005
  ITEM "&Prompt..." 0x1006
  ITEM "&Message box..." 0x1007
  ITEM "&Shell" 0x1008
  SEPARATOR
  ITEM "E&xit\tAlt+F4" 0x1004
END
POPUP "&Window"
  ITEM "&Tile" 0x150A
  ITEM "Tile &Vertically" 0x150D
  ITEM "&Cascade" 0x150B
  ITEM "Arrange &Icons" 0x150C
  SEPARATOR
  ITEM "&Next\tCtrl+F6" 0x1501
  ITEM "C&lose\tCtrl+F4" 0x1504
END
POPUP "&Help"
  ITEM "&About..." 0x1002
END
)";

// All demo state lives in one instance reached through D(); CreateDemo resets it to these defaults
// before it builds any window.
struct Demo {
  Window frame = 0, client = 0, message_line = 0;
  std::string message = "Welcome: F10 opens the menu, Ctrl+F6 walks the windows.";
  // Oldest entry first; PromptProc lists the entries newest first and appends each non-empty
  // answer.
  std::vector<std::string> history = {"first search", "second search"};
  // Counts every document window ever created, and is never decreased when one closes, so each new
  // window gets a new title and offset.
  int windows = 0;
};

Demo& D() {
  static Demo d;
  return d;
}

// The message line paints whatever D().message holds, so storing the text and invalidating the
// line is enough to show it.
void ShowMessage(const std::string& text) {
  D().message = text;
  Invalidate(D().message_line, nullptr);
}

const char* const kTexts[] = {
    "The platform layer draws every window into a surface of character cells.",
    "Each cell is 8 x 16 virtual pixels; backends decide how to show them.",
    "Menus, dialogs and message boxes are windows like any other.",
};

// A document window shows its title, then three of kTexts rotated by the number kept in its window
// data; window 1 shows kTexts[1], kTexts[2], kTexts[0] on rows 2 to 4.
intptr_t DocProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgPaint) {
    PaintInfo info;
    Painter* p = BeginPaint(w, &info);
    const int n = static_cast<int>(GetWindowData(w));
    p->DrawText(0, 0, GetText(w) + ":", 0x000080, 0xFFFFFF);
    for (int i = 0; i < 3; ++i)
      p->DrawText(0, (i + 2) * kCellHeightPixels, kTexts[(n + i) % 3], 0x000000, 0xFFFFFF);
    EndPaint(w, p);
    return 0;
  }
  // b is compared with w, so only the window named in b puts its title on the message line.
  if (msg == kMsgMdiActivate && static_cast<Window>(b) == w)
    ShowMessage("Active window: " + GetText(w));
  return MdiChildDefaultProc(w, msg, a, b);
}

intptr_t MessageLineProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  if (msg == kMsgPaint) {
    PaintInfo info;
    Painter* p = BeginPaint(w, &info);
    const Rect r = ClientRect(w);
    p->FillRect(r, 0xC0C0C0);
    // The message starts one cell in, leaving a gray margin on the left.
    p->DrawText(kCellWidthPixels, 0, D().message, 0x000000, 0xC0C0C0);
    // The count is taken from the MDI client's children at each paint, so it follows windows as
    // they are created and closed.
    const std::string status = "Windows: " + std::to_string(GetChildren(D().client).size());
    // Right-aligned with a one-cell margin: "Windows: 3" is 10 characters, so it starts 11 cells
    // left of the right edge.
    p->DrawText(r.right - static_cast<int>(status.size() + 1) * kCellWidthPixels, 0, status,
                0x000080, 0xC0C0C0);
    EndPaint(w, p);
    return 0;
  }
  return DefaultProc(w, msg, a, b);
}

void NewWindow() {
  Demo& d = D();
  // n is read before the increment, so the first window is number 0 and is titled "Document 1".
  const int n = d.windows++;
  // Each window is offset and grown from the one before; n = 0 gives {32, 32, 320, 144} (cells 4
  // to 40, rows 2 to 9), and n = 1 gives {80, 64, 368, 176}.
  const Window w = MdiCreateChild(
      d.client, "demo.doc", "Document " + std::to_string(n + 1),
      {(2 + 3 * n) * 8 * 2, (1 + n) * 16 * 2, (40 + 6 * n) * 8, (9 + 2 * n) * 16}, kStyleVScroll);
  // DocProc reads this number back to choose the rotation of its texts.
  SetWindowData(w, n);
  Invalidate(w, nullptr);
}

// Dialog procedure for DLGCOMBOPROMPT, whose items 101 and 102 are its label and combo box; it
// always returns 0, so the dialog's own handling still runs and the OK click still ends the
// dialog.
intptr_t PromptProc(Window dlg, uint32_t msg, intptr_t a, intptr_t) {
  if (msg == kMsgInitDialog) {
    SetDialogItemText(dlg, 101, "Search for:");
    const Window combo = GetDialogItem(dlg, 102);
    // Added in reverse, so the newest entry is at the top of the drop-down list.
    for (auto it = D().history.rbegin(); it != D().history.rend(); ++it)
      Send(combo, kListAddString, 0, reinterpret_cast<intptr_t>(it->c_str()));
    return 0;
  }
  // The OK click reaches this procedure before the dialog ends it, so the combo's text can still
  // be read here.
  if (msg == kMsgCommand && CommandId(a) == kIdOk) {
    const std::string text = GetDialogItemText(dlg, 102);
    // Empty answers are reported but are not kept in the history.
    if (!text.empty()) D().history.push_back(text);
    ShowMessage("You asked for: " + text);
  }
  return 0;
}

// Ids that match no case are ignored; each call ends by repainting the message line.
void Command(int id) {
  Demo& d = D();
  switch (id) {
    case kCmdNew:
      NewWindow();
      break;
    case kCmdPrompt:
      RunDialog("DLGCOMBOPROMPT", d.frame, PromptProc);
      break;
    case kCmdMessageBox: {
      MessageBoxSpec spec;
      spec.text = "Document 1 has been modified.\n\nSave changes?";
      spec.caption = "Demo";
      spec.buttons = MessageBoxButtons::kYesNoCancel;
      spec.icon = MessageBoxIcon::kQuestion;
      const int r = MessageBox(d.frame, spec);
      ShowMessage(r == kIdYes ? "Answered Yes." : r == kIdNo ? "Answered No." : "Cancelled.");
      break;
    }
    case kCmdShell: {
      // The shell gets the device (on a terminal: the normal screen in cooked mode) until it
      // ends; then the demo's screen comes back.
      const char* shell = std::getenv("SHELL");
      // An unset or empty SHELL falls back to /bin/sh.
      const std::string program = shell && *shell ? shell : "/bin/sh";
      const int status = CurrentBackend().RunForeground(
          [&program] { return terminal::RunProgramAndWait({program}); });
      // The status is whatever RunProgramAndWait returned inside RunForeground.
      ShowMessage("The shell ended with status " + std::to_string(status) + ".");
      break;
    }
    case kCmdExit:
      PostQuit(0);
      break;
    case kCmdTile:
      MdiTile(d.client, TileKind::kHorizontal);
      break;
    case kCmdTileVertical:
      MdiTile(d.client, TileKind::kVertical);
      break;
    case kCmdCascade:
      MdiCascade(d.client);
      break;
    case kCmdArrangeIcons:
      MdiArrangeIcons(d.client);
      break;
    case kCmdNext:
      MdiNext(d.client);
      break;
    case kCmdClose:
      // Closing through the system close command lets the child's own close handling run; when no
      // child is active, nothing happens.
      if (Window a = MdiGetActive(d.client)) Send(a, kMsgSysCommand, kSysClose, 0);
      break;
    case kCmdAbout: {
      MessageBoxSpec spec;
      spec.text = "Velquill platform demo.";
      spec.caption = "About";
      spec.icon = MessageBoxIcon::kInformation;
      MessageBox(d.frame, spec);
      break;
    }
    default:
      break;
  }
  // Repainting after every command keeps the window count in the status current, for example after
  // New window or Close.
  Invalidate(d.message_line, nullptr);
}

intptr_t FrameProc(Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Demo& d = D();
  switch (msg) {
    case kMsgSize: {
      // b packs the new size in pixels. The MDI client gets all but the last row and the message
      // line gets that row, so a height of 400 gives a client ending at 384 and a line from 384 to
      // 400.
      const Point size = UnpackPoint(b);
      const int line = kCellHeightPixels;
      // d.client and d.message_line stay 0 until CreateDemo creates them, so these checks skip a
      // size message that arrives earlier; std::max keeps the client's height from going negative
      // on a frame less than one row high.
      if (IsWin(d.client)) MoveWin(d.client, {0, 0, size.x, std::max(0, size.y - line)});
      if (IsWin(d.message_line)) MoveWin(d.message_line, {0, size.y - line, size.x, size.y});
      return 0;
    }
    case kMsgCommand:
      Command(CommandId(a));
      return 0;
    case kMsgMenuSelect:
      // Shown only when b is nonzero.
      if (b) ShowMessage("Menu item " + std::to_string(CommandId(a)));
      return 0;
    case kMsgDestroy:
      // Destroying the frame posts the quit message that ends PumpDemo and RunDemoLoop.
      PostQuit(0);
      return 0;
    default:
      return DefaultProc(w, msg, a, b);
  }
}

}  // namespace

uint32_t CreateDemo() {
  Demo& d = D();
  // Resetting makes a second call start again from one window count and the default history.
  d = Demo{};
  RegisterWindowClass("demo.frame", FrameProc, 0, 0x000000);
  RegisterWindowClass("demo.doc", DocProc);
  RegisterWindowClass("demo.msgline", MessageLineProc, 0, 0xC0C0C0);
  CreateParams p;
  p.class_name = "demo.frame";
  p.title = "Velquill demo";
  p.rect = ScreenRect();
  // The frame stays hidden while its menu and children are added; ShowWin maximises it once
  // everything exists.
  p.style = kStyleHidden;
  d.frame = CreateWin(p);
  SetWindowMenu(d.frame, LoadMenuFromText(kMenu));
  const Rect c = ClientRect(d.frame);
  // The client is sized from the frame's client area and leaves the last cell row for the message
  // line placed below it.
  d.client = MdiCreateClient(d.frame, {0, 0, c.right, c.bottom - kCellHeightPixels});
  CreateParams m;
  m.class_name = "demo.msgline";
  m.parent = d.frame;
  m.style = kStyleChild;
  m.rect = {0, c.bottom - kCellHeightPixels, c.right, c.bottom};
  d.message_line = CreateWin(m);
  ShowWin(d.frame, kShowMaximized);
  for (int i = 0; i < 3; ++i) NewWindow();
  // Creating the three windows can put an activation text on the message line, so the welcome text
  // is set again afterwards.
  ShowMessage("Welcome: F10 opens the menu, Ctrl+F6 walks the windows.");
  return d.frame;
}

namespace {

// The body of the application loop: MDI keys, the demo's own shortcut, then the usual
// translation and dispatch.
void Handle(Message& m) {
  // MDI keys such as Ctrl+F6 are tried first, so they never reach the demo's shortcut or the usual
  // translation.
  if (MdiTranslateKeys(D().client, m)) return;
  // Ctrl+N is recognised only when Ctrl is the only modifier held; the menu's "Ctrl+N" text is
  // just a label, so the key is handled here.
  if (m.msg == kMsgKeyDown && m.a == 'N' && (m.modifiers & kKeyModifierMask) == KEY_CTRL_CODE) {
    Command(kCmdNew);
    return;
  }
  TranslateKeys(m);
  Dispatch(m);
}

}  // namespace

// Never waits: it handles only the messages already queued and then presents the screen.
bool PumpDemo() {
  Message m;
  while (PeekNext(m, true)) {
    if (m.msg == kMsgQuit) {
      // The quit is posted again so a later loop, such as RunDemoLoop, still finds it and ends
      // with the same code.
      PostQuit(static_cast<int>(m.a));
      // The last drawn state is shown even when the pump stops at a quit.
      PresentScreen();
      return false;
    }
    Handle(m);
  }
  PresentScreen();
  return true;
}

int RunDemoLoop() {
  Message m;
  while (GetNext(m)) Handle(m);
  return static_cast<int>(m.a);
}

}  // namespace vq::platform::demo
