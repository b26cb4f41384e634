// The editor's menu bar: items identified by 16-bit ids and bound at run time to a function
// called by name (MenuRegisterHandler) or to a command string (MenuAssign), help texts shown on
// the message line while an item is highlighted, key labels that follow the keymaps, and five
// list menus rebuilt from the editor's state.
//
// Tables (one process-wide state):
//   handlers     id -> function name or command string; one per id, the last registration wins
//   help         id -> text, seeded from the MENU_HELP_DATA resource
//   keys         id -> key text given with MenuAddKeyString (it overrides the keymap's label)
//   initializers group id -> functions called before the popup opens, in registration order
//   lists        kind -> host group id and title; a list sits after a separator whose id is its
//                kind, so rebuilding trims from that separator
// Invariants:
//   1. Every item keeps its label before the tab; only the part after it (the key label) is
//      rewritten.
//   2. While a menu is open no list is rebuilt (the menu loop holds its items); requests are
//      remembered in `pending` and carried out when the menu closes.
#include "ui/menus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "command/input/seams.h"
#include "command/interpreter.h"
#include "ground/system_flags.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "storage/buffer.h"
#include "storage/undo.h"
#include "ui/menu_resources.h"
#include "velquill/command.h"
#include "velquill/input.h"
#include "velquill/library.h"
#include "velquill/marks.h"
#include "velquill/menus.h"
#include "velquill/storage.h"
#include "velquill/ui.h"
#include "velquill/util.h"
#include "velquill/view.h"

namespace vq::ui {

namespace pf = vq::platform;

namespace {

// List kinds are 0x100 through 0x500. Kind k has pending bit (k >> 8) - 1, so 0x100 uses bit 0 and
// 0x500 uses bit 4.
constexpr int kListKinds = 5;
// Numbered entries per list. The scrap list is the exception and allows up to 10, since its
// entries are 0-based.
constexpr int kListEntries = 9;
// ItemExtras treats this handler text as "no handler", so an item inserted with it keeps whatever
// binding it already has.
constexpr const char* kInternalHandler = "internal_command_handler";

// With `command` set (MenuAssign), `text` is run whole through LibFunctionExec. Otherwise `text`
// is a function name called with the frame and the item id.
struct Handler {
  std::string text;  // function name, or the command string
  bool command = false;
};
struct Initializer {
  int group = 0;
  std::string function;
};
// A group of 0 means the list has no host popup; RebuildNow then does nothing for it.
struct ListMenu {
  int group = 0;
  int kind = 0;
  std::string title;
};

// One menu item and its nested popup, as a snapshot keeps it.
struct ItemCopy {
  pf::MenuItem item;
  std::vector<ItemCopy> children;
};

struct State {
  pf::Window frame = 0;
  pf::Menu bar = 0;
  std::string barName;
  std::vector<int> table;
  std::vector<PopupData> popups;
  std::map<int, Handler> handlers;
  std::map<int, std::string> help;
  std::map<int, std::string> keys;
  std::vector<Initializer> initializers;
  std::array<ListMenu, kListKinds> lists;
  // Stored as a bit set so that repeated requests for the same list while a menu is open collapse
  // into one rebuild.
  uint32_t pending = 0;     // bit (kind >> 8) - 1 for each list waiting for a rebuild
  bool barPending = false;  // the windows changed while a menu was open
  bool adopted = false;     // the bar belongs to the frame
  // The highlighted id: -1 for ids at or above 0xF000, and 0 once the menu has closed. HelpHook
  // reads it when F1 is pressed.
  int last = 0;
  // Keeps MenusStart from installing HelpHook twice. A second install would make previousHook
  // point at HelpHook itself.
  bool hooked = false;
  pf::ModalMessageHook previousHook = nullptr;
};

// Function-local static, built on first use. MenusStop resets it by assigning a default State.
State& S() {
  static State s;
  return s;
}

// Entry ids are kind + n, so the first buffer entry is 0x301. The separator before each list
// carries the kind itself as its id.
std::array<ListMenu, kListKinds> DefaultLists() {
  return {{{FILE_MENU, 0x100, "<file list>"},
           {EDIT_MENU, 0x200, "<scrap buffer list>"},
           {BUFFER_MENU, 0x300, "<buffer list>"},
           {WINDOW_MENU, 0x400, "<window list>"},
           {PROJECT_MENU, 0x500, "<project list>"}}};
}

// The message line ignores an empty text: a blank clears it.
void StatusOnMessageLine(const char* text) {
  MsgMessage(text && *text ? text : " ");
}

// A history list's entries, newest first, through the history functions by name (the lists keep
// their oldest entry at index 0).
std::vector<std::string> HistoryByName(const char* list) {
  std::vector<std::string> out;
  // All three history functions must be present; if any is missing the list is empty, not an
  // error.
  if (!LibFunctionExists("HistFindName") || !LibFunctionExists("HistNumEntries") ||
      !LibFunctionExists("HistEntryName"))
    return out;
  const intptr_t name[] = {reinterpret_cast<intptr_t>(list)};
  // The name pointer travels as an integer argument. A negative list number means there is no such
  // list.
  const intptr_t number = LibFunctionExecArgs("HistFindName", 1, name);
  if (number < 0) return out;
  const intptr_t which[] = {number};
  const intptr_t count = LibFunctionExecArgs("HistNumEntries", 1, which);
  // Walks from the last index down so the newest entry comes first. With 12 entries, indices 11
  // down to 3 are taken and the count stops at nine.
  for (intptr_t i = count - 1; i >= 0 && out.size() < kListEntries; --i) {
    const intptr_t args[] = {number, i};
    const auto* text = reinterpret_cast<const char*>(LibFunctionExecArgs("HistEntryName", 2, args));
    // A null entry is skipped, so the result can hold fewer than nine entries even when more
    // exist.
    if (text) out.emplace_back(text);
  }
  return out;
}

void Warn(const std::string& text);

// The defaults report no windows, so FollowWindowCount picks the "VELQUILL" bar until a caller
// installs real window services through Services().
MenuServices DefaultServices() {
  MenuServices s{};
  s.showStatus = StatusOnMessageLine;
  s.historyEntries = HistoryByName;
  s.windows = [] { return std::vector<std::pair<void*, std::string>>{}; };
  s.currentWindow = []() -> void* { return nullptr; };
  s.activateWindow = [](void*) {};
  s.barChanged = [](pf::Menu) {};
  s.warn = [](const char* text) { Warn(text); };
  return s;
}

MenuServices g_services = DefaultServices();

// ---- Finding popups and items ------------------------------------------------------------------

// The popup with this group id (the bar itself for 0), searched through nested popups.
pf::Menu FindPopupIn(pf::Menu menu, int group) {
  // Depth-first search: the first popup item with a matching id wins, checked before that popup's
  // own children. Returns 0 when none matches.
  const int n = pf::ItemCount(menu);
  for (int i = 0; i < n; ++i) {
    pf::MenuItem it;
    if (!pf::GetItem(menu, i, &it) || !(it.flags & pf::kMenuPopup)) continue;
    if (it.id == group) return it.popup;
    if (pf::Menu found = FindPopupIn(it.popup, group)) return found;
  }
  return 0;
}

pf::Menu PopupOf(int group) {
  if (!S().bar) return 0;
  if (group == 0) return S().bar;
  return FindPopupIn(S().bar, group);
}

// Calls f(menu, position, item) for every item with this id anywhere on the bar.
template <typename F>
void ForEachItem(pf::Menu menu, int id, F&& f) {
  // Separators are skipped even when their id matches, because list separators carry their kind as
  // id. A popup item whose id matches is passed to f as well as searched.
  const int n = pf::ItemCount(menu);
  for (int i = 0; i < n; ++i) {
    pf::MenuItem it;
    if (!pf::GetItem(menu, i, &it)) continue;
    if (it.id == id && !(it.flags & pf::kMenuSeparator)) f(menu, i, it);
    if (it.flags & pf::kMenuPopup) ForEachItem(it.popup, id, f);
  }
}

// "Save\tCtrl-s" gives "Save". Text with no tab is returned whole.
std::string BaseLabel(const std::string& text) {
  const size_t tab = text.find('\t');
  return tab == std::string::npos ? text : text.substr(0, tab);
}

std::string WithKey(const std::string& text, const std::string& key) {
  // An empty key drops any old key label, so "Save\tCtrl-s" with key "" becomes "Save".
  return key.empty() ? BaseLabel(text) : BaseLabel(text) + "\t" + key;
}

std::string SafeText(const char* s, size_t limit = 4096) {
  // Copies up to `limit` characters, stopping at the first NUL. A null pointer gives an empty
  // string.
  if (!s) return {};
  size_t n = 0;
  while (n < limit && s[n]) ++n;
  return std::string(s, n);
}

// The name of the function a command string starts with.
std::string FunctionOf(const std::string& command) {
  // "  BufWrite x.c" gives "BufWrite". Text that is all blanks gives an empty name, which Register
  // rejects with -1.
  const size_t b = command.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = command.find_first_of(" \t", b);
  return command.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

bool Exists(const std::string& name) {
  return !name.empty() && LibFunctionExists(name.c_str()) != 0;
}

// ---- Key labels --------------------------------------------------------------------------------

// The command whose key an item shows: its bound command string or function, or the editor's
// own command for the items it implements.
std::string CommandOfItem(int id) {
  // A bound handler is checked first, so an Undo item reassigned with MenuAssign shows the key of
  // its new command, not BufUndo's.
  auto h = S().handlers.find(id);
  if (h != S().handlers.end()) return h->second.text;
  switch (id) {
    case IDM_EDIT_UNDO:
      return "BufUndo";
    case IDM_EDIT_REDO:
      return "BufRedo";
    case IDM_FILE_SAVE:
      return "BufWrite";
    case IDM_KEY_PLAYBACK:
      return "KeyPlayback";
    default:
      return {};
  }
}

// "<Ctrl-z>" shows as "Ctrl-z"; a sequence of keys stays as written.
std::string KeyLabel(const std::string& binding) {
  // Only the first line of a multi-line binding is shown. "<Ctrl-x><Ctrl-s>" has a second '<', so
  // it stays as written.
  std::string first = binding.substr(0, binding.find('\n'));
  if (first.size() > 2 && first.front() == '<' && first.back() == '>' &&
      first.find('<', 1) == std::string::npos)
    first = first.substr(1, first.size() - 2);
  return first;
}

std::string KeyFor(int id) {
  auto k = S().keys.find(id);
  if (k != S().keys.end()) return k->second;
  const std::string command = CommandOfItem(id);
  if (command.empty()) return {};
  // The label is copied into a std::string before StrFree releases the binding string.
  char* binding = KmapQBinding(KmapQCurrent(), command.c_str());
  if (!binding) return {};
  std::string label = KeyLabel(binding);
  StrFree(binding);
  return label;
}

// Brings the key labels of one popup's items up to date with the keymaps.
void RefreshKeyLabels(pf::Menu popup) {
  const int n = pf::ItemCount(popup);
  for (int i = 0; i < n; ++i) {
    pf::MenuItem it;
    // Separators, popups and id-0 items carry no key label. An item is rewritten only when its
    // text actually changes.
    if (!pf::GetItem(popup, i, &it) || (it.flags & (pf::kMenuSeparator | pf::kMenuPopup)) ||
        it.id == 0)
      continue;
    const std::string text = WithKey(it.text, KeyFor(it.id));
    if (text != it.text) {
      it.text = text;
      pf::ModifyItemAt(popup, i, it);
    }
  }
}

// ---- Lists -------------------------------------------------------------------------------------

ListMenu* ListOf(int kind) {
  for (ListMenu& l : S().lists)
    if (l.kind == kind) return &l;
  return nullptr;
}

// A deleted buffer is announced while it is still on the ring: the rebuild leaves it out.
HBUFFER g_leaving = nullptr;

// Walks the circular buffer ring from BufQList until it returns to the first buffer or hits null.
// System buffers and a buffer being deleted are left out.
std::vector<HBUFFER> OrdinaryBuffers() {
  std::vector<HBUFFER> out;
  HBUFFER first = BufQList();
  if (!first) return out;
  HBUFFER b = first;
  do {
    if (!BufQIsSystem(b) && b != g_leaving) out.push_back(b);
    b = b->next;
  } while (b && b != first);
  return out;
}

std::string BufferTitle(HBUFFER b) {
  if (b->name && *b->name) return b->name;
  if (b->fileName && *b->fileName) return b->fileName;
  return "(unnamed)";
}

std::string Numbered(const char* format, int n, const std::string& text) {
  // "&%d " with n = 3 and "a.c" gives "&3 a.c". The 32-byte head easily holds any int.
  char head[32];
  std::snprintf(head, sizeof head, format, n);
  return head + text;
}

void RebuildNow(int kind) {
  ListMenu* l = ListOf(kind);
  if (!l) return;
  pf::Menu host = l->group ? PopupOf(l->group) : 0;
  if (!host) return;
  // Old entries are trimmed first, so a list that has become empty leaves neither entries nor its
  // separator behind.
  pf::TrimMenu(host, kind);
  std::vector<std::string> entries;
  bool more = false;
  const uint32_t flags = QSystemFlags();
  switch (kind) {
    case 0x100:
      // With SYSFLAG_SHOW_FILE_LIST clear, `entries` stays empty, so the file list simply
      // disappears after the trim.
      if (flags & SYSFLAG_SHOW_FILE_LIST) entries = g_services.historyEntries("FILELIST");
      break;
    case 0x500:
      entries = g_services.historyEntries("PROJECTS");
      break;
    case 0x200: {
      // At most 10 scrap buffers are listed, and the list appears only when there are at least two
      // to choose between.
      const int count = std::min(ScrapQCount(), 10);
      if (count >= 2)
        for (int i = 0; i < count; ++i) entries.push_back("Scrap buffer &" + std::to_string(i));
      break;
    }
    case 0x300: {
      // With one buffer per window the buffer list is left out; choosing a window chooses the
      // buffer instead.
      if (flags & SYSFLAG_ONE_BUF_PER_WIN) break;
      const std::vector<HBUFFER> buffers = OrdinaryBuffers();
      for (HBUFFER b : buffers) entries.push_back(BufferTitle(b));
      // Twelve buffers give entries 0x301–0x309 plus "&More Buffers..." with id 0x30A, which
      // MenuRun maps to IDM_BUFFER_SELECT.
      more = entries.size() > kListEntries;
      break;
    }
    case 0x400: {
      for (const auto& [w, title] : g_services.windows()) entries.push_back(title);
      more = entries.size() > kListEntries;
      break;
    }
    default:
      return;
  }
  if (entries.empty()) return;
  pf::MenuItem sep;
  sep.flags = pf::kMenuSeparator;
  sep.id = kind;
  // Appended at the end of the host, so TrimMenu on the kind removes this separator and everything
  // after it.
  pf::InsertItem(host, -1, sep);
  const size_t shown = std::min<size_t>(entries.size(), kind == 0x200 ? 10 : kListEntries);
  for (size_t i = 0; i < shown; ++i) {
    const int n = static_cast<int>(i) + 1;
    // Scrap labels already carry their own "&i" accelerator; the other lists get a 1-based "&n "
    // prefix.
    std::string text = kind == 0x200 ? entries[i] : Numbered("&%d ", n, entries[i]);
    pf::AppendItem(host, text, kind + n);
  }
  if (more)
    pf::AppendItem(host, kind == 0x300 ? "&More Buffers..." : "&More Windows...", kind + 0x0A);
}

void RebuildOrRemember(int kind) {
  // Only exact kinds pass; 0x310 and 0x600 are ignored.
  if (kind < 0x100 || kind > 0x500 || (kind & 0xFF)) return;
  if (pf::InMenuMode()) {
    // For example, 0x300 sets bit 2. RunPending turns bit k back into kind (k + 1) << 8.
    S().pending |= 1u << ((kind >> 8) - 1);
    return;
  }
  RebuildNow(kind);
}

void FollowWindowCount();

void RunPending() {
  const uint32_t pending = S().pending;
  // Cleared before rebuilding so the saved copy drives the work. RebuildNow itself never sets
  // pending bits.
  S().pending = 0;
  for (int k = 0; k < kListKinds; ++k)
    if (pending & (1u << k)) RebuildNow((k + 1) << 8);
  // The bar switch comes after the lists, so lists rebuilt on the old bar are rebuilt again by
  // MenuUseBar on the new one.
  if (S().barPending) {
    S().barPending = false;
    FollowWindowCount();
  }
}

// Ticks of a list's entries: the current buffer, window, scrap buffer or project.
void RefreshTicks(int kind, pf::Menu host) {
  if (!host) return;
  auto tickOnly = [&](int chosen) {
    // Only items that exist are touched. A `chosen` of 0 unticks every entry, for example when the
    // current buffer is a system buffer.
    for (int n = 1; n <= 10; ++n)
      if (pf::FindItem(host, kind + n) >= 0) pf::CheckItem(host, kind + n, n == chosen);
  };
  switch (kind) {
    case 0x300: {
      const std::vector<HBUFFER> buffers = OrdinaryBuffers();
      int chosen = 0;
      // Positions count the same OrdinaryBuffers order RebuildNow used, so entry i + 1 matches the
      // buffer at index i.
      for (size_t i = 0; i < buffers.size(); ++i)
        if (buffers[i] == BufQCurrentBuffer()) chosen = static_cast<int>(i) + 1;
      tickOnly(chosen);
      break;
    }
    case 0x400: {
      const auto windows = g_services.windows();
      void* current = g_services.currentWindow();
      int chosen = 0;
      for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].first == current) chosen = static_cast<int>(i) + 1;
      tickOnly(chosen);
      break;
    }
    case 0x200: {
      const bool scrapMode = !(QSystemFlags() & SYSFLAG_CLIPBOARD);
      const int current = ScrapQCurrent();
      for (int n = 1; n <= 10; ++n) {
        if (pf::FindItem(host, kind + n) < 0) continue;
        // Entry n shows scrap index n - 1. The current scrap is greyed only while the clipboard is
        // in use.
        pf::CheckItem(host, kind + n, n - 1 == current);
        pf::GreyItem(host, kind + n, n - 1 == current && !scrapMode);
      }
      break;
    }
    case 0x500: {
      // ProjQCurrent is asked about each listed project in turn, and every entry it reports as
      // current gets a tick.
      if (!Exists("ProjQCurrent")) break;
      const auto projects = g_services.historyEntries("PROJECTS");
      for (int n = 1; n <= kListEntries && n <= static_cast<int>(projects.size()); ++n) {
        const intptr_t args[] = {reinterpret_cast<intptr_t>(projects[n - 1].c_str())};
        pf::CheckItem(host, kind + n, LibFunctionExecArgs("ProjQCurrent", 1, args) != 0);
      }
      break;
    }
    default:
      break;
  }
}

// ---- Choosing ----------------------------------------------------------------------------------

int Ask(const std::string& text, pf::MessageBoxButtons buttons, int defaultButton = 0) {
  pf::MessageBoxSpec spec;
  spec.text = text;
  spec.caption = "Velquill";
  spec.buttons = buttons;
  spec.icon = pf::MessageBoxIcon::kQuestion;
  spec.default_button = defaultButton;
  // Returns the id of the button pressed, such as pf::kIdYes or pf::kIdCancel.
  return pf::MessageBox(S().frame, spec);
}

void Warn(const std::string& text) {
  pf::MessageBoxSpec spec;
  spec.text = text;
  spec.caption = "Velquill";
  spec.icon = pf::MessageBoxIcon::kWarning;
  pf::MessageBox(S().frame, spec);
}

// Runs a function of a subsystem that may not be there (the editing windows, extensions).
bool RunByName(const char* command) {
  if (!LibFunctionExists(command)) return false;
  LibFunctionExec(command);
  return true;
}

// A buffer chosen from a menu: shown in the current window, which makes it the current buffer, so
// that what is typed next lands in the text on the screen; with no window it only becomes current.
void ShowChosenBuffer(HBUFFER b) {
  // If WinAttachBuf returns 0, or there is no current window, the buffer is made current on its
  // own.
  if (HWINDOW w = WinQCurrentWindow(); w != nullptr && WinAttachBuf(w, b)) return;
  BufSetCurrentBuffer(b);
}

// Close (and Buffer Delete): a modified ordinary buffer is saved, kept or abandoned first.
void CloseBuffer() {
  HBUFFER b = BufQCurrentBuffer();
  if (!b) return;
  // System buffers are deleted without asking, even when modified.
  if (BufQModified() && !BufQIsSystem(b)) {
    const int answer =
        Ask("File has been modified.  Save changes?", pf::MessageBoxButtons::kYesNoCancel);
    if (answer == pf::kIdCancel) return;
    // A failed write shows a warning and keeps the buffer, so unsaved text is not lost.
    if (answer == pf::kIdYes && BufWrite() != 0) {
      g_services.warn("An error occurred while writing the file.");
      return;
    }
  }
  BufDelBuffer(b);
}

void ClearBuffer() {
  HBUFFER b = BufQCurrentBuffer();
  if (!b || BufQIsSystem(b)) return;
  // Only an explicit Yes clears a modified buffer; No or closing the box leaves it as it is.
  if (BufQModified() && Ask("Buffer has been modified.  Abandon changes?",
                            pf::MessageBoxButtons::kYesNo, 1) != pf::kIdYes)
    return;
  BufClear();
}

void Exit() {
  const int modified = BufQModifiedCount(0);
  if (modified > 0) {
    char text[96];
    // With one buffer the text reads "1 buffer has been modified."; with three it reads "3 buffers
    // have been modified."
    std::snprintf(text, sizeof text, "%d buffer%s been modified.  Save changes?", modified,
                  modified == 1 ? " has" : "s have");
    const int answer = Ask(text, pf::MessageBoxButtons::kYesNoCancel);
    if (answer == pf::kIdCancel) return;
    if (answer == pf::kIdYes) {
      HBUFFER original = BufQCurrentBuffer();
      for (HBUFFER b : OrdinaryBuffers()) {
        // Each buffer is made current in turn because BufQModified and BufWrite take no buffer
        // argument.
        BufSwitchBuffer(b);
        if (!BufQModified()) continue;
        // The first failed write stops the exit. The earlier buffer is restored only if its handle
        // is still valid.
        if (BufWrite() != 0) {
          const std::string name = b->fileName ? b->fileName : BufferTitle(b);
          g_services.warn(("An error occurred while writing the file \"" + name + "\".").c_str());
          if (BufQIsValidHandle(original)) BufSwitchBuffer(original);
          return;
        }
      }
      if (BufQIsValidHandle(original)) BufSwitchBuffer(original);
    }
  }
  // SysExit is used when a library provides it; otherwise the message loop is told to quit with
  // code 0.
  if (!RunByName("SysExit")) pf::PostQuit(0);
}

void Scrap(int id) {
  // SYSFLAG_CLIPBOARD chooses the window system's clipboard; when clear, the editor's scrap
  // buffers are used.
  const bool clip = QSystemFlags() & SYSFLAG_CLIPBOARD;
  switch (id) {
    case IDM_EDIT_SCRAP_APPEND:
      clip ? ClipboardAppend() : BufAppendToScrap();
      break;
    case IDM_EDIT_SCRAP_COPY:
      clip ? ClipboardCopy() : BufCopyToScrap();
      break;
    case IDM_EDIT_SCRAP_CUT:
      clip ? ClipboardCut() : BufCutToScrap();
      break;
    case IDM_EDIT_SCRAP_ERASE:
      clip ? ClipboardErase() : BufDelSelection();
      break;
    case IDM_EDIT_SCRAP_PASTE:
      // With CUA-style selections a paste replaces the marked text, so the selection is deleted
      // before inserting.
      if ((QSystemFlags() & SYSFLAG_CUA_TYPE_SELECTIONS) && MarkQSelType() != 0) BufDelSelection();
      clip ? ClipboardPaste() : BufInsertScrap();
      break;
    default:
      break;
  }
}

pf::Window MdiClient() {
  // Returns the first child window of class "mdiclient". With none, the tile, cascade and arrange
  // items do nothing.
  for (pf::Window c : pf::GetChildren(S().frame))
    if (pf::GetClassName(c) == "mdiclient") return c;
  return 0;
}

// The editor's own items; false for an id it does not implement.
bool BuiltIn(int id) {
  // Returns true whenever the id is one of these items, even if nothing happened (no current
  // buffer, say), so MenuChoose shows no warning.
  switch (id) {
    case IDM_ABOUT_VQUILL:
    case IDM_ABOUT_EDITOR: {
      pf::MessageBoxSpec spec;
      spec.text = "Velquill, a programmer's text editor.";
      spec.caption = "About Velquill";
      spec.icon = pf::MessageBoxIcon::kInformation;
      pf::MessageBox(S().frame, spec);
      return true;
    }
    case IDM_FILE_CLOSE:
    case IDM_BUFFER_DELETE:
      CloseBuffer();
      return true;
    case IDM_FILE_EXIT:
      Exit();
      return true;
    case IDM_FILE_SAVE:
      if (BufQCurrentBuffer() && BufWrite() != 0)
        g_services.warn("An error occurred while writing the file.");
      return true;
    case IDM_EDIT_CLEAR_BUFFER:
    case IDM_BUFFER_CLEAR:
      ClearBuffer();
      return true;
    case IDM_EDIT_REDO:
      BufRedo();
      return true;
    case IDM_EDIT_UNDO:
      BufUndo();
      return true;
    case IDM_EDIT_SCRAP_APPEND:
    case IDM_EDIT_SCRAP_COPY:
    case IDM_EDIT_SCRAP_CUT:
    case IDM_EDIT_SCRAP_ERASE:
    case IDM_EDIT_SCRAP_PASTE:
      Scrap(id);
      return true;
    case IDM_EDIT_SCRAP_BUFFER:
      SetSystemFlags(QSystemFlags() & ~static_cast<uint32_t>(SYSFLAG_CLIPBOARD));
      return true;
    case IDM_EDIT_SCRAP_CLIPBRD:
      SetSystemFlags(QSystemFlags() | SYSFLAG_CLIPBOARD);
      return true;
    case IDM_BUFFER_NEXT:
    case IDM_BUFFER_PREV:
      // BufQNext(0) and BufQPrev(0) give the neighbour of the current buffer. A null result leaves
      // everything as it is.
      if (HBUFFER b = id == IDM_BUFFER_NEXT ? BufQNext(0) : BufQPrev(0)) ShowChosenBuffer(b);
      return true;
    case IDM_BUFFER_CREATE:
      // The new buffer goes into a new window of its own when the system flag asks for one.
      if (HBUFFER b = BufCreate(nullptr, nullptr, 0)) {
        if (QSystemFlags() & SYSFLAG_NEW_WIN_FOR_BUF) RunByName("WinCreate");
        ShowChosenBuffer(b);
      }
      return true;
    case IDM_WINDOW_NEXT:
    case IDM_WINDOW_PREV:
      if (HWINDOW w = id == IDM_WINDOW_NEXT ? WinQNext(0) : WinQPrev(0)) WinSetCurrentWindow(w);
      return true;
    case IDM_WINDOW_CREATE:
      // False when WinCreate is absent, so MenuChoose reports that no handler was found.
      return RunByName("WinCreate");
    case IDM_WINDOW_CLOSE:
      return RunByName("WinDelWindow");
    case IDM_WINDOW_CLOSEALL:
      // Stops at the first window that stays (its buffer's question answered Cancel).
      while (HWINDOW w = WinQCurrentWindow())
        if (WinDelWindow(w) == 0) break;
      return true;
    case IDM_WINDOW_TILE:
    case IDM_WINDOW_TILE_VERTICAL:
    case IDM_WINDOW_CASCADE:
    case IDM_WINDOW_ICONS: {
      const pf::Window client = MdiClient();
      if (!client) return true;
      if (id == IDM_WINDOW_TILE)
        pf::MdiTile(client, pf::TileKind::kHorizontal);
      else if (id == IDM_WINDOW_TILE_VERTICAL)
        pf::MdiTile(client, pf::TileKind::kVertical);
      else if (id == IDM_WINDOW_CASCADE)
        pf::MdiCascade(client);
      else
        pf::MdiArrangeIcons(client);
      return true;
    }
    case IDM_KEY_PLAYBACK:
      KeyPlayback(nullptr);
      return true;
    case IDM_KEY_RECORD:
      KeyRecord(1);
      return true;
    default:
      return false;
  }
}

// The ranges of the list menus.
bool ListItem(int id) {
  // List items have no popup byte: an item of a popup such as 0x1201 is not scrap 1.
  if (id & 0xF000) return false;
  // 0x305 splits into kind 0x300 and n = 5; 0x20A gives scrap entry n = 10.
  const int kind = id & 0xF00, n = id & 0xFF;
  switch (kind) {
    case 0x300:
      // An n within 1..9 beyond the current buffer count is still claimed as handled, but does
      // nothing.
      if (n < 1 || n > 9) return false;
      if (const std::vector<HBUFFER> b = OrdinaryBuffers(); n <= static_cast<int>(b.size()))
        ShowChosenBuffer(b[static_cast<size_t>(n) - 1]);
      return true;
    case 0x100: {
      if (n < 1 || n > 9) return false;
      std::string text;
      // The file name is read back from the item's label: "&2 notes.txt" opens "notes.txt", the
      // text after the first blank.
      if (pf::Menu host = PopupOf(ListOf(0x100) ? ListOf(0x100)->group : 0)) {
        const int at = pf::FindItem(host, id);
        pf::MenuItem it;
        if (at >= 0 && pf::GetItem(host, at, &it)) text = BaseLabel(it.text);
      }
      const size_t blank = text.find(' ');
      if (blank != std::string::npos) BufEditFile(text.substr(blank + 1).c_str());
      return true;
    }
    case 0x200:
      // Entries 1..10 select scrap indices 0..9, matching RefreshTicks.
      if (n < 1 || n > 10) return false;
      ScrapSetCurrent(n - 1);
      return true;
    case 0x400: {
      if (n < 1 || n > 9) return false;
      const auto windows = g_services.windows();
      if (n <= static_cast<int>(windows.size()))
        g_services.activateWindow(windows[static_cast<size_t>(n) - 1].first);
      return true;
    }
    case 0x500: {
      if (n < 1 || n > 9) return false;
      const auto projects = g_services.historyEntries("PROJECTS");
      if (n <= static_cast<int>(projects.size()) && Exists("ProjOpen")) {
        // The project name from the history list goes first, followed by the number 1.
        const intptr_t args[] = {reinterpret_cast<intptr_t>(projects[n - 1].c_str()), 1};
        LibFunctionExecArgs("ProjOpen", 2, args);
      }
      return true;
    }
    default:
      return false;
  }
}

// A handler function is called with the frame and the item id, two numbers (an initializer with
// three). A built-in whose
// first parameters are strings, pointers or handles would take those numbers for addresses, so
// such a handler is refused. (A library function's declaration is its author's contract.)
bool TakesNumbers(const std::string& name, size_t count) {
  // Names that are not built-ins are accepted as they are. Only the first `count` parameters are
  // checked, and fewer parameters pass.
  const int index = BuiltInFind(name.c_str());
  if (index < 0) return true;
  const std::vector<uint8_t> params = BuiltInParams(static_cast<size_t>(index));
  for (size_t i = 0; i < params.size() && i < count; ++i) {
    switch (params[i]) {
      case ID_DWORD:
      case ID_WORD:
      case ID_LONG:
      case ID_INT:
      case ID_SHORT:
      case ID_BOOL:
      case ID_ERRCODE:
        break;
      default:
        return false;
    }
  }
  return true;
}

// The help key in the menu loop: F1 on a highlighted item runs "VQHelp" with its help text,
// except on the entries of the list menus.
bool InListRange(int id) {
  // These are entries 0x101–0x109, 0x201–0x20A, 0x301–0x309, 0x401–0x409 and 0x501–0x509. The More
  // items 0x30A and 0x40A are outside them and keep their help.
  return (id >= 257 && id <= 265) || (id >= 513 && id <= 522) || (id >= 769 && id <= 777) ||
         (id >= 1025 && id <= 1033) || (id >= 1281 && id <= 1289);
}

bool HelpHook(pf::Message& m, int kind) {
  // F1 is consumed (the hook returns true) whether or not help ran, so it never reaches the
  // previous hook.
  if (kind == 1 && (m.msg == pf::kMsgKeyDown || m.msg == pf::kMsgSysKeyDown) && m.a == pf::kVkF1) {
    const int id = S().last;
    // S().last is -1 for ids at or above 0xF000 and 0 once the menu has closed; neither has help.
    if (id > 0 && !InListRange(id)) {
      g_services.showStatus("");
      if (Exists("VQHelp")) {
        const std::string keyword = S().help.count(id) ? S().help[id] : std::string();
        const intptr_t args[] = {reinterpret_cast<intptr_t>(keyword.c_str()), 257};
        LibFunctionExecArgs("VQHelp", 2, args);
      }
    }
    return true;
  }
  // Every other message goes to the hook that was installed before HelpHook.
  return S().previousHook ? S().previousHook(m, kind) : false;
}

// The group id of the popup at a bar position, through the menu table.
int GroupAt(int position) {
  // The menu table comes first; past its end, the bar item's own id is used, and 0 when there is
  // no such position.
  const std::vector<int>& t = S().table;
  if (position >= 0 && position < static_cast<int>(t.size()))
    return t[static_cast<size_t>(position)];
  pf::MenuItem it;
  if (S().bar && pf::GetItem(S().bar, position, &it)) return it.id;
  return 0;
}

void OnPopup(pf::Menu popup, bool system) {
  // Popups flagged as the system menu get no ticks, key labels or initializers.
  if (system) return;
  // The group of the popup: its item id on the bar, or the menu table and popup data.
  int group = 0;
  pf::MenuItem it;
  for (int i = 0, n = pf::ItemCount(S().bar); i < n && !group; ++i)
    if (pf::GetItem(S().bar, i, &it) && it.popup == popup) group = it.id ? it.id : GroupAt(i);
  for (const PopupData& p : S().popups) {
    const pf::Menu holder = group ? 0 : PopupOf(p.parent);
    // Nested popups are matched through the popup data, by comparing the parent's submenu at the
    // stored position. This runs only when the bar search found nothing.
    if (holder && pf::GetSubMenu(holder, p.position) == popup) group = p.id;
  }
  for (const ListMenu& l : S().lists)
    if (l.group && l.group == group) RefreshTicks(l.kind, popup);
  RefreshKeyLabels(popup);
  // The initializers are iterated over a copy because an initializer may register further
  // initializers, which would invalidate the loop.
  for (const Initializer& init : std::vector<Initializer>(S().initializers)) {
    if (init.group != group || !Exists(init.function) || !TakesNumbers(init.function, 3)) continue;
    // Arguments are frame, group and popup handle. This is why TakesNumbers checks three
    // parameters here.
    const intptr_t args[] = {static_cast<intptr_t>(S().frame), group, static_cast<intptr_t>(popup)};
    LibFunctionExecArgs(init.function.c_str(), 3, args);
  }
}

void OnSelect(intptr_t a, intptr_t b) {
  // The menu has closed, so any list rebuilds and bar switches postponed while it was open now
  // take place.
  if (b == 0) {  // the menu closed
    S().last = 0;
    RunPending();
    return;
  }
  const int id = pf::CommandId(a);
  const uint32_t flags = static_cast<uint32_t>(pf::CommandCode(a));
  int shown = id;
  // Ids at or above 0xF000 clear the message line and set last to -1, so F1 shows no help for
  // them.
  if (id >= 0xF000) {
    S().last = -1;
    g_services.showStatus("");
    return;
  }
  // For a popup entry an id below 0x100 is taken as its bar position and mapped through GroupAt,
  // so the help stored under the group id is shown.
  if ((flags & pf::kMenuPopup) && id < 0x100) shown = GroupAt(id);
  S().last = shown;
  auto h = S().help.find(shown);
  g_services.showStatus(h != S().help.end() ? h->second.c_str() : "");
}

// Returns -1 when the text names no function, 0 when the function exists, and 1 when it is stored
// anyway but not yet present. The id is masked to 16 bits.
int Register(int id, const char* name, bool command) {
  const std::string text = SafeText(name);
  if (FunctionOf(text).empty()) return -1;
  S().handlers[id & 0xFFFF] = Handler{text, command};
  return Exists(FunctionOf(text)) ? 0 : 1;
}

void SetKey(int id, const std::string& key) {
  // An empty key removes the override, so KeyFor falls back to the keymap's binding.
  if (key.empty())
    S().keys.erase(id);
  else
    S().keys[id] = key;
}

// Fills an item's help, key and handler as MenuInsertItem and MenuReplaceItem bring them.
void ItemExtras(int id, const char* help, const char* keyText, const char* handler) {
  // A null help or key leaves the stored value alone; an empty string replaces it.
  if (help) S().help[id] = SafeText(help);
  if (keyText) SetKey(id, SafeText(keyText, 64));
  const std::string h = SafeText(handler);
  // A null, empty or internal handler keeps any handler already registered for the id.
  if (!h.empty() && h != kInternalHandler) Register(id, handler, false);
}

// ---- Snapshots
// -----------------------------------------------------------------------------------

std::vector<ItemCopy> CopyMenu(pf::Menu menu) {
  // Deep copy including nested popups. Each copied item's popup field still holds the original
  // handle, and BuildMenu replaces it.
  std::vector<ItemCopy> out;
  const int n = pf::ItemCount(menu);
  for (int i = 0; i < n; ++i) {
    ItemCopy c;
    pf::GetItem(menu, i, &c.item);
    if (c.item.flags & pf::kMenuPopup) c.children = CopyMenu(c.item.popup);
    out.push_back(std::move(c));
  }
  return out;
}

// Every popup item gets a freshly created popup, so the rebuilt menu shares no popup handles with
// the source.
void BuildMenu(pf::Menu menu, const std::vector<ItemCopy>& items) {
  for (const ItemCopy& c : items) {
    pf::MenuItem it = c.item;
    if (it.flags & pf::kMenuPopup) {
      it.popup = pf::CreatePopupMenu();
      BuildMenu(it.popup, c.children);
    }
    pf::InsertItem(menu, -1, it);
  }
}

struct Snapshot {
  std::string barName;
  std::vector<ItemCopy> bar;
  std::vector<int> table;
  std::map<int, Handler> handlers;
  std::map<int, std::string> help;
  std::map<int, std::string> keys;
  std::vector<Initializer> initializers;
  std::array<ListMenu, kListKinds> lists;
};
// MenuSetInfo and MenuFreeInfo accept only pointers in this set. MenusStop deletes any snapshots
// still in it.
std::set<Snapshot*> g_snapshots;

// Buffers created, deleted or renamed change the buffer list.
int BufferNews(int, uint32_t code, const void* data) {
  const auto* notice = static_cast<const BufNotice*>(data);
  // Bit 2 of the code marks a deletion. The buffer is hidden only for this rebuild, then cleared
  // so later rebuilds list buffers normally.
  g_leaving = (code & 2) && notice ? notice->buffer : nullptr;
  RebuildOrRemember(0x300);
  g_leaving = nullptr;
  return 1;
}

void InstallBar(pf::Menu bar) {
  const pf::Menu old = S().bar;
  const bool adopted = S().adopted;
  S().bar = bar;
  S().adopted = false;
  if (S().frame && pf::IsWin(S().frame)) {
    pf::SetWindowMenu(S().frame, bar);
    pf::DrawMenuBar(S().frame);
  }
  // The old bar is destroyed only when it was created here: an adopted bar still belongs to the
  // frame.
  if (old && old != bar && !adopted) pf::DestroyMenu(old);
}

}  // namespace

// ---- Internal interface
// --------------------------------------------------------------------------

MenuServices& Services() {
  return g_services;
}

void ResetServices() {
  g_services = DefaultServices();
}

void MenusStart(pf::Window frame) {
  S().frame = frame;
  S().popups = MenuPopupDataResource();
  S().help = MenuHelpDataResource();
  S().lists = DefaultLists();
  // A bar the frame already shows is adopted and not reloaded. Its lists are built in place under
  // the name "EDITOR".
  const pf::Menu shown = frame && pf::IsWin(frame) ? pf::GetWindowMenu(frame) : 0;
  if (shown && pf::IsMenu(shown)) {
    S().bar = shown;
    S().adopted = true;
    S().barName = "EDITOR";
    S().table = MenuTableResource("EDITOR_MENUTABLE");
    for (const ListMenu& l : S().lists) RebuildNow(l.kind);
  } else {
    MenuUseBar("EDITOR");
  }
  // BufferNews hears about buffers created, deleted or renamed through this listener registration.
  BufAddListener(1, 1 | 2 | 128, BufferNews);
  if (!S().hooked) {
    S().previousHook = pf::SetModalMessageHook(HelpHook);
    S().hooked = true;
  }
}

void MenusStop() {
  BufRemoveListener(BufferNews);
  // The previous hook goes back in; `hooked` is cleared by the State reset that follows.
  if (S().hooked) pf::SetModalMessageHook(S().previousHook);
  // An adopted bar stays with the frame; only a bar loaded here is detached and destroyed.
  if (S().bar && pf::IsMenu(S().bar) && !S().adopted) {
    if (S().frame && pf::IsWin(S().frame)) pf::SetWindowMenu(S().frame, 0);
    pf::DestroyMenu(S().bar);
  }
  for (Snapshot* s : g_snapshots) delete s;
  g_snapshots.clear();
  // Everything goes back to defaults, including the pending bits, the tables and the adopted flag.
  S() = State{};
  ResetServices();
}

// Loads the text resource "<name>" and the table "<name>_MENUTABLE". Returns false, keeping the
// current bar, when the text is missing or does not parse.
bool MenuUseBar(const std::string& name) {
  const std::string text = MenuResourceText(name);
  if (text.empty()) return false;
  const pf::Menu bar = pf::LoadMenuFromText(text);
  if (!bar) return false;
  S().barName = name;
  S().table = MenuTableResource(name + "_MENUTABLE");
  InstallBar(bar);
  // Keys set with MenuAddKeyString are applied again on the freshly loaded bar.
  for (const auto& entry : S().keys) {
    const auto& key = entry.second;
    ForEachItem(S().bar, entry.first, [&](pf::Menu m, int i, pf::MenuItem it) {
      it.text = WithKey(it.text, key);
      pf::ModifyItemAt(m, i, it);
    });
  }
  // A freshly loaded bar has no list entries, so every list is built again.
  for (const ListMenu& l : S().lists) RebuildNow(l.kind);
  return true;
}

namespace {

// The "VELQUILL" bar while no editing window is open, the "EDITOR" bar while one is. A bar of
// any other name is left alone.
void FollowWindowCount() {
  if (!S().frame || !pf::IsWin(S().frame)) return;
  const char* wanted = g_services.windows().empty() ? "VELQUILL" : "EDITOR";
  // For example, with bar "EDITOR" and no windows it switches to "VELQUILL". A bar of any other
  // name is left as it is.
  if (S().barName == wanted || (S().barName != "EDITOR" && S().barName != "VELQUILL")) return;
  if (MenuUseBar(wanted)) g_services.barChanged(S().bar);
}

}  // namespace

pf::Window MenuFrame() {
  return S().frame;
}

bool MenuFrameMessage(pf::Window frame, uint32_t msg, intptr_t a, intptr_t b, intptr_t* result) {
  if (frame != S().frame || !S().bar) return false;
  switch (msg) {
    case pf::kMsgInitMenuPopup: {
      // A nonzero y in the packed point marks the system menu, which OnPopup ignores.
      OnPopup(static_cast<pf::Menu>(a), pf::UnpackPoint(b).y != 0);
      *result = 0;
      return true;
    }
    case pf::kMsgMenuSelect:
      OnSelect(a, b);
      *result = 0;
      return true;
    case pf::kMsgCommand:
      if (b != 0) return false;  // a control's notification
      MenuChoose(pf::CommandId(a));
      *result = 0;
      return true;
    default:
      return false;
  }
}

void MenuChoose(int id) {
  if (!MenuRun(id)) g_services.warn("Menu item handler not found.");
}

void MenuPopupOpening(pf::Menu popup) {
  if (S().bar) OnPopup(popup, false);
}

void MenuHighlight(int id) {
  if (id < 0) {
    S().last = -1;
    g_services.showStatus("");
    if (!pf::InMenuMode()) RunPending();
    return;
  }
  S().last = id;
  auto h = S().help.find(id);
  g_services.showStatus(h != S().help.end() ? h->second.c_str() : "");
}

bool MenuRun(int id) {
  id &= 0xFFFF;
  // The value KmapBusy(-1) returns is put back by Restore, however the handler returns.
  const int busy = KmapBusy(-1);
  KmapBusy(1);
  // Afterwards the display is brought up to date, as after a key's command.
  struct Restore {
    int busy;
    // If an exception is propagating, the display update is skipped and only the busy state is
    // restored.
    int unwinding = std::uncaught_exceptions();
    ~Restore() {
      KmapBusy(busy);
      if (std::uncaught_exceptions() == unwinding) g_inputSeams.updateDisplay();
    }
  } restore{busy};
  // The More items 0x30A and 0x40A run the buffer and window selection commands.
  if (id == 0x30A) id = IDM_BUFFER_SELECT;
  if (id == 0x40A) id = IDM_WINDOW_SELECT;
  // The item is one step of undo, as a key's command is.
  UndoCommandScope step;
  auto h = S().handlers.find(id);
  if (h != S().handlers.end()) {
    const Handler handler = h->second;
    if (handler.command) {
      // A command whose first function is missing falls through to return false, so MenuChoose
      // warns.
      if (Exists(FunctionOf(handler.text))) {
        LibFunctionExec(handler.text.c_str());
        return true;
      }
    } else if (Exists(handler.text)) {
      if (!TakesNumbers(handler.text, 2)) {
        g_services.warn(
            ("The menu handler \"" + handler.text + "\" does not take a window and a menu id.")
                .c_str());
        // A refused handler has already warned, so it returns true to avoid a second "not found"
        // warning.
        return true;
      }
      const intptr_t args[] = {static_cast<intptr_t>(S().frame), id};
      LibFunctionExecArgs(handler.text.c_str(), 2, args);
      return true;
    }
    return false;
  }
  // Without a handler, the editor's own items are tried first and then the list entries.
  return BuiltIn(id) || ListItem(id);
}

int MenuLastHighlighted() {
  return S().last;
}

void MenuListChanged(int kind) {
  RebuildOrRemember(kind);
}

void MenuWindowsChanged() {
  RebuildOrRemember(0x400);
  if (pf::InMenuMode()) {
    S().barPending = true;
    return;
  }
  FollowWindowCount();
}

}  // namespace vq::ui

// ---- Exported functions
// ----------------------------------------------------------------------------

using namespace vq::ui;
namespace pf = vq::platform;

int MenuRegisterHandler(int id, const char* function) {
  return Register(id, function, false);
}

int MenuAssign(int id, const char* command) {
  return Register(id, command, true);
}

int MenuRegisterInitializer(int group, const char* function) {
  const std::string name = FunctionOf(SafeText(function));
  if (name.empty()) return -1;
  S().initializers.push_back({group & 0xFFFF, name});
  return Exists(name) ? 0 : 1;
}

int MenuAddHelpString(int id, const char* text) {
  S().help[id & 0xFFFF] = SafeText(text);
  return 0;
}

int MenuAddKeyString(int id, const char* keyText) {
  id &= 0xFFFF;
  const std::string key = SafeText(keyText, 64);
  bool found = false;
  if (S().bar)
    ForEachItem(S().bar, id, [&](pf::Menu m, int i, pf::MenuItem it) {
      found = true;
      it.text = WithKey(it.text, key);
      pf::ModifyItemAt(m, i, it);
    });
  // With no matching item nothing is stored and -1 comes back; the key is not kept for a later
  // bar.
  if (!found) return -1;
  SetKey(id, key);
  return 0;
}

const char* MenuGetHelpStr(int id) {
  auto h = S().help.find(id & 0xFFFF);
  // Returns "" when there is no help. The pointer stays valid until that id's help is changed.
  return h == S().help.end() ? "" : h->second.c_str();
}

const char* MenuGetHandler(int id) {
  auto h = S().handlers.find(id & 0xFFFF);
  return h == S().handlers.end() ? nullptr : h->second.text.c_str();
}

int MenuGetId(int position) {
  if (position < 0 || position >= pf::ItemCount(S().bar)) return 0;
  return GroupAt(position);
}

int MenuGetPos(int group) {
  const int n = pf::ItemCount(S().bar);
  for (int i = 0; i < n; ++i)
    if (GroupAt(i) == group) return i;
  return -1;
}

int MenuGetItemId(int group, int position) {
  pf::MenuItem it;
  const pf::Menu m = PopupOf(group);
  if (!m || !pf::GetItem(m, position, &it)) return 0;
  return it.id;
}

int MenuGetItemPos(int group, int id) {
  const pf::Menu m = PopupOf(group);
  return m ? pf::FindItem(m, id) : -1;
}

int MenuQCount() {
  return S().bar ? pf::ItemCount(S().bar) : 0;
}

int MenuQItemCount(int group) {
  const pf::Menu m = PopupOf(group);
  return m ? pf::ItemCount(m) : -1;
}

int MenuQIndex(int id) {
  if (!S().bar) return 0;
  const pf::Menu holder = pf::FindPopupHolding(S().bar, id);
  // Items directly on the bar, or not found anywhere, give 0.
  if (!holder || holder == S().bar) return 0;
  // The group id of the popup that holds the item.
  int group = 0;
  std::function<void(pf::Menu)> walk = [&](pf::Menu m) {
    for (int i = 0, n = pf::ItemCount(m); i < n && !group; ++i) {
      pf::MenuItem it;
      if (!pf::GetItem(m, i, &it) || !(it.flags & pf::kMenuPopup)) continue;
      if (it.popup == holder)
        group = it.id;
      else
        walk(it.popup);
    }
  };
  walk(S().bar);
  return group;
}

uint32_t MenuQHandle() {
  return S().bar;
}

uint32_t MenuQPopupHandle(int group) {
  return group ? PopupOf(group) : 0;
}

int MenuInsert(int group, int before, const char* text) {
  // Fails when group is 0 or a popup with that group already exists, so group ids stay unique on
  // the bar.
  if (!S().bar || !group || PopupOf(group)) return 0;
  pf::MenuItem it;
  it.text = SafeText(text, 256);
  it.id = group & 0xFFFF;
  it.flags = pf::kMenuPopup;
  it.popup = pf::CreatePopupMenu();
  // A `before` of 0 appends. An unknown `before` gives -1 from MenuGetPos and also appends.
  const int at = before ? MenuGetPos(before) : -1;
  if (!pf::InsertItem(S().bar, at, it)) return 0;
  std::vector<int>& t = S().table;
  // Keeps the menu table parallel to the bar, so GroupAt still matches positions after the insert.
  t.insert(at < 0 || at > static_cast<int>(t.size()) ? t.end() : t.begin() + at, it.id);
  pf::DrawMenuBar(S().frame);
  return 1;
}

int MenuInsertItem(int group, int before, int id, const char* text, const char* help,
                   const char* keyText, const char* handler) {
  const pf::Menu m = PopupOf(group);
  if (!m || group == 0) return 0;
  pf::MenuItem it;
  it.text = SafeText(text, 256);
  it.id = id & 0xFFFF;
  // "-" or empty text makes a separator. Separators get no help, key or handler.
  if (it.text == "-" || it.text.empty()) {
    it.flags = pf::kMenuSeparator;
    it.text.clear();
  }
  const int at = before ? pf::FindItem(m, before) : -1;
  // A `before` id that was given but not found makes the insert fail rather than append.
  if (before && at < 0) return 0;
  if (!(it.flags & pf::kMenuSeparator)) {
    ItemExtras(it.id, help, keyText, handler);
    it.text = WithKey(it.text, KeyFor(it.id));
  }
  return pf::InsertItem(m, at, it) ? 1 : 0;
}

int MenuReplace(int group, const char* text) {
  const int at = MenuGetPos(group);
  pf::MenuItem it;
  if (at < 0 || !pf::GetItem(S().bar, at, &it)) return 0;
  it.text = SafeText(text, 256);
  pf::ModifyItemAt(S().bar, at, it);
  pf::DrawMenuBar(S().frame);
  return 1;
}

int MenuReplaceItem(int id, int newId, const char* text, const char* help, const char* keyText,
                    const char* handler) {
  if (!S().bar) return 0;
  const pf::Menu m = pf::FindPopupHolding(S().bar, id);
  const int at = m ? pf::FindItem(m, id) : -1;
  pf::MenuItem it;
  if (at < 0 || !pf::GetItem(m, at, &it) || (it.flags & pf::kMenuPopup)) return 0;
  // A newId of 0 keeps the old id. Help, key and handler are then stored under the resulting id.
  it.id = newId ? newId & 0xFFFF : id;
  if (text) it.text = SafeText(text, 256);
  ItemExtras(it.id, help, keyText, handler);
  it.text = WithKey(it.text, KeyFor(it.id));
  return pf::ModifyItemAt(m, at, it) ? 1 : 0;
}

int MenuMove(int group, int before) {
  const int from = MenuGetPos(group);
  pf::MenuItem it;
  if (from < 0 || group == before || !pf::GetItem(S().bar, from, &it)) return 0;
  if (before && MenuGetPos(before) < 0) return 0;
  // The popup moves with its items: detach it from the old slot without destroying it.
  const std::vector<ItemCopy> items = CopyMenu(it.popup);
  pf::DeleteItemAt(S().bar, from);
  std::vector<int>& t = S().table;
  // The table entry is removed only when the position lies inside the table.
  if (from < static_cast<int>(t.size())) t.erase(t.begin() + from);
  it.popup = pf::CreatePopupMenu();
  BuildMenu(it.popup, items);
  // The position is looked up again after the deletion, because the bar positions have shifted.
  const int at = before ? MenuGetPos(before) : -1;
  pf::InsertItem(S().bar, at, it);
  t.insert(at < 0 || at > static_cast<int>(t.size()) ? t.end() : t.begin() + at, group);
  pf::DrawMenuBar(S().frame);
  return 1;
}

int MenuMoveItem(int id, int group, int before) {
  if (!S().bar) return 0;
  const pf::Menu from = pf::FindPopupHolding(S().bar, id);
  const pf::Menu to = PopupOf(group);
  const int at = from ? pf::FindItem(from, id) : -1;
  pf::MenuItem it;
  if (at < 0 || !to || !pf::GetItem(from, at, &it) || (it.flags & pf::kMenuPopup)) return 0;
  if (before && pf::FindItem(to, before) < 0) return 0;
  pf::DeleteItemAt(from, at);
  // `before` is searched again after the delete, since removing the item can shift positions
  // inside the same popup.
  return pf::InsertItem(to, before ? pf::FindItem(to, before) : -1, it) ? 1 : 0;
}

int MenuDelete(int group) {
  const int at = MenuGetPos(group);
  if (at < 0 || !pf::DeleteItemAt(S().bar, at)) return 0;
  std::vector<int>& t = S().table;
  if (at < static_cast<int>(t.size())) t.erase(t.begin() + at);
  pf::DrawMenuBar(S().frame);
  return 1;
}

int MenuDeleteItem(int id) {
  if (!S().bar || !id) return 0;
  const pf::Menu m = pf::FindPopupHolding(S().bar, id);
  // Only items inside popups can be deleted here; whole popups go through MenuDelete.
  if (!m || m == S().bar) return 0;
  return pf::DeleteItemById(m, id) ? 1 : 0;
}

void* MenuGetInfo() {
  // The snapshot stays registered until MenuFreeInfo or MenusStop deletes it, and it may be
  // restored any number of times.
  auto* s = new Snapshot;
  s->barName = S().barName;
  if (S().bar) s->bar = CopyMenu(S().bar);
  s->table = S().table;
  s->handlers = S().handlers;
  s->help = S().help;
  s->keys = S().keys;
  s->initializers = S().initializers;
  s->lists = S().lists;
  g_snapshots.insert(s);
  return s;
}

int MenuSetInfo(void* info) {
  auto* s = static_cast<Snapshot*>(info);
  // A pointer not in the set (freed, or never made) is refused with 0.
  if (!g_snapshots.count(s)) return 0;
  const pf::Menu bar = pf::CreateMenuBar();
  BuildMenu(bar, s->bar);
  S().barName = s->barName;
  S().table = s->table;
  S().handlers = s->handlers;
  S().help = s->help;
  S().keys = s->keys;
  S().initializers = s->initializers;
  S().lists = s->lists;
  // pending, last and the frame are not part of a snapshot and are left as they are.
  InstallBar(bar);
  return 1;
}

int MenuFreeInfo(void* info) {
  auto* s = static_cast<Snapshot*>(info);
  if (!g_snapshots.erase(s)) return 0;
  delete s;
  return 1;
}

int MenuSetListMenu(int kind, int group) {
  ListMenu* l = ListOf(kind);
  if (!l) return 0;
  if (group && !PopupOf(group)) return 0;
  // The list is trimmed from its old host first, so it never appears in two popups. A group of 0
  // detaches the list.
  if (pf::Menu old = l->group ? PopupOf(l->group) : 0) pf::TrimMenu(old, kind);
  l->group = group;
  RebuildOrRemember(kind);
  return 1;
}

int MenuUpdateList(int kind) {
  if (!ListOf(kind)) return 0;
  RebuildOrRemember(kind);
  return 1;
}

int MenuTrim(uint32_t popup, int id) {
  // Any popup handle is accepted, not only this bar's; entries from the separator with id `id`
  // onward are trimmed.
  if (!pf::IsMenu(popup)) return 0;
  return pf::TrimMenu(popup, id) ? 1 : 0;
}
