// Figures for the command interpreter on the keystroke path: executing a cached command string one
// million times, from the cache lookup through argument conversion to the call and back.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "command/eval.h"
#include "command/event.h"
#include "command/interpreter.h"
#include "ground/errors.h"
#include "storage/buffer.h"
#include "store/block_store.h"
#include "velquill/command.h"
#include "velquill/storage.h"

namespace {

volatile intptr_t gSink;

double NanosPerCall(const char* command, long n) {
  gSink = LibFunctionExec(command);  // parsed and cached here
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) gSink = LibFunctionExec(command);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / n;
}

}  // namespace

int main() {
  constexpr long kCalls = 1'000'000;
  if (vq::Startup(vq::kStartBuffers | vq::kStartEvents | vq::kStartInterpreter) != 0) return 1;
  BufSetCurrentBuffer(BufCreate("bench", nullptr, 0));
  // Each command beside the same work done by a direct call: the difference is what the
  // interpreter adds (lookup, argument conversion, frame, trap).
  struct Row {
    const char* command;
    void (*direct)();
  };
  const Row rows[] = {
      {"BufQCurrentLine", [] { gSink = BufQCurrentLine(); }},
      {"BufQOffset", [] { gSink = BufQOffset(); }},
      {"BufInsertChar 48", [] { gSink = BufInsertChar(48); }},  // types a million characters
      {"EventQHandlerExists 0x403", [] { gSink = EventQHandlerExists(0x403); }},
      {"EventQHandlerExists EVENT_KEY_PRESSED",
       [] { gSink = EventQHandlerExists(EvalQStrValue("EVENT_KEY_PRESSED")); }},
      {"EvalQStrValue MARK_GLOBAL", [] { gSink = EvalQStrValue("MARK_GLOBAL"); }},
      {"SysSetFileLocking -1", [] { gSink = SysSetFileLocking(-1); }},
  };
  std::printf("%-40s %10s %10s %12s %7s\n", "cached command string, 10^6 calls", "ns/call",
              "direct ns", "interpreter", "ratio");
  for (const Row& row : rows) {
    const double viaInterpreter = NanosPerCall(row.command, kCalls);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < kCalls; ++i) row.direct();
    const double direct =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        kCalls;
    std::printf("%-40s %10.1f %10.1f %9.1f ns %7.1f%s\n", row.command, viaInterpreter, direct,
                viaInterpreter - direct, viaInterpreter / direct,
                viaInterpreter - direct < 300 ? "" : "  (target < 300)");
  }
  vq::StartupShutdown();
  return 0;
}
