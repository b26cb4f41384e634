// The file report shown by `velquill FILE...` until the interactive editor exists.
#pragma once

#include <string>
#include <vector>

namespace vq {

// Opens each named file through the block store and prints its size, lines, blocks and longest
// line. Returns 0, or 1 when a file could not be opened.
int ReportFiles(const std::vector<std::string>& names);

}  // namespace vq
