// Start-up and shutdown of the editor's subsystems. Two tables hold the whole story: the start
// table, run top to bottom, and the stop table, run top to bottom at the end. A line runs when
// every part it names was asked for, so a line naming two parts wires them together once both are
// up.
//
// The start order follows the editor's fixed initialisation order, for the subsystems that exist:
// error traps, the store, the saved arguments, the buffer registry with its swap directories, the
// evaluator, the function table and the library path, and last the start-up library. The event core
// starts before the buffer registry so that every event a later start raises reaches it. The stop
// order tears down users before what they use: buffers (whose deletion still raises events), the
// event core (whose handlers hold command records and library code), the libraries, the
// interpreter, the evaluator, and last the swap files.
//
// Seams: a lower floor reaches a service built above it through the slots of its floor's seams
// struct (g_groundSeams, g_storeSeams, g_storageSeams, g_commandSeams, g_marksSeams,
// g_compareSeams). The lines here install a service's functions when it starts and put the
// defaults back when it stops.
#include "app/startup.h"

#include <algorithm>
#include <string>

#include "app/arguments.h"
#include "app/frame.h"
#include "app/system.h"
#include "command/eval.h"
#include "command/event.h"
#include "command/input/input_start.h"
#include "command/input/seams.h"
#include "command/interpreter.h"
#include "command/seams.h"
#include "compare/seams.h"
#include "ground/errors.h"
#include "ground/seams.h"
#include "ground/system_flags.h"
#include "marks/marks_start.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "search/seams.h"
#include "search/search_engine.h"
#include "storage/buffer.h"
#include "storage/seams.h"
#include "store/block_store.h"
#include "store/seams.h"
#include "ui/menu_resources.h"
#include "ui/menus.h"
#include "ui/message_line.h"
#include "ui/mouse.h"
#include "ui/ribbon.h"
#include "ui/ui_start.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/input.h"
#include "velquill/storage.h"
#include "velquill/system.h"
#include "velquill/ui.h"
#include "velquill/view.h"
#include "view/colours.h"
#include "view/seams.h"
#include "view/view_start.h"

namespace vq {
namespace {

struct StartLine {
  uint32_t parts;  // runs when all of these were asked for
  void (*start)(const StartupOptions& options);
};

struct StopLine {
  uint32_t parts;  // runs when all of these were started
  void (*stop)();
  bool afterFatal;  // also runs after a fatal error ended the run
};

bool g_loadedStartupLibrary = false;

// Search and replace talk through the message line: messages and warnings, the search and
// replace prompts with their histories, and the count of a long replacement run.
void InstallSearchMessages() {
  g_searchSeams.message = [](int kind, const char* text) {
    if (kind == 0) {
      MsgMessage(text);
    } else {
      MsgWarning(text);
    }
  };
  g_searchSeams.prompt = MsgPrompt;
  g_searchSeams.abortPressed = [] { return SysQBreakPressed() != 0; };
  g_searchSeams.progress = [](int replaced, int permille) {
    const std::string text =
        "Replacing... " + std::to_string(replaced) + " (" + std::to_string(permille / 10) + "%)";
    MsgMessage(text.c_str());
    return false;
  };
}

// Scrolls the current window so that the cursor (a found match) is in view: a match outside the
// whole rows goes a few lines below the top; for the replace dialog, which covers the middle of
// the screen, the match goes on the second line. A match near the left or right edge is centred.
void ShowSearchMatch(bool forDialog) {
  if (WinQCurrentWindow() == nullptr) return;
  const int line = BufQCurrentLine();
  const int column = BufQCurrentCol();
  const int rows = WinQTextHeight() + 1;  // the partly visible last row included
  const int width = WinQTextWidth() + 1;
  int top = WinQFirstLine();
  int left = WinQLeftColumn();
  if (forDialog) {
    top = std::max(line - 1, 1);
  } else if (line < top || line >= top + rows - 1) {
    top = std::max(line - std::min(rows / 2, 5), 1);
  }
  if (column < left + 5 || column > left + width - 6) left = std::max(column - width / 2, 1);
  if (top != WinQFirstLine() || left != WinQLeftColumn()) WinSetTopLeft(top, left);
  WinUpdate();
}

bool IsKeyOrButton(const platform::Message& m) {
  return (m.msg >= platform::kMsgKeyDown && m.msg <= platform::kMsgSysChar) ||
         (m.msg >= platform::kMsgLeftDown && m.msg <= platform::kMsgMiddleDouble);
}

// Leaves a found match selected on screen until a key or mouse button is waiting (it stays
// waiting for the command loop), at most three seconds, under the "apstrt" mouse cursor.
// Paints and timers that come first are handled meanwhile.
void FlashSearchMatch() {
  if (!platform::Started() || WinQCurrentWindow() == nullptr) return;
  const std::string previous = platform::SetCursorShape("apstrt");
  WinUpdate();
  for (int step = 0; step < 30;) {
    platform::Message m;
    if (platform::PeekNext(m, false)) {
      if (IsKeyOrButton(m) || m.msg == platform::kMsgQuit) break;
      platform::PeekNext(m, true);
      platform::Dispatch(m);
      continue;
    }
    platform::WaitMessage(100);
    ++step;
  }
  platform::SetCursorShape(previous);
}

void InstallSearchWindows() {
  g_searchSeams.showMatch = ShowSearchMatch;
  g_searchSeams.flashMatch = FlashSearchMatch;
  g_searchSeams.repaintViews = [] {
    if (HWINDOW w = WinQCurrentWindow(); w != nullptr) WinRedraw(w);
  };
}

// The mouse reaches the editing windows through its slots; the windows hand it their mouse
// messages, and a left press over the margin rule is no mouse key.
void InstallMouse() {
  ui::MouseWindows& m = ui::MouseWindowSlots();
  m.geometry = [](platform::Window window, ui::EditGeometry* out) {
    ViewTextArea area;
    if (!ViewTextAreaOf(window, &area)) return false;
    *out = {area.cellWidth,   area.cellHeight, area.leftPixels,   0,
            area.gutterCells, area.leftColumn, area.marginColumn, area.textColumns};
    return true;
  };
  m.setMargin = ViewSetMarginColumn;
  m.scrollColumns = ViewScrollColumns;
  m.scrollLines = [](platform::Window, int lines) { ViewScrollLines(lines); };
  m.scrollPage = [](platform::Window, int pages) { ViewScrollPage(pages); };
  m.scrollToThumb = ViewScrollThumb;
  m.createWindow = ViewCreateWindowAt;
  m.dragSelect = ViewDragSelect;
  m.haveCurrentWindow = ViewHaveCurrentWindow;
  g_viewSeams.mouseMessage = ui::MouseEditMessage;
  g_inputSeams.sizingPointer = ui::MouseOverMarginRule;
}

uint32_t g_started = 0;

// Run before the start-up trap is armed.
const StartLine kBeforeTrap[] = {
    {kStartTraps, [](const StartupOptions&) { ErrTrapInit(); }},
    {kStartSystemFlags,
     [](const StartupOptions&) { SetSystemFlags(QSystemFlags() | SYSFLAG_NON_DOS_FILENAMES); }},
};

// Run under the start-up trap, in this order.
const StartLine kStart[] = {
    {kStartStore, [](const StartupOptions&) { VmInit(); }},
    {kStartArguments, [](const StartupOptions& o) { SysSaveArguments(o.arguments); }},
    // The frame's menu bar is the "EDITOR" menu of the resources.
    {kStartFrame,
     [](const StartupOptions&) {
       platform::RegisterMenuResource("Editor", ui::MenuResourceText("EDITOR"));
     }},
    {kStartFrame,
     [](const StartupOptions&) {
       if (!FrameCreate()) ErrRaise(ERR_WINDOWS_MEMORY);
     }},
    {kStartEvents, [](const StartupOptions&) { g_storeSeams.triggerEvent = EventTriggerFromCore; }},
    {kStartStore, [](const StartupOptions&) { VmBuildTempDirList(); }},
    {kStartBuffers, [](const StartupOptions&) { BufInit(); }},
    {kStartBuffers,
     [](const StartupOptions&) { g_storeSeams.currentBufferStopsAtCtrlZ = BufStopsAtCtrlZ; }},
    {kStartBuffers | kStartEvents,
     [](const StartupOptions&) {
       BufRegisterEventHandlers(
           [](uint32_t event, BufEventProc proc) { EventRegisterProc(event, EVENT_NORMAL, proc); });
     }},
    {kStartMarks, [](const StartupOptions&) { MarksInit(); }},
    {kStartMarks,
     [](const StartupOptions&) {
       ColoursInit();
       g_compareSeams.listingColour = ListingColour;
     }},
    {kStartMarks,
     [](const StartupOptions&) {
       g_storageSeams.releaseMarks = MarksReleaseBuffer;
       g_storageSeams.clearScrap = ScrapClearCurrent;
     }},
    {kStartEvaluator, [](const StartupOptions&) { EvalInit(); }},
    {kStartInterpreter, [](const StartupOptions&) { CmdInit(); }},
    {kStartInterpreter,
     [](const StartupOptions&) {
       g_storageSeams.argCount = ArgCount;
       g_storageSeams.argCountOf = CmdArgCountOf;
       g_storageSeams.runCommand = CmdRunEnumerationCommand;
       g_commandSeams.runEventCommand = CmdRunEventCommand;
       g_commandSeams.releaseEventCommand = CmdReleaseEventCommand;
       g_commandSeams.callableNames = CmdCallableNames;
     }},
    {kStartKeys, [](const StartupOptions&) { input::InputInit(); }},
    {kStartKeys,
     [](const StartupOptions&) {
       g_storageSeams.currentKeyAscii = input::CurrentKeyAscii;
       g_commandSeams.keymapBusy = KmapBusy;
     }},
    {kStartView, [](const StartupOptions&) { ViewInit(); }},
    {kStartView,
     [](const StartupOptions&) {
       g_marksSeams.moveView = ViewMoveGeometry;
       g_marksSeams.keepRow = ViewKeepRow;
       g_marksSeams.activateWindowOf = ViewActivateWindowOf;
       g_storageSeams.showEditedBuffer = ViewShowEditedBuffer;
     }},
    {kStartView, [](const StartupOptions&) { InstallSearchWindows(); }},
    // A difference listing made while each buffer gets its own window is shown in a new one.
    {kStartView,
     [](const StartupOptions&) {
       g_compareSeams.openListingWindow = [] { ViewShowEditedBuffer(BufQCurrentBuffer()); };
     }},
    // The editing windows become MDI children of the frame's client, and each file the start-up
    // library opens below gets a window of its own (a setting the library may still change).
    {kStartView | kStartFrame,
     [](const StartupOptions&) {
       ViewSetClient(FrameClient(), FrameWindow());
       SetSystemFlags(QSystemFlags() | SYSFLAG_ONE_BUF_PER_WIN);
       g_frameHooks.redrawCurrentWindow = [] { g_inputSeams.updateDisplay(); };
     }},
    {kStartView | kStartKeys,
     [](const StartupOptions&) {
       g_inputSeams.updateDisplay = ViewUpdateDisplay;
       g_inputSeams.currentWindow = ViewCurrentWindow;
       g_inputSeams.windowKeymap = ViewWindowKeymap;
       g_inputSeams.setWindowKeymap = ViewSetWindowKeymap;
       g_inputSeams.isEditWindow = ViewIsEditWindow;
       g_inputSeams.fullRepaintPending = ViewFullRepaintPending;
     }},
    // The MDI client's keys (Ctrl+Tab to the next window, Ctrl+F4 closes one) go to the frame's
    // client when the keyboard floor gives them to the window system.
    {kStartFrame | kStartKeys,
     [](const StartupOptions&) {
       g_inputSeams.windowSystemKey = [](const platform::Message& m) {
         if (!platform::MdiTranslateKeys(FrameClient(), m)) return false;
         g_inputSeams.updateDisplay();  // the status fields follow the new current window
         return true;
       };
     }},
    {kStartLibraries,
     [](const StartupOptions& o) {
       LibInit(o.libraryPath ? *o.libraryPath : LibPathSourcesOfProcess());
     }},
    {kStartMessageLine, [](const StartupOptions&) { ui::UiInit(); }},
    {kStartMessageLine,
     [](const StartupOptions&) {
       ui::UiInstallSeams();
       g_windowLinks.repaintMessageLine = ui::MsgLineRepaint;
     }},
    {kStartMessageLine, [](const StartupOptions&) { InstallSearchMessages(); }},
    {kStartHistoryFile, [](const StartupOptions&) { ui::UiLoadHistory(); }},
    // Only the running editor tells of new files: batch mode's scripts stay quiet.
    {kStartFrame | kStartMessageLine, [](const StartupOptions&) { ui::UiTellNewFiles(); }},
    {kStartFrame | kStartMessageLine,
     [](const StartupOptions&) {
       ui::MsgLineCreate(FrameWindow());
       g_frameHooks.messageLineHeight = ui::MsgLineHeight;
       g_frameHooks.layoutMessageLine = ui::MsgLinePlace;
       g_frameHooks.clearMessageLine = ui::MsgLineClear;
       FrameLayout();
     }},
    {kStartBuffers | kStartInterpreter | kStartEvents,
     [](const StartupOptions&) {
       SystemStart();
       g_storageSeams.waitStart = [] { SysWaitStart(); };
       g_storageSeams.waitEnd = [] { SysWaitEnd(); };
     }},
    // The menus and the button bars of the frame, before the start-up library fills them.
    {kStartFrame | kStartKeys | kStartMarks,
     [](const StartupOptions&) {
       ui::MenusStart(FrameWindow());
       ui::BarsStart(FrameWindow());
       ui::BarServicesSlots().layoutFrame = FrameLayout;
       g_frameHooks.menuCommand = ui::MenuRun;
       g_frameHooks.initMenuPopup = ui::MenuPopupOpening;
       g_frameHooks.menuSelect = ui::MenuHighlight;
       g_marksSeams.scrapCountChanged = [](int) { ui::MenuListChanged(0x200); };
     }},
    {kStartView | kStartBuffers | kStartInterpreter | kStartEvents,
     [](const StartupOptions&) {
       g_viewSeams.caretShape = [](int kind, int* width, int* height) {
         const CaretPercent caret = SysCaretShape(kind);
         *width = caret.width;
         *height = caret.height;
       };
       g_rebuildCaret = ViewRebuildCaret;
     }},
    // The menus' window list and bar follow the editing windows.
    {kStartView | kStartFrame | kStartKeys | kStartMarks,
     [](const StartupOptions&) {
       ui::MenuServices& s = ui::Services();
       s.windows = [] {
         std::vector<std::pair<void*, std::string>> out;
         for (auto& [w, title] : ViewWindowList()) out.emplace_back(w, std::move(title));
         return out;
       };
       s.currentWindow = []() -> void* { return WinQCurrentWindow(); };
       s.activateWindow = [](void* w) { ViewActivateWindow(static_cast<HWINDOW>(w)); };
       s.barChanged = FrameMenuReplaced;
       g_viewSeams.windowsChanged = ui::MenuWindowsChanged;
     }},
    // The mouse over the editing windows.
    {kStartView | kStartKeys, [](const StartupOptions&) { InstallMouse(); }},
    {kStartView | kStartKeys | kStartMessageLine,
     [](const StartupOptions&) {
       // The message line is cleared by a blank.
       ui::MouseWindowSlots().showStatus = [](const char* text) { MsgMessage(*text ? text : " "); };
     }},
    {kStartStartupLibrary,
     [](const StartupOptions&) { g_loadedStartupLibrary = LibLoadStartup(); }},
};

// Run at the end, in this order.
const StopLine kStop[] = {
    {kStartHistoryFile, [] { ui::UiSaveHistory(); }, true},
    {kStartMessageLine,
     [] {
       ui::UiRemoveSeams();
       g_windowLinks.repaintMessageLine = WindowLinks{}.repaintMessageLine;
     },
     true},
    {kStartMessageLine,
     [] {
       g_searchSeams.message = SearchSeams{}.message;
       g_searchSeams.prompt = SearchSeams{}.prompt;
       g_searchSeams.progress = SearchSeams{}.progress;
       g_searchSeams.abortPressed = SearchSeams{}.abortPressed;
     },
     true},
    {kStartFrame | kStartMessageLine,
     [] {
       g_frameHooks.messageLineHeight = FrameHooks{}.messageLineHeight;
       g_frameHooks.layoutMessageLine = FrameHooks{}.layoutMessageLine;
       g_frameHooks.clearMessageLine = FrameHooks{}.clearMessageLine;
     },
     true},
    {kStartMessageLine, [] { ui::UiShutdown(); }, true},
    {kStartFrame | kStartKeys | kStartMarks,
     [] {
       g_frameHooks.menuCommand = FrameHooks{}.menuCommand;
       g_frameHooks.initMenuPopup = FrameHooks{}.initMenuPopup;
       g_frameHooks.menuSelect = FrameHooks{}.menuSelect;
       ui::BarsStop();
       ui::MenusStop();
     },
     true},
    // The windows go before the frame whose client holds them, in the reverse of their start.
    {kStartView, [] { ViewShutdown(); }, true},
    {kStartFrame, [] { FrameDestroy(); }, true},
    {kStartKeys, [] { input::InputShutdown(); }, true},
    {kStartKeys,
     [] {
       g_storageSeams.currentKeyAscii = StorageSeams{}.currentKeyAscii;
       g_commandSeams.keymapBusy = CommandSeams{}.keymapBusy;
       g_inputSeams = InputSeams{};
     },
     true},
    {kStartView | kStartFrame,
     [] { g_frameHooks.redrawCurrentWindow = FrameHooks{}.redrawCurrentWindow; }, true},
    {kStartView | kStartKeys, [] { ui::MouseReset(); }, true},
    {kStartView | kStartBuffers | kStartInterpreter | kStartEvents,
     [] {
       g_viewSeams = ViewSeams{};
       g_rebuildCaret = [] {};
     },
     true},
    {kStartView,
     [] {
       g_searchSeams.showMatch = SearchSeams{}.showMatch;
       g_searchSeams.flashMatch = SearchSeams{}.flashMatch;
       g_searchSeams.repaintViews = SearchSeams{}.repaintViews;
     },
     true},
    {kStartView,
     [] {
       g_marksSeams.moveView = MarksSeams{}.moveView;
       g_marksSeams.keepRow = MarksSeams{}.keepRow;
       g_marksSeams.activateWindowOf = MarksSeams{}.activateWindowOf;
       g_storageSeams.showEditedBuffer = StorageSeams{}.showEditedBuffer;
       g_compareSeams.openListingWindow = CompareSeams{}.openListingWindow;
       g_inputSeams.updateDisplay = InputSeams{}.updateDisplay;
       g_inputSeams.currentWindow = InputSeams{}.currentWindow;
       g_inputSeams.windowKeymap = InputSeams{}.windowKeymap;
       g_inputSeams.setWindowKeymap = InputSeams{}.setWindowKeymap;
       g_inputSeams.isEditWindow = InputSeams{}.isEditWindow;
       g_inputSeams.fullRepaintPending = InputSeams{}.fullRepaintPending;
     },
     true},
    {kStartMarks,
     [] {
       g_compareSeams.listingColour = CompareSeams{}.listingColour;
       ColoursShutdown();
     },
     true},
    {kStartBuffers | kStartInterpreter | kStartEvents,
     [] {
       SystemStop();
       g_storageSeams.waitStart = StorageSeams{}.waitStart;
       g_storageSeams.waitEnd = StorageSeams{}.waitEnd;
     },
     true},
    {kStartMarks, [] { MarksShutdown(); }, false},
    {kStartMarks,
     [] {
       g_storageSeams.releaseMarks = StorageSeams{}.releaseMarks;
       g_storageSeams.clearScrap = StorageSeams{}.clearScrap;
     },
     true},
    {kStartMarks, [] { search::SearchReset(); }, true},
    {kStartBuffers, [] { BufShutdown(); }, false},
    {kStartBuffers,
     [] { g_storeSeams.currentBufferStopsAtCtrlZ = StoreSeams{}.currentBufferStopsAtCtrlZ; }, true},
    {kStartEvents, [] { EventShutdown(); }, true},
    {kStartEvents, [] { g_storeSeams.triggerEvent = StoreSeams{}.triggerEvent; }, true},
    {kStartLibraries, [] { LibShutdown(); }, true},
    {kStartInterpreter, [] { CmdShutdown(); }, true},
    {kStartInterpreter,
     [] {
       g_storageSeams.argCount = StorageSeams{}.argCount;
       g_storageSeams.argCountOf = StorageSeams{}.argCountOf;
       g_storageSeams.runCommand = StorageSeams{}.runCommand;
       g_commandSeams = CommandSeams{};
     },
     true},
    {kStartEvaluator, [] { EvalShutdown(); }, true},
    {kStartStore, [] { VmDeleteSwapFiles(); }, true},
};

bool Wanted(uint32_t asked, uint32_t line) {
  return (asked & line) == line;
}

}  // namespace

int Startup(uint32_t parts, const StartupOptions& options) {
  // Parts already running are not started again: a line runs when the parts asked for now
  // complete it. Starting the interpreter a second time under live keymaps would free the
  // command records they hold.
  const uint32_t before = g_started;
  const uint32_t after = before | parts;
  const auto due = [&](uint32_t lineParts) {
    return Wanted(after, lineParts) && !Wanted(before, lineParts);
  };
  if (before == 0) g_loadedStartupLibrary = false;
  for (const StartLine& line : kBeforeTrap) {
    if (line.parts == kStartTraps || due(line.parts)) line.start(options);
  }
  g_started = after;
  ErrActivation self;
  return ErrTry(self, ERR_CLASS_FATAL | ERR_CLASS_FILE, ErrFatal, [&] {
    for (const StartLine& line : kStart) {
      if (due(line.parts)) line.start(options);
    }
  });
}

bool StartupLoadedStartupLibrary() {
  return g_loadedStartupLibrary;
}

void StartupShutdown(bool afterFatal) {
  for (const StopLine& line : kStop) {
    if (Wanted(g_started, line.parts) && (line.afterFatal || !afterFatal)) line.stop();
  }
  g_started = 0;
}

void StartupReset() {
  for (const StopLine& line : kStop) {
    // The store is emptied below; the history file of a test run is never written.
    if (line.parts != kStartStore && line.parts != kStartHistoryFile) line.stop();
  }
  VmStoreReset();
  g_groundSeams = GroundSeams{};
  g_storeSeams = StoreSeams{};
  g_storageSeams = StorageSeams{};
  g_commandSeams = CommandSeams{};
  g_marksSeams = MarksSeams{};
  g_compareSeams = CompareSeams{};
  g_inputSeams = InputSeams{};
  g_searchSeams = SearchSeams{};
  g_viewSeams = ViewSeams{};
  SetSystemFlags(0);
  SetInternalSystemFlags(0);
  ErrTrapInit();
  g_started = 0;
  g_loadedStartupLibrary = false;
}

}  // namespace vq
