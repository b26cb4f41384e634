// Character boundaries and widths of UTF-8 text, from utf8proc's Unicode tables.
#include "platform/characters.h"

#include <utf8proc.h>

namespace vq::chars {

int CodepointWidth(int32_t codepoint) {
  const utf8proc_category_t category = utf8proc_category(codepoint);
  if (category == UTF8PROC_CATEGORY_CC) return 1;  // shown as a visible substitute
  const int width = utf8proc_charwidth(codepoint);
  return width < 0 ? 1 : width;
}

Cluster NextCluster(const uint8_t* bytes, size_t count) {
  Cluster out;
  if (count == 0) {
    out.length = 0;
    return out;
  }
  if (bytes[0] < 0x80 && (count == 1 || bytes[1] < 0x80)) {  // ASCII with nothing joined to it
    out.codepoint = bytes[0];
    return out;
  }
  utf8proc_int32_t first = 0;
  const utf8proc_ssize_t n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(count), &first);
  if (n <= 0) {
    out.valid = false;
    out.codepoint = bytes[0];
    return out;
  }
  out.codepoint = first;
  out.width = CodepointWidth(first) == 2 ? 2 : 1;
  // Join what follows until utf8proc sees a grapheme boundary; a line end never joins.
  size_t at = static_cast<size_t>(n);
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = first;
  while (at < count) {
    utf8proc_int32_t next = 0;
    const utf8proc_ssize_t m =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(count - at), &next);
    if (m <= 0 || next == '\n' || next == '\r' || next == '\t') break;
    if (utf8proc_grapheme_break_stateful(previous, next, &state)) break;
    previous = next;
    at += static_cast<size_t>(m);
  }
  out.length = static_cast<int>(at);
  return out;
}

}  // namespace vq::chars
