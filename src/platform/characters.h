// Characters of UTF-8 text as the screen and the cursor see them. Buffers hold bytes; what is shown
// and where the cursor may stand follow UTF-8: a character is a grapheme cluster (a base and the
// marks that join it), one or two cells wide. A byte that does not start a valid sequence is a
// character of its own, one cell wide (shown as a visible substitute), and so is a control byte.
// Boundaries and widths come from utf8proc; the renderer and cursor movement both use this one
// function, so the cursor always stands where a character is drawn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq::chars {

struct Cluster {
  int length = 1;         // bytes, at least 1 (0 only for empty input)
  int width = 1;          // display cells: 1 or 2
  bool valid = true;      // false: a byte that is not part of a valid sequence
  int32_t codepoint = 0;  // of the first character; the byte itself when not valid
};

// The character that starts at `bytes` (`count` bytes available). A cluster that runs past the
// bytes available ends there. Tabs and line ends are the caller's business: they come back as
// one-byte characters of width 1.
Cluster NextCluster(const uint8_t* bytes, size_t count);

// The display width of a code point on its own: 0 for marks that join the character before, 2 for
// wide characters, 1 otherwise (control characters included: they are shown as substitutes).
int CodepointWidth(int32_t codepoint);

// True for a byte that cannot start a character (a UTF-8 continuation byte).
constexpr bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The longest cluster the callers need to look at before they give up joining marks to it.
inline constexpr int kMaxClusterBytes = 64;

}  // namespace vq::chars
