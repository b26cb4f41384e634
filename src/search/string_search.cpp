// StrMatch, StrSub and StrGSub: the buffer search's programs and scans over a string. The
// string is scanned in place as matcher text (line ends and ends of text read as in a buffer), so
// it is never copied into the store and is not limited to one block.
#include <string>
#include <string_view>

#include "search/search_engine.h"
#include "storage/seams.h"
#include "velquill/constants.h"
#include "velquill/search.h"
#include "velquill/util.h"

using namespace vq;
using namespace vq::search;

namespace {

// The result of a substitution is kept below 64 KiB: past that, the rest is copied unchanged.
constexpr size_t kMaxResult = 65535;

char* Substitute(const char* pattern, const char* replacement, const char* subject, uint32_t flags,
                 bool given, int limit) {
  if (subject == nullptr) return nullptr;
  if (!given) flags = Flags();
  flags |= SEARCH_REGEX | SEARCH_FORWARD;
  const std::string_view text = subject;
  if (pattern == nullptr || *pattern == '\0')
    return StrNNew(text.data(), static_cast<int>(text.size()));
  if (replacement == nullptr) replacement = "";
  re::Program* program = ProgramOrRaise(StringSearchRecord(), pattern, flags);
  if (program == nullptr) return StrNNew(text.data(), static_cast<int>(text.size()));
  std::string out;
  int64_t done = 0;  // subject bytes already copied or replaced
  for (int count = 0; count < limit && out.size() <= kMaxResult;) {
    const auto f = re::FindInString(*program, text, done);
    if (!f.found) break;
    const int64_t start = f.start.off;
    const int64_t end = f.empty ? start
                                : re::StringText{reinterpret_cast<const uint8_t*>(text.data()),
                                                 static_cast<int64_t>(text.size()), false}
                                      .Next(f.end)
                                      .off;
    out.append(text.substr(static_cast<size_t>(done), static_cast<size_t>(start - done)));
    out += Expand(replacement, "\r\n", [&](int g, std::string* piece) {
      if (g == 0) {
        *piece =
            std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        return true;
      }
      const size_t at = 2 * static_cast<size_t>(g);
      if (at >= f.slots.size() || !f.slots[at - 1].set || !f.slots[at].set) return false;
      const int64_t from = f.slots[at - 1].at.off;
      *piece = std::string(
          text.substr(static_cast<size_t>(from), static_cast<size_t>(f.slots[at].at.off - from)));
      return true;
    });
    ++count;
    done = end;
    if (f.empty) {
      // Past an empty match the next character is kept, so the scan always moves on.
      if (done >= static_cast<int64_t>(text.size())) break;
      out += text[static_cast<size_t>(done)];
      ++done;
    }
  }
  out.append(text.substr(static_cast<size_t>(done)));
  return StrNNew(out.data(), static_cast<int>(out.size()));
}

}  // namespace

int StrMatch(const char* pattern, const char* string, uint32_t flags, int32_t* length) {
  const bool direct = g_storageSeams.argCount() < 0;
  if (!ArgGiven(2)) flags = Flags();
  if (!direct) length = nullptr;  // a command string gives numbers, never a place to write
  if (length) *length = 0;
  if (pattern == nullptr || *pattern == '\0' || string == nullptr) return 0;
  re::Program* program = ProgramOrRaise(StringSearchRecord(), pattern, flags | SEARCH_FORWARD);
  if (program == nullptr) return 0;
  const auto f = re::FindInString(*program, string, 0);
  if (!f.found) return 0;
  if (length && !f.empty) {
    const re::StringText t{reinterpret_cast<const uint8_t*>(string),
                           static_cast<int64_t>(std::string_view(string).size()), false};
    *length = static_cast<int32_t>(t.Next(f.end).off - f.start.off);
  }
  return static_cast<int>(f.cursor.off) + 1;
}

char* StrSub(const char* pattern, const char* replacement, const char* string, uint32_t flags) {
  return Substitute(pattern, replacement, string, flags, ArgGiven(3), 1);
}

char* StrGSub(const char* pattern, const char* replacement, const char* string, uint32_t flags) {
  return Substitute(pattern, replacement, string, flags, ArgGiven(3), 32737);
}
