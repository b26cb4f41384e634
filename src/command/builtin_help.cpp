// The help of the built-in functions over the generated help table, which is sorted by lower-case
// name like the name table, so a lookup is a binary search on the lower-cased name.
#include "command/builtin_help.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "velquill/command.h"

namespace vq {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first entry whose lower-case name is not below `lower`.
const resources::BuiltInHelp* LowerBound(const std::string& lower) {
  const resources::BuiltInHelp* begin = resources::kBuiltInHelp;
  const resources::BuiltInHelp* end = begin + resources::kBuiltInHelpCount;
  return std::lower_bound(begin, end, lower,
                          [](const resources::BuiltInHelp& entry, const std::string& key) {
                            return Lower(entry.name) < key;
                          });
}

// The longest name a caller may ask about: anything longer is no built-in, and a hostile
// argument is not copied whole.
constexpr size_t kLongestName = 64;

}  // namespace

const resources::BuiltInHelp* FindBuiltInHelp(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return nullptr;
  const std::string lower = Lower(name);
  const resources::BuiltInHelp* found = LowerBound(lower);
  if (found == resources::kBuiltInHelp + resources::kBuiltInHelpCount) return nullptr;
  return Lower(found->name) == lower ? found : nullptr;
}

std::vector<std::string> BuiltInsStartingWith(std::string_view prefix, size_t limit) {
  std::vector<std::string> names;
  if (prefix.empty() || prefix.size() > kLongestName) return names;
  const std::string lower = Lower(prefix);
  const resources::BuiltInHelp* end = resources::kBuiltInHelp + resources::kBuiltInHelpCount;
  for (const resources::BuiltInHelp* at = LowerBound(lower);
       at != end && names.size() < limit && Lower(at->name).rfind(lower, 0) == 0; ++at)
    names.push_back(at->name);
  return names;
}

std::string BuiltInSignature(const resources::BuiltInHelp& entry) {
  std::string text = entry.name;
  text += '(';
  for (unsigned i = 0; i < entry.paramCount; ++i) {
    if (i > 0) text += ", ";
    text += entry.params[i].type;
    if (*entry.params[i].name) {
      text += ' ';
      text += entry.params[i].name;
    }
  }
  text += ") -> ";
  text += entry.result;
  return text;
}

std::string BuiltInHelpText(const resources::BuiltInHelp& entry) {
  std::string text = BuiltInSignature(entry) + "\n";
  if (*entry.text) text += std::string(entry.text) + "\n";
  return text;
}

}  // namespace vq

using namespace vq;

int BuiltinQHelp(const char* name, char* buffer, int size) {
  if (name == nullptr) return -1;
  const resources::BuiltInHelp* entry =
      FindBuiltInHelp(std::string_view(name, strnlen(name, kLongestName + 1)));
  if (entry == nullptr) return -1;
  const std::string text = BuiltInHelpText(*entry);
  if (buffer != nullptr && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

const char* BuiltinQNext(const char* name) {
  const resources::BuiltInHelp* end = resources::kBuiltInHelp + resources::kBuiltInHelpCount;
  if (name == nullptr || *name == '\0')
    return resources::kBuiltInHelpCount > 0 ? resources::kBuiltInHelp[0].name : nullptr;
  // A name longer than any built-in's sorts where its first characters put it.
  const std::string lower = Lower(std::string_view(name, strnlen(name, kLongestName + 1)));
  const resources::BuiltInHelp* at = LowerBound(lower);
  if (at != end && Lower(at->name) == lower) ++at;
  return at != end ? at->name : nullptr;
}
