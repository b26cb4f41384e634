/*
 * Turns a path into an absolute, textually normalised form: relative input is joined to the
 * current directory, then split on '/' and rebuilt from the components that survive.
 */
#include "platform/path.h"

#include <unistd.h>
#include <climits>

#include <vector>

namespace vq {

std::optional<std::string> NormalizePath(std::string_view path) {
  // Blanks are ordinary characters of a Linux file name: "trail " and "trail" are two files.
  if (path.empty()) return std::nullopt;

  std::string joined;
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    joined = cwd;
    joined += '/';
  }
  joined += path;

  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // '..' at the root pops nothing, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  // When every component cancels out, as in "/a/..", the result is the root.
  if (out.empty()) out = "/";
  // The limit applies to the normalised result, not to the input.
  if (out.size() >= PATH_MAX) return std::nullopt;
  return out;
}

}  // namespace vq
