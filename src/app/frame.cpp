// The frame window, the subsystem registry and the frame's window procedures.
//
// Message order in the frame procedure: the two hand-off messages, the message hooks of
// SysRegisterMessageHandler, the system menu's subsystem entries, the active subsystem's frame
// procedure, then the frame's own handling (table in VQuillSysWndProc).
#include "app/frame.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/system.h"
#include "command/event.h"
#include "ground/system_flags.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "storage/file_buffers.h"
#include "storage/seams.h"
#include "store/block_store.h"
#include "ui/mouse.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/input.h"
#include "velquill/marks.h"
#include "velquill/menus.h"
#include "velquill/storage.h"
#include "velquill/system.h"
#include "velquill/util.h"

namespace vq {
namespace {

namespace pf = vq::platform;

// Window class of the frame: FrameCreate registers it only when it is not already known, then
// creates the frame with it.
constexpr char kFrameClass[] = "OrvaneVQuillWorkbench";
constexpr char kEditClass[] = "OrvaneEditClient";
// Subsystem ids count up from here, and VQuillSysWndProc treats a system command above 1001 and
// below nextId as a subsystem selection, so ids handed out must stay above 1001.
constexpr uint16_t kFirstSubSystem = 1002;
// The frame's own command handling answers this id with SysQuit, the same quit query as closing
// the frame.
constexpr int kMenuExit = 4100;
// VQuillSysWndProc hands this id to the menu-command hook instead of warning about it.
constexpr int kMenuWindowCommand = 4097;
constexpr int kMenuCommandPrompt = 0x17F0;  // File/Command...: the command prompt

// The menu bar the editor starts with when no "Editor" menu has been defined: the commands of the
// first day, each bound to the command it runs by the menu dispatcher.
constexpr char kEditorMenu[] = R"(POPUP "&File"
  ITEM "&Open...\tCtrl+E" 0x1006
  ITEM "&Save\tShift+F12" 0x1009
  ITEM "&Command..." 0x17F0
  SEPARATOR
  ITEM "E&xit\tCtrl+Q" 0x1004
END
POPUP "&Edit"
  ITEM "&Undo\tCtrl+U" 0x110D
  ITEM "&Redo\tCtrl+Y" 0x1104
  SEPARATOR
  ITEM "Select &lines" 0x1305
  ITEM "Cu&t" 0x1109
  ITEM "&Copy" 0x1108
  ITEM "&Paste" 0x110C
END
POPUP "&Buffer"
  ITEM "&Next" 0x1401
END
POPUP "&Window"
  ITEM "&Tile" 0x150A
  ITEM "&Cascade" 0x150B
  ITEM "&Next\tCtrl+F6" 0x1501
END
)";

// What the items of that menu run, until the menus bring their own dispatcher.
struct MenuCommand {
  // Matches an item id of kEditorMenu; the string is run with LibFunctionExec exactly as written,
  // arguments included.
  int id;
  const char* command;
};
// FrameMenuCommand searches this table after the prompt id and before its switch, so an id listed
// here would shadow the same id in the switch.
constexpr MenuCommand kEditorMenuCommands[] = {
    {0x1006, "BufEditFile"},   {0x1009, "BufWrite"},       {0x1004, "SysQuit 0"},
    {0x110D, "BufUndo"},       {0x1104, "BufRedo"},        {0x1305, "MarkBeginSel 3"},
    {0x1109, "BufCutToScrap"}, {0x1108, "BufCopyToScrap"}, {0x110C, "BufInsertScrap"},
};

// One record per registered subsystem: its client window is shown only while it is active, its
// menu goes on the frame's bar when selected, and its proc gets the frame's messages first.
struct SubSystem {
  bool active = false;
  uint16_t id = 0;
  std::string name;
  int kind = 1;
  pf::Window client = 0;
  pf::Menu menu = 0;
  SubSysFrameProcFn proc = nullptr;
  // Saved by SelectSubSystem when this subsystem is hidden, and only if focus was inside its
  // client; given back when it is selected again.
  pf::Window focus = 0;
};

// The single frame state, reached through F(); FrameCreate and FrameDestroy both reset it to these
// defaults.
struct Workbench {
  pf::Window frame = 0;
  std::vector<SubSystem> subsystems;
  uint16_t nextId = kFirstSubSystem;
  // Points into `subsystems`, so every push_back there can leave it dangling; RegisterSubSystem
  // sets it again after each append.
  SubSystem* active = nullptr;
  // The MDI client's previous procedure from SetWindowProc; MDIWndProc passes unhandled messages
  // to it, or to DefaultProc while it is null.
  pf::WindowProc mdiDefault = nullptr;
  // Registered message ids, 0 until FrameCreate; the frame procedure tests for nonzero so that a
  // message numbered 0 is never taken for a hand-off.
  uint32_t editMessage = 0;
  uint32_t commandMessage = 0;
  // -1 when the selected item belongs to the system menu, else the selected item's command id.
  int lastMenuItem = -1;
  // MDIWndProc raises EVENT_RIBBON_RESIZE on a client resize only while this is true.
  bool shown = false;
};

Workbench& F() {
  static Workbench f;
  return f;
}

// Answers true without registering when a class of that name already exists, so a second
// FrameCreate does not fail on registration.
bool EnsureClass(const pf::WindowClass& cls) {
  if (pf::FindClass(cls.name)) return true;
  return pf::RegisterWindowClass(cls);
}

void WarnBox(const char* text) {
  pf::MessageBoxSpec spec;
  spec.text = text;
  spec.caption = SysQAppName();
  spec.icon = pf::MessageBoxIcon::kWarning;
  pf::MessageBox(F().frame, spec);
}

// Restores a minimized frame before activating it, and clears SYSFLAG_WIN_MINIMIZED so the system
// flags agree with the window.
void Activate() {
  Workbench& f = F();
  if (pf::GetShowState(f.frame) == pf::ShowState::kMinimized)
    pf::ShowWin(f.frame, pf::kShowRestore);
  pf::SetActiveWindow(f.frame);
  SetSystemFlags(QSystemFlags() & ~static_cast<uint32_t>(SYSFLAG_WIN_MINIMIZED));
}

intptr_t DefaultFrame(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  return pf::DefaultProc(w, msg, a, b);
}

}  // namespace

bool FrameCheckFiles() {
  // The check may ask questions, which may activate the frame again: never twice at once.
  static bool checking = false;
  if (checking || !BufQCurrentBuffer()) return false;
  checking = true;
  // Runs only with a current buffer and never inside another check; the function answers false in
  // every case, whether or not a check ran.
  files::CheckAllBufferFiles(true);
  checking = false;
  return false;
}

// Handles menu ids in three steps: the command prompt, the kEditorMenuCommands table, then the
// window and buffer ids of the switch; true means the id was handled, false that no step knew it.
bool FrameMenuCommand(int id) {
  if (id == kMenuCommandPrompt) {
    // Any command string, as a key binding would run it: the message line's command prompt
    // when it runs, else the storage floor's prompt.
    if (LibFunctionExists("MsgCommandLine")) {
      LibFunctionExec("MsgCommandLine");
    } else if (char* command = g_storageSeams.prompt("Command:", "command")) {
      LibFunctionExec(command);
      StrFree(command);
    }
    return true;
  }
  for (const MenuCommand& c : kEditorMenuCommands) {
    if (c.id == id) {
      LibFunctionExec(c.command);
      return true;
    }
  }
  // The active subsystem's client, or 0 when none is registered; the MDI calls below act on that
  // window.
  const pf::Window client = FrameClient();
  switch (id) {
    case 0x150A:
      pf::MdiTile(client, pf::TileKind::kHorizontal);
      return true;
    case 0x150B:
      pf::MdiCascade(client);
      return true;
    case 0x1501:
      pf::MdiNext(client);
      return true;
    case 0x1401:
      // A null answer from BufQNext leaves the current buffer as it is.
      if (HBUFFER next = BufQNext(0)) BufSetCurrentBuffer(next);
      return true;
    default:
      return false;
  }
}

// Answers true at once when the frame exists; otherwise builds class, messages, hidden frame, menu
// and MDI client in that order, and any failure answers false.
bool FrameCreate() {
  Workbench& f = F();
  if (pf::IsWin(f.frame)) return true;
  // Clears any subsystem records and ids left from an earlier frame before new ones are
  // registered.
  f = Workbench{};
  pf::WindowClass frameClass;
  frameClass.name = kFrameClass;
  frameClass.proc = VQuillSysWndProc;
  frameClass.erase_background = false;
  frameClass.icon = "icon_product";
  // "OrvaneVQuillDialog" is the message line's class: the message line registers it.
  if (!EnsureClass(frameClass)) return false;
  f.editMessage = static_cast<uint32_t>(pf::RegisterMessage("OrvaneVQuillEditMsg"));
  f.commandMessage = static_cast<uint32_t>(pf::RegisterMessage("OrvaneVQuillLibExec"));

  pf::CreateParams p;
  p.class_name = kFrameClass;
  p.title = "Velquill";
  p.rect = pf::ScreenRect();
  // Created hidden and covering the screen; nothing in this function shows it.
  p.style = pf::kStyleHidden | pf::kStyleClipChildren;
  f.frame = pf::CreateWin(p);
  if (!f.frame) return false;
  SysSetFrameWindow(f.frame);

  // A menu resource named "Editor" defined beforehand wins; only when none exists is the built-in
  // text registered and loaded.
  pf::Menu menu = pf::LoadMenuResource("Editor");
  if (!menu) {
    pf::RegisterMenuResource("Editor", kEditorMenu);
    menu = pf::LoadMenuResource("Editor");
  }
  pf::SetWindowMenu(f.frame, menu);
  pf::Rect usable;
  GetUsableRect(&usable);
  const pf::Window client = pf::MdiCreateClient(f.frame, usable, pf::kStyleClipChildren);
  // Without a client the half-built frame is torn down and the state reset, so a later FrameCreate
  // starts clean.
  if (!client) {
    FrameDestroy();
    return false;
  }
  // Subclasses the client so MDIWndProc sees its messages first, keeping the old procedure for
  // chaining.
  f.mdiDefault = pf::SetWindowProc(client, MDIWndProc);
  // Takes id 1002 on a fresh state; as the first record it becomes the active subsystem.
  RegisterSubSystem(f.nextId++, "Editor", client, 1, menu, EditorFrameProc);
  // Runs after the client is registered, so the client is moved to the usable rectangle.
  FrameLayout();
  return true;
}

void FrameDestroy() {
  Workbench& f = F();
  if (pf::Started() && pf::IsWin(f.frame)) {
    const pf::Window frame = f.frame;
    f.frame = 0;  // destroying it posts no quit now: the end is already under way
    pf::DestroyWin(frame);
  }
  // The frame-window registration and the state are reset even when the platform has not started
  // or the frame is already gone.
  SysSetFrameWindow(0);
  f = Workbench{};
}

pf::Window FrameWindow() {
  return F().frame;
}

pf::Window FrameClient() {
  return F().active ? F().active->client : 0;
}

uint32_t FrameEditMessage() {
  return F().editMessage;
}

uint32_t FrameCommandMessage() {
  return F().commandMessage;
}

// Appends the record and always answers 1; ids are not checked for duplicates, and SelectSubSystem
// then picks the last record with a matching id.
int RegisterSubSystem(uint16_t id, const std::string& name, pf::Window client, int kind,
                      pf::Menu menu, SubSysFrameProcFn proc) {
  Workbench& f = F();
  f.subsystems.push_back(SubSystem{false, id, name, kind, client, menu, proc, 0});
  // Keeps nextId past any explicit id: registering 1010 while nextId is 1003 sets it to 1011, so
  // CreateSubSystem never hands 1010 out again.
  if (id >= f.nextId) f.nextId = static_cast<uint16_t>(id + 1);
  if (f.subsystems.size() == 1) {
    f.subsystems[0].active = true;
    f.active = &f.subsystems[0];
  } else {
    // The vector may have moved: find the active record again.
    for (SubSystem& s : f.subsystems)
      if (s.active) f.active = &s;
  }
  return 1;
}

// Answers -1 for an unknown id and 0 both when the target was already active and after a switch.
int SelectSubSystem(uint16_t id) {
  Workbench& f = F();
  SubSystem* target = nullptr;
  for (SubSystem& s : f.subsystems)
    if (s.id == id) target = &s;
  if (!target) return -1;
  if (target->active) return 0;
  if (SubSystem* old = f.active) {
    const pf::Window focus = pf::GetFocus();
    // Focus is remembered only when it lies inside the old client, so restoring it later never
    // jumps into another subsystem's window.
    old->focus = pf::IsChildOf(old->client, focus) ? focus : 0;
    pf::ShowWin(old->client, pf::kShowHide);
    old->active = false;
  }
  target->active = true;
  f.active = target;
  pf::SetWindowMenu(f.frame, target->menu);
  pf::ShowWin(target->client, pf::kShowNormal);
  // A remembered window that no longer exists is skipped, leaving focus where showing the client
  // put it.
  if (pf::IsWin(target->focus)) pf::SetFocus(target->focus);
  return 0;
}

// Keeps the active record's menu in step with the bar, so selecting this subsystem again puts the
// replaced menu back.
void FrameMenuReplaced(pf::Menu menu) {
  if (F().active) F().active->menu = menu;
}

// Answers 0 when the menu resource cannot be loaded, no frame exists or the client cannot be made;
// a new subsystem is registered but not selected.
uint16_t CreateSubSystem(const std::string& menuName) {
  Workbench& f = F();
  const pf::Menu menu = pf::LoadMenuResource(menuName);
  if (!menu || !pf::IsWin(f.frame)) return 0;
  pf::Rect usable;
  GetUsableRect(&usable);
  const pf::Window client = pf::MdiCreateClient(
      f.frame, usable, pf::kStyleClipChildren | pf::kStyleVScroll | pf::kStyleHScroll);
  if (!client) return 0;
  if (f.active && f.active->client != client) pf::ShowWin(client, pf::kShowHide);
  const uint16_t id = f.nextId++;
  RegisterSubSystem(id, menuName, client, 1, menu, SubSysFrameProc);
  return id;
}

int SubSystemCount() {
  return static_cast<int>(F().subsystems.size());
}

int GetUsableRect(pf::Rect* rect) {
  const pf::Rect client = pf::IsWin(F().frame) ? pf::ClientRect(F().frame) : pf::Rect{};
  // The hook's height is clamped to 0..client height so a negative or oversized value cannot turn
  // the rectangle inside out.
  const int line = std::clamp(g_frameHooks.messageLineHeight(), 0, client.height());
  *rect = client;
  rect->bottom = client.bottom - line;
  // The ribbon, when shown, takes the top band.
  const pf::Window ribbon = WinQHRibbon();
  if (ribbon && pf::IsVisible(ribbon))
    rect->top = std::min(rect->bottom, client.top + std::max(RibbonQHeight(), 0));
  return 1;
}

void FrameLayout() {
  Workbench& f = F();
  if (!pf::IsWin(f.frame)) return;
  const pf::Rect client = pf::ClientRect(f.frame);
  pf::Rect usable;
  GetUsableRect(&usable);
  // The message line gets the band between the usable bottom and the client's bottom, across the
  // full width.
  g_frameHooks.layoutMessageLine({client.left, usable.bottom, client.right, client.bottom});
  for (const SubSystem& s : f.subsystems)
    if (pf::IsWin(s.client)) pf::MoveWin(s.client, usable);
}

void FrameHandleEditText(const std::string& text) {
  if (text.empty()) return;
  if (text.size() > 2 && text[0] == '-' && (text[1] == 'g' || text[1] == 'G')) {
    const int line = std::atoi(text.c_str() + 2);
    if (line != 0) MovAbs(line, BufQCurrentCol());
  } else if (text.size() > 2 && text[0] == '-' && (text[1] == 'x' || text[1] == 'X')) {
    LibFunctionExec(text.c_str() + 2);
  } else if (text[0] == '-') {
    return;
  } else {
    BufEditFile(text.c_str());
  }
  g_frameHooks.redrawCurrentWindow();
}

intptr_t VQuillSysWndProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Workbench& f = F();
  // The hand-off: b points at the text while the message is handled.
  if (msg == f.commandMessage && msg != 0) {
    Activate();
    if (b) LibFunctionExec(reinterpret_cast<const std::string*>(b)->c_str());
    return 0;
  }
  if (msg == f.editMessage && msg != 0) {
    Activate();
    if (b) FrameHandleEditText(*reinterpret_cast<const std::string*>(b));
    return 0;
  }
  if (SysRunMessageHooks(w, msg, a, b)) return 0;
  // Checks each subsystem's entry in the popup against whether that subsystem is active, when the
  // low bit of the y half of b is set.
  if (msg == pf::kMsgInitMenuPopup && (pf::UnpackPoint(b).y & 1)) {
    const pf::Menu popup = static_cast<pf::Menu>(a);
    for (const SubSystem& s : f.subsystems) pf::CheckItem(popup, s.id, s.active);
  }
  // Restores a minimized frame first so the newly selected client can be seen.
  if (msg == pf::kMsgSysCommand && a > 1001 && a < f.nextId) {
    if (pf::GetShowState(w) == pf::ShowState::kMinimized) pf::ShowWin(w, pf::kShowRestore);
    SelectSubSystem(static_cast<uint16_t>(a));
    return 0;
  }
  // A nonzero answer ends handling; EditorFrameProc answers 0 for a resize, so the frame still
  // lays its windows out.
  if (f.active && f.active->proc && f.active->proc(w, msg, a, b) != 0) return 0;

  switch (msg) {
    case pf::kMsgDestroy:
      // FrameDestroy clears f.frame before destroying, so this test fails then and no quit is
      // posted.
      if (f.frame == w) pf::PostQuit(0);
      return 0;
    case pf::kMsgSize:
      FrameLayout();
      return 0;
    case pf::kMsgSetFocus:
      SetInternalSystemFlags(QInternalSystemFlags() & ~0x2u);
      return 0;
    case pf::kMsgPaint:
      pf::Validate(w, nullptr);
      return 0;
    case pf::kMsgEraseBackground:
      return 1;
    case pf::kMsgClose:
      // The quit query: a refusal keeps the editor running.
      SysQuit(0);
      return 0;
    case pf::kMsgQueryEndSession: {
      // The session-end query gets SysQuit's own answer.
      return SysQuit(0);
    }
    case pf::kMsgActivateApp:
      if (a) {
        g_frameHooks.checkFiles();
        EventTrigger(EVENT_APPACTIVATE, 1);
      } else {
        // Other programs may change the files now: the open handles go (they are reopened,
        // and the files' identities checked, when blocks are read again).
        FileSlotCloseCached();
        EventTrigger(EVENT_APPACTIVATE, 0);
        if (QSystemFlags() & SYSFLAG_SAVE_ON_FOCUS_LOSS) SysSaveModifiedBuffers(true);
      }
      return 0;
    case pf::kMsgMouseActivate:
      // When the file check reports true, the click that activated the frame is eaten instead of
      // reaching a window.
      if (BufQCurrentBuffer() && g_frameHooks.checkFiles()) return pf::kMaActivateAndEat;
      return pf::kMaActivate;
    case pf::kMsgCommand: {
      const int id = pf::CommandId(a);
      if (id == kMenuWindowCommand) {
        g_frameHooks.menuCommand(id);
      } else if (id == kMenuExit) {
        // Exit asks about modified buffers like every other way out: ending without the
        // question would throw the user's changes away.
        SysQuit(0);
      } else if ((id & 0xF000) != 0xF000 && (id < 1024 || id > 1034)) {
        WarnBox("Menu item handler not found.");
      }
      return 0;
    }
    case pf::kMsgMenuChar: {
      // An Alt+letter that no item of the menu bar claims is a key for the editor.
      const bool bar = static_cast<pf::Menu>(b) == pf::GetWindowMenu(w);
      const char32_t ch = static_cast<char32_t>(a);
      if (bar && !(QSystemFlags() & SYSFLAG_TRAP_SYS_KEYS) && (pf::KeyModifiers() & KEY_ALT_CODE) &&
          ch < 0x80 && std::isalnum(static_cast<int>(ch))) {
        // Example: Alt+q becomes KEY_ALT_CODE with 'Q' pushed back as input, and the menu closes
        // without selecting.
        KeyUnget(static_cast<int>(KEY_ALT_CODE |
                                  static_cast<uint32_t>(std::toupper(static_cast<int>(ch)))));
        return pf::kMenuCharClose;
      }
      return DefaultFrame(w, msg, a, b);
    }
    case pf::kMsgDropFiles: {
      Activate();
      pf::ShowWin(w, pf::kShowNormal);
      const auto* files = reinterpret_cast<const std::vector<std::string>*>(b);
      if (files) {
        for (const std::string& name : *files) {
          // Names are cut to 256 characters; each file is opened and redrawn in the order given.
          BufEditFile(name.substr(0, 256).c_str());
          g_frameHooks.redrawCurrentWindow();
        }
      }
      return 0;
    }
    default:
      return DefaultFrame(w, msg, a, b);
  }
}

// Keeps the minimized and maximized flags and the saved placement current; answers 1 only for a
// command the hook handled and for popups it fills, which ends the frame's handling.
intptr_t EditorFrameProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Workbench& f = F();
  switch (msg) {
    case pf::kMsgSize: {
      uint32_t flags =
          QSystemFlags() & ~static_cast<uint32_t>(SYSFLAG_WIN_MINIMIZED | SYSFLAG_WIN_MAXIMIZED);
      if (a == pf::kSizeMinimized) flags |= SYSFLAG_WIN_MINIMIZED;
      if (a == pf::kSizeMaximized) flags |= SYSFLAG_WIN_MAXIMIZED;
      SetSystemFlags(flags);
      g_frameHooks.savePlacement();
      return 0;  // the frame's own handling lays the windows out
    }
    case pf::kMsgMove:
      g_frameHooks.savePlacement();
      return 0;
    case pf::kMsgActivate:
      g_frameHooks.redrawCurrentWindow();
      return 0;
    case pf::kMsgCommand: {
      g_frameHooks.clearMessageLine();
      const int id = pf::CommandId(a);
      // Ids with all top four bits set answer 0 and go on to the frame's own handling.
      if ((id & 0xF000) == 0xF000) return 0;
      if (g_frameHooks.menuCommand(id)) {
        g_frameHooks.redrawCurrentWindow();
        return 1;
      }
      return 0;
    }
    case pf::kMsgInitMenuPopup:
      // Popups with this bit are left to the frame procedure, which checks the subsystem entries.
      if (pf::UnpackPoint(b).y & 1) return 0;
      g_frameHooks.initMenuPopup(static_cast<pf::Menu>(a));
      return 1;
    case pf::kMsgMenuSelect: {
      // The system menu's items have no help of their own.
      const bool system = b == 0 || static_cast<pf::Menu>(b) == pf::GetSystemMenu(w);
      f.lastMenuItem = system ? -1 : pf::CommandId(a);
      g_frameHooks.menuSelect(f.lastMenuItem);
      return 0;
    }
    default:
      return 0;
  }
}

// The frame procedure of subsystems made by CreateSubSystem: handles a fixed set of command ids
// and answers 0 for every other message.
intptr_t SubSysFrameProc(pf::Window, uint32_t msg, intptr_t a, intptr_t) {
  if (msg != pf::kMsgCommand) return 0;
  const pf::Window client = FrameClient();
  switch (pf::CommandId(a)) {
    case 5379: {
      const pf::Window focus = pf::GetFocus();
      const pf::Window child = pf::MdiCreateChild(
          client, kEditClass, "Untitled", {pf::kDefault, pf::kDefault, pf::kDefault, pf::kDefault});
      // Focus goes back where it was before the child is made the active MDI child.
      pf::SetFocus(focus);
      if (child) pf::MdiActivate(child);
      return 1;
    }
    case 5386:
      pf::MdiTile(client, pf::TileKind::kHorizontal);
      return 1;
    case 5387:
      pf::MdiCascade(client);
      return 1;
    case 5388:
      pf::MdiArrangeIcons(client);
      return 1;
    case 6402:
    case 6403:
    case 6404:
    case 8976:
    case 9232:
    case 9248:
    case 9264:
      WarnBox("Function not yet implemented.");
      return 1;
    default:
      return 0;
  }
}

intptr_t MDIWndProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  Workbench& f = F();
  const pf::WindowProc standard = f.mdiDefault ? f.mdiDefault : pf::DefaultProc;
  if (SysRunMessageHooks(w, msg, a, b)) return 0;
  switch (msg) {
    case pf::kMsgLeftDown:
    case pf::kMsgLeftUp:
    case pf::kMsgLeftDouble:
    case pf::kMsgRightDown:
    case pf::kMsgRightUp:
    case pf::kMsgRightDouble:
    case pf::kMsgMiddleDown:
    case pf::kMsgMiddleUp:
    case pf::kMsgMiddleDouble:
      // A press may drag out a new window; a click on the client's background (not on a
      // window) is news for extension libraries.
      if (msg == pf::kMsgLeftDown && ui::MouseClientMessage(w, msg, a, b)) return 0;
      if (!pf::GetCapture()) EventTrigger(EVENT_NCMOUSE_PRESS, static_cast<intptr_t>(msg));
      // Mouse buttons on the client's background never reach the standard procedure.
      return 0;
    case pf::kMsgSize: {
      // The standard procedure resizes first, so handlers of the event see the new size.
      const intptr_t r = standard(w, msg, a, b);
      if (f.shown) EventTrigger(EVENT_RIBBON_RESIZE, 0);
      return r;
    }
    default:
      return standard(w, msg, a, b);
  }
}

// A resize of this window lays the frame out again, since its height decides where the usable
// rectangle ends.
intptr_t VQuillDlgWndProc(pf::Window w, uint32_t msg, intptr_t a, intptr_t b) {
  switch (msg) {
    case pf::kMsgPaint:
      pf::Validate(w, nullptr);
      return 0;
    case pf::kMsgSize:
      FrameLayout();
      pf::Validate(w, nullptr);
      return 0;
    case pf::kMsgMove:
    case pf::kMsgSetFocus:
      return 0;
    case pf::kMsgEraseBackground:
      return 1;
    case pf::kMsgMouseActivate:
      return 0;
    default:
      return pf::DefaultProc(w, msg, a, b);
  }
}

}  // namespace vq
