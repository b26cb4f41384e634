// The command loop: read a key, look its binding up, run the command as one undo step, bring the
// display up to date. Loops nest: a command may run a loop of its own for a modal interaction and
// end it from a bound command (KmapProcessEnd).
#include <string>
#include <string_view>

#include "command/input/input_start.h"
#include "command/input/keys_internal.h"
#include "command/input/seams.h"
#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/window.h"
#include "storage/buffer.h"
#include "storage/undo.h"
#include "velquill/command.h"
#include "velquill/input.h"
#include "velquill/marks.h"
#include "velquill/storage.h"
#include "velquill/util.h"

namespace vq::input {
namespace {

struct Loop {
  int level = 0;
  int busy = 0;
  std::string command;  // the last command the loop ran
  void* shownWindow = nullptr;
};

Loop& L() {
  static Loop l;
  return l;
}

void UpdateDisplay() {
  void* window = g_inputSeams.currentWindow();
  if (window != L().shownWindow) {
    L().shownWindow = window;
    EventTrigger(EVENT_NEW_WINDOW_DISPLAYED, reinterpret_cast<intptr_t>(window));
  }
  g_inputSeams.updateDisplay();
}

// Turns of the loop at `level` until the level drops below it.
void RunTurns(int level) {
  Loop& l = L();
  int skipped = 0;
  while (l.level >= level) {
    l.level = level;
    bool ended = false;
    CmdRecord* record = ReadAndLookup(true, level, &ended);
    if (l.level < level) break;
    if (ended && (!platform::Started() || platform::QuitPosted())) {
      // No key will ever come: the window system is gone or quitting.
      l.level = level - 1;
      break;
    }
    if ((QSystemFlags() & SYSFLAG_HIDE_CURSOR) && !(KeyQCurrent() & KEY_MOUSE_CODE) &&
        g_inputSeams.pointerOverCurrentWindow())
      g_inputSeams.hidePointer();
    if (record) RunBound(record);
    if (KeyQRecording() == 2) continue;
    const int interval = RepeatInterval();
    const int allowance = interval < 10 ? 2 : interval < 20 ? 1 : 0;
    if (KeyRepeating() && InputAvailable() && skipped < allowance &&
        !g_inputSeams.fullRepaintPending()) {
      ++skipped;
      continue;
    }
    skipped = 0;
    UpdateDisplay();
  }
}

}  // namespace

void RunBound(CmdRecord* record) {
  Loop& l = L();
  CmdRetain(record);  // the command may rebind its own key
  struct Restore {
    CmdRecord* record;
    int busy;
    ~Restore() {
      L().busy = busy;
      CmdRelease(record);
    }
  } restore{record, l.busy};
  l.busy = 1;
  UndoCommandScope step;
  l.command = record->name ? record->name : "";
  l.command += ' ';
  if (record->argText) l.command += record->argText;
  CmdExecute(record, true, false);
}

void InsertText(const std::string& text) {
  if (!BufQCurrentBuffer() || text.empty()) return;
  // Terminals send the line breaks of pasted text as CR (some as CR LF or LF): each becomes the
  // buffer's own line end, so that the pasted lines stay lines.
  const std::string_view lineEnd = BufQUnixEOL() ? "\n" : "\r\n";
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines += lineEnd;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += c;
    }
  }
  UndoCommandScope step;
  // Like typing and the clipboard's paste, pasted text takes the place of the selection.
  if ((QSystemFlags() & SYSFLAG_CUA_TYPE_SELECTIONS) && MarkQSelType() != SELECTION_NONE &&
      !BufQIsReadOnly())
    BufDelSelection();
  BufInsertStrN(lines.data(), static_cast<int>(lines.size()));
}

void InputInit() {
  L() = Loop{};
  KeyboardInit();
  KeymapsInit();
}

void InputShutdown() {
  KeymapsShutdown();
  KeyboardShutdown();
  L() = Loop{};
}

}  // namespace vq::input

using namespace vq;
using namespace vq::input;

void KmapProcessBegin(void) {
  Loop& l = L();
  const int level = ++l.level;
  BufBroadcast(kNotifyGlobal, 2, nullptr);
  UpdateDisplay();
  ErrActivation self;
  for (;;) {
    // A file error that reaches this trap ends the editor (ErrFatal); should control come back
    // here anyway, the undo nesting starts afresh and the loop goes on.
    const int code = ErrTry(self, ERR_CLASS_FILE, ErrFatal, [&] { RunTurns(level); });
    if (code == 0 || ErrQExiting()) break;
    UndoSetGroupDepth(0);
  }
}

void KmapProcessEnd(void) {
  if (L().level > 0) --L().level;
}

int KmapQProcessLevel(void) {
  return L().level;
}

int KmapBusy(int flag) {
  const int previous = L().busy;
  if (flag != -1) L().busy = flag != 0;
  return previous;
}

char* KmapQCommand(void) {
  return StrNew(L().command.c_str());
}
