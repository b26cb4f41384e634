// Error codes and traps.
//
// Every failure inside the editor is raised as a 16-bit error code. The code selects the message
// shown (it is the message's id in the string table) and its class bits decide who may catch it:
//   0x100 fatal class    memory and block-store failures, shown in a message box
//   0x200 file class     file access failures (513-517), shown as warnings
//   0x400 command class  failures of a command, a library call, a search, shown as messages
//
// Code that wants to survive an error installs a trap for a code (low byte non-zero: that code
// only) or a class mask (low byte zero: every code sharing a bit) before the risky work. Traps are
// grouped in scopes, one per function activation; an activation is represented by an
// ErrActivation object on its stack, whose destructor closes the scope on every way out.
//
// Raising runs the innermost matching trap's handler; if the handler answers "unwind", the clean-up
// records between the raise and the trap run from the top down, inner scopes are closed, and
// execution resumes at the trap's jump point. The resumption is a C++ exception (ErrUnwind), so
// destructors of the abandoned frames run; ErrTry is the usual way to arm a jump point.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

// Handler of a trap record. For a trap it receives the raised code and answers non-zero to unwind,
// zero to let the raise return. For a clean-up record (code 0) it receives the record's argument.
using ErrHandler = int (*)(intptr_t);

// Identifies an armed trap; resuming "there" means catching the ErrUnwind that carries it.
// 0 is the spare jump point handed out when a table is full: no raise ever resumes at it.
using JumpPoint = uint64_t;

inline constexpr int kErrMaxTraps = 80;
inline constexpr int kErrMaxScopes = 40;

// Error code classes and the codes the core raises by name.
enum : uint16_t {
  ERR_CLASS_FATAL = 0x100,
  ERR_CLASS_FILE = 0x200,
  ERR_CLASS_COMMAND = 0x400,

  ERR_WINDOWS_MEMORY = 257,
  ERR_HEAP_CORRUPT = 258,
  ERR_VM_BAD_ID = 259,
  ERR_VM_BAD_OPERATION = 260,
  ERR_VM_TABLE_FULL = 261,
  ERR_NO_MEMORY = 262,
  ERR_SWAP_REOPEN = 263,
  ERR_SWAP_TWICE = 264,
  ERR_SWAP_NO_DISK = 265,
  ERR_EXIT = 266,
  ERR_SWAP_READ_ONLY = 267,
  ERR_NEGATIVE_SIZE = 268,

  ERR_OPEN_FILE = 513,
  ERR_EOF = 514,
  ERR_NO_FONT_METRICS = 515,
  ERR_TOO_MANY_FILES = 516,
  ERR_BAD_SEARCH_DEFINITION = 517,
  ERR_FILE_TOO_LARGE = 518,  // beyond the 32-bit byte offsets of the command language

  ERR_LOAD_LIBRARY = 1025,
  ERR_TOO_MANY_PARAMETERS = 1026,
  ERR_UNKNOWN_PARAMETER_TYPE = 1027,
  ERR_UNCLOSED_QUOTE = 1028,
  ERR_SEARCH_ABORTED = 1029,
  ERR_RECORDING_TOO_LONG = 1030,
  ERR_BAD_KEYMAP = 1031,
  ERR_DISK_READ = 1032,
  ERR_DISK_WRITE = 1033,
  ERR_BAD_PATTERN = 1034,
  ERR_END_PLAYBACK = 1035,
  ERR_FILE_ALTERED = 1036,
  // Not enough block numbers or swap space for an edit; the edit did not happen.
  ERR_STORE_FULL = 1040,

};

// Thrown by ErrRaise to resume at a trap's jump point. Deliberately not a std::exception, so that
// generic handlers do not swallow it.
struct ErrUnwind {
  JumpPoint target;
  uint16_t code;
};

// The identity of one function activation that installs traps. Declare it before the first
// ErrTrap of a function; its destructor calls ErrEndScope.
class ErrActivation {
 public:
  ErrActivation() = default;
  ~ErrActivation();
  ErrActivation(const ErrActivation&) = delete;
  ErrActivation& operator=(const ErrActivation&) = delete;
};

// Resets the trap and scope tables: scope 0 with only the base trap, the exiting flag off.
void ErrTrapInit();

// Installs a trap in the activation's scope (opening the scope on the activation's first call;
// reusing a record with the same code) and returns its jump point. When the trap or scope table
// is full nothing is installed and the spare jump point 0 is returned.
JumpPoint ErrTrap(ErrActivation& self, uint16_t code, ErrHandler handler, intptr_t arg = 0);

// Removes the trap with this code from the current scope if that scope belongs to `self`.
void ErrUntrap(ErrActivation& self, uint16_t code);

// Closes the activation's scope if it is the current one (and not scope 0).
void ErrEndScope(ErrActivation& self);

// Raises an error. Returns (with the code) only when the error is ignored; otherwise throws
// ErrUnwind to the matching trap.
int ErrRaise(uint16_t code);

// Shows the message for a code by its class through the reporter (code 266 shows nothing).
void ErrReport(uint16_t code);

// The message stored for a code, copied into one shared 128-byte buffer (longer texts are cut);
// an empty string when the code has none.
const char* ErrMessage(uint16_t code);

// Standard handlers.
int ErrReportAndUnwind(intptr_t code);  // reports, unwinds
int ErrIgnore(intptr_t code);           // continues silently
int ErrUnwindQuietly(intptr_t code);    // unwinds silently
int ErrBaseHandler(intptr_t code);      // reports, continues (trap 0)
int ErrFatal(intptr_t code);            // outermost trap: report once, mark exiting, raise 266

// True once a fatal error has started the editor's exit.
bool ErrQExiting();

// Arms a trap around `body`: returns 0 when the body completes, or the raised code when an error
// unwound to this trap. The trap is removed when ErrTry returns.
template <class Body>
int ErrTry(ErrActivation& self, uint16_t code, ErrHandler handler, Body&& body, intptr_t arg = 0) {
  const JumpPoint jump = ErrTrap(self, code, handler, arg);
  try {
    body();
  } catch (const ErrUnwind& unwind) {
    if (jump == 0 || unwind.target != jump) throw;
    ErrUntrap(self, code);
    return unwind.code;
  }
  ErrUntrap(self, code);
  return 0;
}

// How reports reach the user. Until the message line and message boxes exist, reports go to the
// installed reporter (by default standard error); tests install one that records.
enum class ReportKind { kMessage, kWarning, kFatal };
using ErrReporter = void (*)(ReportKind kind, uint16_t code, const char* text);
ErrReporter ErrSetReporter(ErrReporter reporter);  // returns the previous one; nullptr = default
// Shows a text that has no error code (code 0) through the reporter, e.g. a message box with its
// own caption. The caption is for the message box; reporters without boxes ignore it.
void ErrReportText(ReportKind kind, const char* caption, const char* text);

// Failures of the work under way. Every reported error (ErrReport, except the exit code 266)
// counts as one, and so does every refusal or failure that a function reports without raising an
// error (ErrReportFailure, ErrNoteFailure). Batch mode compares the count around each command to
// tell whether the command worked; nothing else depends on it.
uint64_t ErrQFailures();
void ErrNoteFailure();
// Counts a failure and shows its text through the reporter as `kind`.
void ErrReportFailure(ReportKind kind, const char* caption, const char* text);
// True while the reporter is showing a failure (an error or a failure's text), so that a reporter
// can mark it as an error whatever the kind of its display.
bool ErrQReportingFailure();

}  // namespace vq
