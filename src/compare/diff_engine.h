// The difference engine's internal side for the rest of the compare subsystem (the merge and the
// listing buffer): questions the exported functions do not answer, and the seams through which
// the engine reaches services built above it.
#pragma once

#include <cstdint>
#include <functional>

namespace vq::compare {

// The longest line the engine keeps, line end included; a longer run without a line feed is cut
// into lines of this length. One line plus its listing mark fills the 8192-byte line buffer.
inline constexpr int kMaxLine = 8191;

// Fast paths for a caller that walks many lines: they skip the traps the exported queries set up,
// so they must run inside RunGuarded. Lines are 1-based and must exist; the target must be loaded.
//   the reference line (1-based) matched to a target line, 0 when none
int TgtMatchUnguarded(int line, unsigned index);
//   the distinct-line entry of a target line: equal entries mean equal bytes
int32_t TgtEntryUnguarded(int line, unsigned index);
//   copies the line to `out` (kMaxLine bytes at least) and returns its length
int CopyTgtLineUnguarded(int line, unsigned index, char* out);

// Runs `body` under the traps the queries use (a changed or unreadable file, a buffer edited under
// the comparison, the store out of blocks); false when one of them ended it.
bool RunGuarded(const std::function<void()>& body);

// True while a comparison is open.
bool DiffOpen();

}  // namespace vq::compare
