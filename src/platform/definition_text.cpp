/*
 * Reads the double-quoted texts in the menu and dialog definition lines, turning backslash escapes
 * into literal characters and \t into a tab, for the parsers of both formats.
 */
#include "platform/definition_text.h"

#include <cctype>

namespace vq::platform {

bool ReadQuotedText(const std::string& s, size_t& i, std::string* out) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  out->clear();
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out->push_back(s[i] == 't' ? '\t' : s[i]);
    } else {
      out->push_back(s[i]);
    }
    ++i;
  }
  if (i >= s.size()) return false;
  ++i;
  return true;
}

}  // namespace vq::platform
