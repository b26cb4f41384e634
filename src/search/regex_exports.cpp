// The exported compile and free of regular expressions.
#include "search/regex.h"
#include "velquill/search.h"

// Holds the compiled automaton behind an HREGEX handle; deleting the record frees it.
struct RegexRecord {
  std::unique_ptr<vq::re::Automaton> automaton;
};

HREGEX ReCompile(const char* pattern, uint32_t flags) {
  if (pattern == nullptr) return nullptr;
  // Only the search bits of `flags` are kept, and the automaton is always forward.
  auto automaton = vq::re::Compile(pattern, (flags & vq::re::kSearchBits) | vq::re::kForward);
  if (!automaton) return nullptr;
  return new RegexRecord{std::move(automaton)};
}

void ReFree(HREGEX handle) {
  delete handle;
}
