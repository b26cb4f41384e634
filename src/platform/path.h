// Path normalisation: the one form in which the editor names and compares files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vq {

// The normalised absolute form of a path: made absolute against the current directory, "."
// components dropped, ".." resolved textually (".." at the root stays at the root), doubled '/'
// collapsed, a trailing '/' removed (the root stays
// "/"). Names keep their case and their blanks; symbolic links are not resolved. Normalising a
// normalised path gives it back unchanged. Nothing for an empty path or a
// result longer than PATH_MAX.
std::optional<std::string> NormalizePath(std::string_view path);

}  // namespace vq
