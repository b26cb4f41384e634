// Error traps: the trap table, the scope table and the raise algorithm.
//
// Invariants:
//  1. Record 0 is the base trap; scope 0 has top 0 and owns only it.
//  2. The records of scope s lie above the top of scope s-1 up to scope s's own top, so the
//     current scope's top is the highest record in use.
//  3. A raise calls the matched handler first, then the clean-up records above the match from the
//     top down, then closes the scopes above the match, then resumes at the match (throws).
#include "ground/errors.h"

#include <cstdio>
#include <cstring>

#include "ground/seams.h"
#include "resources/strings.h"

namespace vq {
namespace {

struct TrapRecord {
  ErrHandler handler = nullptr;
  uint16_t code = 0;
  JumpPoint jump = 0;
  intptr_t argument = 0;
};

struct Scope {
  int top = 0;
  const ErrActivation* owner = nullptr;
};

struct TrapState {
  TrapRecord traps[kErrMaxTraps];
  Scope scopes[kErrMaxScopes];
  int current = 0;
  JumpPoint nextJump = 1;
  bool exiting = false;
  ErrReporter reporter = nullptr;
  uint64_t failures = 0;
  bool reportingFailure = false;
};

TrapState& State() {
  static TrapState state;
  return state;
}

bool Matches(const TrapRecord& r, uint16_t code) {
  if (r.handler == nullptr || r.code == 0) return false;
  if (r.code & 0xFF) return r.code == code;
  return (r.code & code) != 0;
}

void DefaultReporter(ReportKind kind, uint16_t, const char* text) {
  const char* prefix = kind == ReportKind::kMessage   ? ""
                       : kind == ReportKind::kWarning ? "warning: "
                                                      : "error: ";
  std::fprintf(stderr, "%s%s\n", prefix, text);
}

}  // namespace

ErrActivation::~ErrActivation() {
  ErrEndScope(*this);
}

void ErrTrapInit() {
  TrapState& s = State();
  for (TrapRecord& r : s.traps) r = TrapRecord{};
  for (Scope& sc : s.scopes) sc = Scope{};
  s.current = 0;
  s.traps[0].handler = ErrBaseHandler;
  s.traps[0].code = 0;
  s.exiting = false;
}

JumpPoint ErrTrap(ErrActivation& self, uint16_t code, ErrHandler handler, intptr_t arg) {
  TrapState& s = State();
  Scope* scope = &s.scopes[s.current];
  if (s.current == 0 || scope->owner != &self) {
    // First trap of this activation: open a new scope.
    if (s.current + 1 >= kErrMaxScopes || scope->top + 1 >= kErrMaxTraps) return 0;
    const int top = scope->top;
    ++s.current;
    scope = &s.scopes[s.current];
    scope->owner = &self;
    scope->top = top + 1;
    s.traps[scope->top] = TrapRecord{handler, code, s.nextJump++, arg};
    return s.traps[scope->top].jump;
  }
  const int bottom = s.scopes[s.current - 1].top + 1;
  for (int i = bottom; i <= scope->top; ++i) {
    if (s.traps[i].code == code) {
      s.traps[i] = TrapRecord{handler, code, s.nextJump++, arg};
      return s.traps[i].jump;
    }
  }
  if (scope->top + 1 >= kErrMaxTraps) return 0;
  ++scope->top;
  s.traps[scope->top] = TrapRecord{handler, code, s.nextJump++, arg};
  return s.traps[scope->top].jump;
}

void ErrUntrap(ErrActivation& self, uint16_t code) {
  TrapState& s = State();
  if (s.current == 0 || s.scopes[s.current].owner != &self) return;
  Scope& scope = s.scopes[s.current];
  const int bottom = s.scopes[s.current - 1].top + 1;
  for (int i = bottom; i <= scope.top; ++i) {
    if (s.traps[i].code != code) continue;
    for (int k = i; k < scope.top; ++k) s.traps[k] = s.traps[k + 1];
    s.traps[scope.top] = TrapRecord{};
    --scope.top;
    return;
  }
}

void ErrEndScope(ErrActivation& self) {
  TrapState& s = State();
  if (s.current == 0 || s.scopes[s.current].owner != &self) return;
  s.scopes[s.current] = Scope{};
  --s.current;
}

// Visible outside the core (unlike the rest of it), so that the test programs' own libraries can
// raise an error from inside a library; the velquill program exports no C++ names at all
// (src/app/exports.map).
__attribute__((visibility("default"))) int ErrRaise(uint16_t code) {
  TrapState& s = State();
  int match = -1;
  for (int i = s.scopes[s.current].top; i >= 0; --i) {
    if (Matches(s.traps[i], code)) {
      match = i;
      break;
    }
  }
  if (match < 0) {
    if ((code & ERR_CLASS_FATAL) || s.traps[0].handler == nullptr) {
      ErrFatal(code);
      return code;
    }
    match = 0;
  }

  // The handler runs with its record disarmed, so a raise from inside it goes further out.
  TrapRecord& record = s.traps[match];
  const ErrHandler handler = record.handler;
  const JumpPoint jump = record.jump;
  int answer;
  {
    struct Rearm {
      TrapRecord& r;
      ErrHandler h;
      JumpPoint j;
      ~Rearm() {
        if (r.jump == j) r.handler = h;
      }
    } rearm{record, handler, jump};
    record.handler = nullptr;
    answer = handler(code);
  }
  if (answer == 0) return code;

  // Clean-up records between the raise and the trap, from the top down, each once.
  for (int i = s.scopes[s.current].top; i > match; --i) {
    TrapRecord& r = s.traps[i];
    if (r.code == 0 && r.handler != nullptr) {
      const ErrHandler cleanup = r.handler;
      r.handler = nullptr;
      cleanup(r.argument);
    }
  }
  while (s.current > 0 && s.scopes[s.current - 1].top >= match) {
    s.scopes[s.current] = Scope{};
    --s.current;
  }
  if (match > s.scopes[0].top) throw ErrUnwind{jump, code};
  return code;
}

const char* ErrMessage(uint16_t code) {
  static char buffer[128];
  const char* text = resources::FindString(code);
  std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
  return buffer;
}

namespace {

// Shows a failure through the reporter, flagged as one for the length of the report.
void ShowFailure(ReportKind kind, uint16_t code, const char* text) {
  TrapState& s = State();
  ++s.failures;
  const ErrReporter reporter = s.reporter ? s.reporter : DefaultReporter;
  const bool outer = s.reportingFailure;
  s.reportingFailure = true;
  reporter(kind, code, text);
  s.reportingFailure = outer;
}

}  // namespace

void ErrReport(uint16_t code) {
  if (code == ERR_EXIT) return;
  const ReportKind kind = (code & ERR_CLASS_FATAL)  ? ReportKind::kFatal
                          : (code & ERR_CLASS_FILE) ? ReportKind::kWarning
                                                    : ReportKind::kMessage;
  ShowFailure(kind, code, ErrMessage(code));
}

uint64_t ErrQFailures() {
  return State().failures;
}

void ErrNoteFailure() {
  ++State().failures;
}

void ErrReportFailure(ReportKind kind, const char* /*caption*/, const char* text) {
  ShowFailure(kind, 0, text);
}

bool ErrQReportingFailure() {
  return State().reportingFailure;
}

void ErrReportText(ReportKind kind, const char* /*caption*/, const char* text) {
  const ErrReporter reporter = State().reporter ? State().reporter : DefaultReporter;
  reporter(kind, 0, text);
}

int ErrReportAndUnwind(intptr_t code) {
  ErrReport(static_cast<uint16_t>(code));
  return 1;
}

int ErrIgnore(intptr_t) {
  return 0;
}

int ErrUnwindQuietly(intptr_t) {
  return 1;
}

int ErrBaseHandler(intptr_t code) {
  ErrReport(static_cast<uint16_t>(code));
  return 0;
}

int ErrFatal(intptr_t code) {
  TrapState& s = State();
  if (s.exiting) return 1;
  g_groundSeams.pauseOnError(1);  // the message line's pause-on-error switch
  ErrReport(static_cast<uint16_t>(code));
  s.exiting = true;
  ErrRaise(ERR_EXIT);
  return 1;
}

bool ErrQExiting() {
  return State().exiting;
}

ErrReporter ErrSetReporter(ErrReporter reporter) {
  const ErrReporter previous = State().reporter;
  State().reporter = reporter;
  return previous;
}

}  // namespace vq
