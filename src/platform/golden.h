// Golden screens: a rendered screen as a readable text file (the characters of every row, then
// the colours of every cell as letters with a legend), compared with a checked-in copy.
#pragma once

#include <string>

#include "platform/cell_grid.h"

namespace vq::platform {

// The golden form of a screen.
std::string GoldenText(const CellGrid& grid);

// Compares a screen with the golden file at path. With update set (or when the file is missing
// and update is set) the file is rewritten and the result is true. On a mismatch the result is
// false and *diff (if given) describes the first differing lines.
bool CompareGolden(const CellGrid& grid, const std::string& path, bool update, std::string* diff);

}  // namespace vq::platform
