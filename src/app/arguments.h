// The saved command-line arguments that SysQArgc and SysQArgv report: what the editor was given to
// open, read by the start-up library.
#pragma once

#include <string>
#include <vector>

namespace vq {

// Saves copies of the arguments. Entry 0 is replaced by the program's full path (from
// /proc/self/exe; the given text when that cannot be read).
void SysSaveArguments(const std::vector<std::string>& arguments);

}  // namespace vq
