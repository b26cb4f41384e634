// The help of the built-in functions: lookup by name in the generated help table and the text
// that --help-function, the help buffer and the docs show for one function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "resources/builtins.h"

namespace vq {

// The help entry of the built-in called `name` (without regard to case), or null.
const resources::BuiltInHelp* FindBuiltInHelp(std::string_view name);

// The names of at most `limit` built-ins that begin with `prefix` (without regard to case), in
// name order: the near misses offered when a name is not found.
std::vector<std::string> BuiltInsStartingWith(std::string_view prefix, size_t limit);

// "Name(type name, ...) -> result"; a parameter without a name shows its type alone.
std::string BuiltInSignature(const resources::BuiltInHelp& entry);

// The signature, a line feed, and the sentence on what the function does (when it has one)
// followed by a line feed.
std::string BuiltInHelpText(const resources::BuiltInHelp& entry);

}  // namespace vq
