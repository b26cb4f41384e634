// Figures for the command-language cores that run on every keystroke: evaluating a typical
// argument expression, looking a command string up in a cache-sized hash table, and triggering an
// event with a few handlers. Each is printed beside a peer timed in the same run, the least work
// the operation must do done with plain code: the expression's text scanned by hand with its name
// found in a std::unordered_map of the same constants and its numbers read by strtol; a
// std::unordered_map find over the same 5,000 keys; the three handlers called directly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/startup.h"
#include "command/eval.h"
#include "command/event.h"
#include "resources/builtins.h"
#include "velquill/command.h"

namespace {

template <class Body>
double NanosPerOp(long n, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) body(i);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / n;
}

void Peer(const char* what, double ours, double peer) {
  std::printf("  peer, %-37s %7.1f ns   ratio %.2f\n", what, peer, ours / peer);
}

volatile intptr_t gSink;
intptr_t Handler(uint32_t, intptr_t data) {
  return data & 1;
}

// The evaluator's constants (the same table it presets its variables from), for the peer's lookup.
std::unordered_map<std::string_view, int32_t> Constants() {
  std::unordered_map<std::string_view, int32_t> out;
  const unsigned char* data = vq::resources::kConstantTable;
  const size_t size = vq::resources::kConstantTableSize;
  const auto read16 = [data](size_t at) {
    return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8);
  };
  for (size_t at = 0; at + 6 <= size;) {
    const uint32_t length = read16(at + 4);
    if (length == 0 || at + 6 + length + 1 > size) break;
    out.emplace(std::string_view(reinterpret_cast<const char*>(data + at + 6), length),
                static_cast<int32_t>((read16(at) << 16) | read16(at + 2)));
    at += 6 + length + 1;
  }
  return out;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "NAME|number": the name looked up, the number read, the two or-ed.
int32_t PeerNameOr(const std::unordered_map<std::string_view, int32_t>& constants,
                   const char* text) {
  const char* p = text;
  while (IsNameChar(*p)) ++p;
  const auto found = constants.find(std::string_view(text, static_cast<size_t>(p - text)));
  const int32_t name = found == constants.end() ? 0 : found->second;
  if (*p++ != '|') return 0;
  return name | static_cast<int32_t>(std::strtol(p, nullptr, 0));
}

// "-(number+\c)*number<<number": the numbers read by strtol, the escape turned into its
// character, the operators applied in their order.
int32_t PeerArithmetic(const char* text) {
  const char* p = text;
  if (*p++ != '-' || *p++ != '(') return 0;
  char* end = nullptr;
  long v = std::strtol(p, &end, 0);
  p = end;
  if (*p++ != '+' || *p++ != '\\') return 0;
  const char escape = *p++;
  v += escape == 't' ? '\t' : escape == 'n' ? '\n' : escape;
  if (*p++ != ')' || *p++ != '*') return 0;
  v = -v * std::strtol(p, &end, 0);
  p = end;
  if (*p++ != '<' || *p++ != '<') return 0;
  return static_cast<int32_t>(v << std::strtol(p, nullptr, 0));
}

// The texts reach the peers through a volatile pointer, so that no work is done at compile time.
const char* volatile gNameOr = "MARK_GLOBAL|3";
const char* volatile gArithmetic = "-(0x1F+\\t)*2<<1";

}  // namespace

int main() {
  constexpr long kOps = 1'000'000;
  vq::EvalInit();
  int32_t value;
  const double evalName = NanosPerOp(kOps, [&](long) {
    EvalExpression("MARK_GLOBAL|3", &value);
    gSink = value;
  });
  std::printf("eval \"MARK_GLOBAL|3\":       %7.1f ns\n", evalName);
  const int32_t nameValue = value;
  const auto constants = Constants();
  int32_t peerValue = 0;
  Peer("name in std::unordered_map, strtol:", evalName, NanosPerOp(kOps, [&](long) {
         peerValue = PeerNameOr(constants, gNameOr);
         gSink = peerValue;
       }));
  if (peerValue != nameValue)
    std::printf("  (PEER VALUE %d DIFFERS FROM %d)\n", peerValue, nameValue);

  const double evalArithmetic = NanosPerOp(kOps, [&](long) {
    EvalExpression("-(0x1F+\\t)*2<<1", &value);
    gSink = value;
  });
  std::printf("eval \"-(0x1F+\\t)*2<<1\":   %7.1f ns\n", evalArithmetic);
  const int32_t arithmeticValue = value;
  Peer("hand scan with strtol:", evalArithmetic, NanosPerOp(kOps, [&](long) {
         peerValue = PeerArithmetic(gArithmetic);
         gSink = peerValue;
       }));
  if (peerValue != arithmeticValue)
    std::printf("  (PEER VALUE %d DIFFERS FROM %d)\n", peerValue, arithmeticValue);

  HHASHTABLE cache = HashCreateTable(701, 16, 0);
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("BufInsertChar " + std::to_string(i));
  for (const std::string& k : keys) HashGetEntry(cache, k.data(), uint32_t(k.size()));
  const double hashFind = NanosPerOp(kOps, [&](long i) {
    const std::string& k = keys[i % keys.size()];
    gSink = reinterpret_cast<intptr_t>(HashFindEntry(cache, k.data(), uint32_t(k.size())));
  });
  std::printf("hash find (5000 keys, 701):  %7.1f ns\n", hashFind);
  HashDeleteTable(cache, nullptr);
  std::unordered_map<std::string, char[16]> plain;
  for (const std::string& k : keys) plain[k][0] = 0;
  Peer("std::unordered_map find:", hashFind, NanosPerOp(kOps, [&](long i) {
         const auto found = plain.find(keys[i % keys.size()]);
         gSink = reinterpret_cast<intptr_t>(found == plain.end() ? nullptr : found->second);
       }));

  vq::Startup(vq::kStartEvents);
  for (int i = 0; i < 3; ++i) vq::EventRegisterProc(EVENT_CHAR_INSERTED, EVENT_NORMAL, Handler);
  const double trigger =
      NanosPerOp(kOps, [&](long i) { gSink = EventTrigger(EVENT_CHAR_INSERTED, i); });
  std::printf("event trigger (3 handlers):  %7.1f ns\n", trigger);
  // Called through pointers the compiler cannot see through, as the trigger calls them.
  EventProc volatile handlers[3] = {Handler, Handler, Handler};
  Peer("the three handlers called directly:", trigger, NanosPerOp(kOps, [&](long i) {
         intptr_t result = 0;
         for (int k = 0; k < 3; ++k) result |= handlers[k](EVENT_CHAR_INSERTED, i);
         gSink = result;
       }));
  vq::StartupShutdown();
  vq::EvalShutdown();
  return 0;
}
