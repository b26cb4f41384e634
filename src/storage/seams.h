// The storage floor's seams: the calls the buffers, editing and file code make up to services
// built on higher floors (the interpreter, the keyboard, marks and scrap, the wait cursor, message
// boxes and prompts). Every slot has a harmless default; the start-up (src/app/startup.cpp)
// installs the real function when the service starts, tests install recording ones, and
// StartupReset puts the defaults back. The store's seams (store/seams.h) serve this floor too.
#pragma once

#include <cstring>

#include "ground/errors.h"
#include "velquill/storage.h"

namespace vq {

namespace files {
enum class Ask { kYesNo, kOk, kError, kYesNoCancel, kReloadOrKeep };
// Answers of a kYesNoCancel question (1 Yes, 0 No): -1 Cancel.
inline constexpr int kAnswerCancel = -1;
// Answers of a kReloadOrKeep question (a buffer's file was changed by another program while the
// buffer holds changes): 1 reloads the file, 0 keeps the buffer's text. Its caption is the
// question in one short line, for a message line; the text is the whole message.
inline constexpr int kAnswerReload = 1;
inline constexpr int kAnswerKeep = 0;
}  // namespace files

struct StorageSeams {
  // What BufEnumerate finds in runCommand while no interpreter runs commands.
  static int NoCommand(const char*) { return 0; }
  // Without a way to ask: the text is reported as a warning (a failure for kError), the answer is
  // No for a question and OK for a message box; a changed file is reloaded, as it always was.
  static int NoWayToAsk(files::Ask kind, const char* caption, const char* text) {
    if (kind == files::Ask::kError) {
      ErrReportFailure(ReportKind::kWarning, caption, text);
    } else {
      ErrReportText(ReportKind::kWarning, caption, text);
    }
    if (kind == files::Ask::kYesNoCancel) return files::kAnswerCancel;  // nothing is given up
    if (kind == files::Ask::kReloadOrKeep) return files::kAnswerReload;
    return kind == files::Ask::kYesNo ? 0 : 1;
  }

  // How many arguments the interpreter passed to the exported function being run; -1 when code
  // called it directly (default: always a direct call).
  int (*argCount)() = [] { return -1; };
  // How many arguments the interpreter passed to `function` when it is the function being run by
  // name; -1 otherwise, also when `function` was called from code inside a function that runs by
  // name (default: always a direct call).
  int (*argCountOf)(const void* function) = [](const void*) { return -1; };
  // The ASCII value of the key being processed (BufInsertChar without an argument).
  int (*currentKeyAscii)() = [] { return 0; };
  // Releases a buffer's marks (before it is destroyed or its text is cleared).
  void (*releaseMarks)(HBUFFER buffer) = [](HBUFFER) {};
  // Empties the scrap (BufClear on the scrap buffer).
  void (*clearScrap)() = [] {};
  // Runs a command string for BufEnumerate; answers 0 when it cannot be parsed.
  int (*runCommand)(const char* command) = NoCommand;
  // Bracket long operations with the wait cursor.
  void (*waitStart)() = [] {};
  void (*waitEnd)() = [] {};
  // Shows a question or a message box (caption, text) and answers 1 for Yes/OK, 0 for No; kError
  // is a message box that says why something failed; kReloadOrKeep answers kAnswerReload or
  // kAnswerKeep.
  int (*ask)(files::Ask kind, const char* caption, const char* text) = NoWayToAsk;
  // BufEditFile's window step: shows the buffer it opened (default: it becomes the current buffer).
  void (*showEditedBuffer)(HBUFFER buffer) = [](HBUFFER buffer) { BufSetCurrentBuffer(buffer); };
  // Prompts for a file name with a history list; a new string (StrFree), or null when cancelled
  // (default: cancelled).
  char* (*prompt)(const char* prompt, const char* history) = [](const char*, const char*) -> char* {
    return nullptr;
  };
};

inline StorageSeams g_storageSeams;

// True when argument `index` (0-based) was given: always for a direct call. Always inlined, also
// without optimisation: ArgCount tells which exported function asks by the code it is called
// from, and a helper of its own would answer for the command's function instead.
[[gnu::always_inline]] inline bool ArgGiven(int index) {
  const int n = g_storageSeams.argCount();
  return n < 0 || index < n;
}

// True when argument `index` (0-based) of the exported `function` was given: always for a call
// from code. Asks by the function's identity rather than by the calling code's address, so that
// it answers the same from a helper, inlined or not, and a call from code inside a function that
// runs by name never reads that function's argument count.
inline bool ArgGivenTo(const void* function, int index) {
  const int n = g_storageSeams.argCountOf(function);
  return n < 0 || index < n;
}

// The length of a text and a byte count given together to the exported `function`. Code passes
// counted bytes (NULs included), also from inside a function that runs by name; a command string
// passes a count that may reach past its text, so a call by name never reads beyond the text's
// terminator.
inline int LengthWithinText(const void* function, const char* text, int length) {
  if (g_storageSeams.argCountOf(function) < 0 || text == nullptr || length <= 0) return length;
  return static_cast<int>(strnlen(text, static_cast<size_t>(length)));
}

// Shows the wait cursor for its lifetime.
struct WaitCursor {
  WaitCursor() { g_storageSeams.waitStart(); }
  ~WaitCursor() { g_storageSeams.waitEnd(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace vq
