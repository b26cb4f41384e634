// Figures for the command interpreter on the keystroke path: executing a cached command string one
// million times, from the cache lookup through argument conversion to the call and back.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/errors.h"
#include "command/eval.h"
#include "command/event.h"
#include "command/interpreter.h"
#include "velquill/command.h"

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
  vq::ErrTrapInit();
  vq::EvalInit();
  vq::EventInit();
  vq::CmdInit();
  const char* const commands[] = {
      "BufQOffset",                             // no arguments
      "EventQHandlerExists 0x403",              // one number
      "EventQHandlerExists EVENT_KEY_PRESSED",  // one named constant
      "EvalQStrValue MARK_GLOBAL",              // one string
      "SysSetFileLocking -1",                   // a query with a negative number
  };
  for (const char* command : commands)
    std::printf("cached call \"%s\":%*s %7.1f ns (target < 300)\n", command,
                static_cast<int>(40 - std::strlen(command)), "", NanosPerCall(command, kCalls));
  vq::EventShutdown();
  vq::CmdShutdown();
  vq::EvalShutdown();
  return 0;
}
