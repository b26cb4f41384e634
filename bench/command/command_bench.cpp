// Figures for the command-language cores that run on every keystroke: evaluating a typical
// argument expression, looking a command string up in a cache-sized hash table, and triggering an
// event with a few handlers.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "command/eval.h"
#include "command/event.h"
#include "velquill/command.h"

namespace {

template <class Body>
double NanosPerOp(long n, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) body(i);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / n;
}

volatile intptr_t gSink;
intptr_t Handler(uint32_t, intptr_t data) {
  return data & 1;
}

}  // namespace

int main() {
  constexpr long kOps = 1'000'000;
  vq::EvalInit();
  int32_t value;
  std::printf("eval \"MARK_GLOBAL|3\":       %7.1f ns\n", NanosPerOp(kOps, [&](long) {
                EvalExpression("MARK_GLOBAL|3", &value);
                gSink = value;
              }));
  std::printf("eval \"-(0x1F+\\t)*2<<1\":   %7.1f ns\n", NanosPerOp(kOps, [&](long) {
                EvalExpression("-(0x1F+\\t)*2<<1", &value);
                gSink = value;
              }));

  HHASHTABLE cache = HashCreateTable(701, 16, 0);
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("BufInsertChar " + std::to_string(i));
  for (const std::string& k : keys) HashGetEntry(cache, k.data(), uint32_t(k.size()));
  std::printf("hash find (5000 keys, 701):  %7.1f ns\n", NanosPerOp(kOps, [&](long i) {
                const std::string& k = keys[i % keys.size()];
                gSink =
                    reinterpret_cast<intptr_t>(HashFindEntry(cache, k.data(), uint32_t(k.size())));
              }));
  HashDeleteTable(cache, nullptr);

  vq::Startup(vq::kStartEvents);
  for (int i = 0; i < 3; ++i) vq::EventRegisterProc(EVENT_CHAR_INSERTED, EVENT_NORMAL, Handler);
  std::printf("event trigger (3 handlers):  %7.1f ns\n",
              NanosPerOp(kOps, [&](long i) { gSink = EventTrigger(EVENT_CHAR_INSERTED, i); }));
  vq::StartupShutdown();
  vq::EvalShutdown();
  return 0;
}
