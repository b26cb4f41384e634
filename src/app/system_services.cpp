// The Sys functions other than the command line and external programs: the three flag words, the
// current directory and the environment, the wait cursor, the caret shape table, the break key,
// ending the editor (SysQuit, SysExit), the bell, the names, and the message hooks.
#include "app/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/event.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "storage/seams.h"
#include "velquill/command.h"
#include "velquill/constants.h"
#include "velquill/storage.h"
#include "velquill/system.h"
#include "velquill/util.h"

namespace vq {
namespace {

namespace pf = vq::platform;

struct Hook {
  int id;
  pf::Window window;
  uint32_t message;
  std::string function;
};

struct Services {
  uint32_t userFlags = 0;
  int waitDepth = 0;
  std::string savedCursor;
  CaretPercent carets[4];
  bool quitting = false;
  int exitCode = 0;
  pf::Window frame = 0;
  std::vector<Hook> hooks;
  int nextHook = 1;
  std::string desktopBitmap;
};

Services& S() {
  static Services s;
  return s;
}

// Whether argument `index` of the exported `function` was given; asked by the function's identity,
// so that a call from code inside a function that runs by name always counts as given.
template <class Function>
bool Given(Function* function, int index) {
  return ArgGivenTo(reinterpret_cast<const void*>(function), index);
}

int IdleTick(int, uint32_t, const void*) {
  SysReapBackground();
  return 1;
}

int AskYesNoCancel(const char* caption, const char* text) {
  if (g_askYesNoCancel) return g_askYesNoCancel(caption, text);
  if (pf::Started() && pf::IsWin(S().frame)) {
    pf::MessageBoxSpec spec;
    spec.text = text;
    spec.caption = caption;
    spec.buttons = pf::MessageBoxButtons::kYesNoCancel;
    spec.icon = pf::MessageBoxIcon::kQuestion;
    const int answer = pf::MessageBox(S().frame, spec);
    return answer == pf::kIdYes ? 1 : answer == pf::kIdNo ? 0 : -1;
  }
  return g_storageSeams.ask(files::Ask::kYesNo, caption, text) ? 1 : 0;
}

}  // namespace

// Saves every modified, non-system buffer, saying so on the way. False at the first failure,
// with the buffer that was current made current again.
bool SysSaveModifiedBuffers(bool onlyNamed) {
  const HBUFFER current = BufQCurrentBuffer();
  std::vector<HBUFFER> modified;
  const HBUFFER first = BufQList();
  HBUFFER b = first;
  for (int n = 1 << 20; b != nullptr && n > 0; --n) {
    BufSwitchBuffer(b);
    const bool named = BufQFilename() && *BufQFilename();
    if (!BufQIsSystem(b) && BufQModified() && (named || !onlyNamed)) modified.push_back(b);
    b = BufQNext(1);
    if (b == first) break;
  }
  BufSwitchBuffer(current);
  for (HBUFFER b : modified) {
    BufSetCurrentBuffer(b);
    const std::string name = BufQFilename() ? BufQFilename() : "";
    ErrReportText(ReportKind::kMessage, "", ("Writing " + name).c_str());
    if (BufWrite() != 0) {
      ErrReportFailure(ReportKind::kWarning, SysQAppName(),
                       ("Unable to write file: " + name).c_str());
      BufSetCurrentBuffer(current);
      return false;
    }
    ErrReportText(ReportKind::kMessage, "", "Write successful.");
  }
  BufSetCurrentBuffer(current);
  return true;
}

namespace {

// The end accepted: the quitting flag, the quit message for the window system, and error 266,
// which unwinds every command to the main routine.
[[noreturn]] void EndEditor(int exitCode) {
  S().quitting = true;
  S().exitCode = exitCode;
  if (pf::Started()) pf::PostQuit(exitCode);
  ErrRaise(ERR_EXIT);
  // 266 is of the fatal class, so a raise always unwinds; only an exhausted trap table returns.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace

void SystemStart() {
  const pf::Window frame = S().frame;
  S() = Services{};
  S().frame = frame;
  BufRemoveListener(IdleTick);
  BufAddListener(kNotifyGlobal, 4, IdleTick);
}

void SystemStop() {
  BufRemoveListener(IdleTick);
  S().hooks.clear();
}

bool SysQQuitting() {
  return S().quitting;
}

int SysQExitCode() {
  return S().exitCode;
}

void SysSetFrameWindow(pf::Window frame) {
  S().frame = frame;
}

pf::Window SysQFrameWindow() {
  return S().frame;
}

bool SysRunMessageHooks(pf::Window window, uint32_t message, intptr_t a, intptr_t b) {
  for (const Hook& hook : S().hooks) {
    if (hook.window != window || hook.message != message) continue;
    const std::string function = hook.function;  // the hook may deregister itself
    const intptr_t values[4] = {static_cast<intptr_t>(window), static_cast<intptr_t>(message), a,
                                b};
    LibFunctionExecArgs(function.c_str(), 4, values);
    return true;
  }
  return false;
}

CaretPercent SysCaretShape(int kind) {
  if (kind < 1 || kind > 4) return CaretPercent{};
  return S().carets[kind - 1];
}

}  // namespace vq

using namespace vq;
namespace pf = vq::platform;

uint32_t SysQFlags(void) {
  return QSystemFlags();
}

uint32_t SysSetFlags(uint32_t flags) {
  if (!Given(&SysSetFlags, 0)) return QSystemFlags();
  const pf::Window frame = S().frame;
  if (pf::Started() && pf::IsWin(frame)) {
    const pf::ShowState state = pf::GetShowState(frame);
    if (flags & SYSFLAG_WIN_MINIMIZED) {
      flags &= ~static_cast<uint32_t>(SYSFLAG_WIN_MAXIMIZED);
      if (state != pf::ShowState::kMinimized) pf::ShowWin(frame, pf::kShowMinimized);
    } else if (flags & SYSFLAG_WIN_MAXIMIZED) {
      if (state != pf::ShowState::kMaximized) pf::ShowWin(frame, pf::kShowMaximized);
    } else if (state == pf::ShowState::kMinimized || state == pf::ShowState::kMaximized) {
      pf::ShowWin(frame, pf::kShowRestore);
    }
  } else if (flags & SYSFLAG_WIN_MINIMIZED) {
    flags &= ~static_cast<uint32_t>(SYSFLAG_WIN_MAXIMIZED);
  }
  // The ribbon, the toolbox and the buffer and file list menus read their bits when they are
  // drawn next; the word is what they consult.
  SetSystemFlags(flags);
  return flags;
}

uint32_t SysToggleFlags(uint32_t mask) {
  if (!Given(&SysToggleFlags, 0)) return QSystemFlags();
  return SysSetFlags(QSystemFlags() ^ mask);
}

uint32_t SysQUserFlags(void) {
  return S().userFlags;
}

uint32_t SysSetUserFlags(uint32_t flags) {
  const uint32_t previous = S().userFlags;
  if (Given(&SysSetUserFlags, 0)) S().userFlags = flags;
  return previous;
}

uint32_t SysToggleUserFlags(uint32_t mask) {
  if (Given(&SysToggleUserFlags, 0)) S().userFlags ^= mask;
  return S().userFlags;
}

uint32_t SysQSystemFlags(void) {
  return QInternalSystemFlags();
}

uint32_t SysSetSystemFlags(uint32_t bits) {
  const uint32_t before = QInternalSystemFlags();
  SetInternalSystemFlags(before | bits);
  return bits & ~before;
}

uint32_t SysClrSystemFlags(uint32_t bits) {
  const uint32_t before = QInternalSystemFlags();
  SetInternalSystemFlags(before & ~bits);
  return bits & before;
}

char* SysQCwd(int drive) {
  if (drive != 0) return nullptr;  // no drives: only "the current one" exists
  std::vector<char> buffer(PATH_MAX + 1);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return nullptr;
  return StrNew(buffer.data());
}

int SysSetCwd(const char* path) {
  if (path == nullptr) return 0;
  std::string directory(path, strnlen(path, PATH_MAX + 1));
  if (directory.empty() || directory.size() > PATH_MAX) return 0;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // chdir either changes the directory or leaves it as it was: nothing to restore on failure.
  if (::chdir(directory.c_str()) != 0) return 0;
  EventTrigger(EVENT_DIRECTORY_CHANGE, 0);
  return 1;
}

char* SysGetEnv(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  const char* value = std::getenv(name);
  return value ? StrNew(value) : nullptr;
}

int SysWaitStart(void) {
  Services& s = S();
  if (s.waitDepth++ == 0 && pf::Started()) s.savedCursor = pf::SetCursorShape("wait");
  return s.waitDepth;
}

int SysWaitEnd(void) {
  Services& s = S();
  if (s.waitDepth == 0) return 0;
  if (--s.waitDepth == 0 && pf::Started()) pf::SetCursorShape(s.savedCursor);
  return s.waitDepth;
}

int SysQBreakPressed(void) {
  if (!pf::Started()) return 0;
  pf::Message m;
  if (!pf::PeekNext(m, false)) return 0;
  const bool ctrlC = m.msg == pf::kMsgKeyDown && m.a == 'C' && (m.modifiers & KEY_CTRL_CODE);
  const bool ctrlBreak = m.msg == pf::kMsgKeyDown && m.a == pf::kVkCancel;
  if (!ctrlC && !ctrlBreak) return 0;
  pf::PeekNext(m, true);
  // The character and the release of the same key go with it.
  while (pf::PeekNext(m, false) &&
         ((m.msg == pf::kMsgChar && m.a == 3) ||
          (m.msg == pf::kMsgKeyUp && (m.a == 'C' || m.a == pf::kVkCancel))))
    pf::PeekNext(m, true);
  return 1;
}

int SysCaretHeight(int percent, int kind) {
  if (kind < 1 || kind > 4) return 0;
  int& height = S().carets[kind - 1].height;
  const int previous = height;
  height = std::clamp(percent, -100, 100);
  g_rebuildCaret();
  return previous;
}

int SysCaretWide(int percent, int kind) {
  if (kind < 1 || kind > 4) return 0;
  int& width = S().carets[kind - 1].width;
  const int previous = width;
  width = std::clamp(percent, -100, 100);
  g_rebuildCaret();
  return previous;
}

int SysCaretWidth(int percent) {
  const int previous = S().carets[0].width;
  if (Given(&SysCaretWidth, 0)) {
    for (CaretPercent& c : S().carets) c.width = std::clamp(percent, -100, 100);
    g_rebuildCaret();
  }
  return previous;
}

int SysQuit(int exitCode) {
  if (!S().quitting) {
    const int modified = BufQModifiedCount(0);
    if (modified > 0) {
      if (LibFunctionExists("DlgBufferSave")) {
        if (LibFunctionExec("DlgBufferSave 0 'Exiting with Modified Buffers'") == 0) return 0;
      } else {
        char text[160];
        std::snprintf(text, sizeof text, "%d buffer%s been modified.\n\nSave before exiting?",
                      modified, modified == 1 ? " has" : "s have");
        const int answer = AskYesNoCancel(SysQAppName(), text);
        if (answer < 0) return 0;
        if (answer > 0 && !SysSaveModifiedBuffers(false)) return 0;
      }
    }
    if (EventTrigger(EVENT_EXIT_SHUTDOWN, exitCode) != 0) return 0;
  }
  EndEditor(exitCode);
}

void SysExit(int exitCode) {
  if (!S().quitting && EventTrigger(EVENT_EXIT_SHUTDOWN, exitCode) != 0) return;
  EndEditor(exitCode);
}

void SysBeep(void) {
  if (pf::Started()) pf::Beep();
}

const char* SysEditVersion(void) {
  return "V3.0g.1";
}

int SysQVariant(void) {
  return 0;
}

const char* SysQAppName(void) {
  return "Velquill";
}

int SysRegisterMessageHandler(uint32_t window, int message, const char* function) {
  if (function == nullptr || !LibFunctionExists(function)) return 0;
  Services& s = S();
  const int id = s.nextHook++;
  s.hooks.push_back(Hook{id, window, static_cast<uint32_t>(message),
                         std::string(function, strnlen(function, 256))});
  return id;
}

int SysDeregisterMessageHandler(int hook) {
  std::vector<Hook>& hooks = S().hooks;
  const auto it =
      std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == hook; });
  if (it == hooks.end()) return -1;
  hooks.erase(it);
  return 0;
}

int SysLoadDesktopBitmap(const char* fileName) {
  struct stat st {};
  if (fileName == nullptr || ::stat(fileName, &st) != 0) return -1;
  S().desktopBitmap = fileName;
  return 0;
}
