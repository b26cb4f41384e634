// File names inside the editor: the expansion language of backup specifications and the pieces of
// a name that it works on, and the normalised form in which files are named and compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vq {

// The pieces of a file name, each a (start, length) range of the name.
struct NameParts {
  size_t nameStart = 0;  // behind the last '/'
  size_t extStart = 0;   // the last '.' of the name part (not a leading one); end of name if none
  size_t end = 0;
};
NameParts SplitName(std::string_view name);

// The format expanded against the file name (see TransformFilename).
std::string TransformName(std::string_view name, std::string_view format);

// The temporary-name base position of a path: the first '.' of its name part that is not its
// first character, else its end. A save replaces everything from there with ".NNN".
size_t TempNameStem(std::string_view path);

}  // namespace vq

namespace vq {
// The directory set with BufSetTempDir, empty when none.
const std::string& SaveTempDir();
}  // namespace vq
