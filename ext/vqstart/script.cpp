// The user's own start-up script: command strings, one per line, run after the library's set-up.
// Blank lines and lines starting with # are skipped. A line naming no function is reported with
// its line number and skipped; the rest of the script still runs and the editor starts.
#include <fstream>
#include <string>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {

std::string UserScriptPath() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = Env("HOME");
    if (home.empty()) return "";
    config = home + "/.config";
  }
  return config + "/velquill/init.vq";
}

int RunUserScript() {
  const std::string path = UserScriptPath();
  if (path.empty()) return 0;
  std::ifstream in(path);
  if (!in) return 0;
  int number = 0;
  int failures = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (!LibFunctionExists(line.c_str())) {
      const size_t end = line.find_first_of(" \t(", start);
      const std::string name = line.substr(start, end == std::string::npos ? end : end - start);
      MsgPrintf(2, "%s:%d: Function `%s' not found.", path.c_str(), number, name.c_str());
      ++failures;
      continue;
    }
    LibFunctionExec(line.c_str());
  }
  return failures;
}

}  // namespace vqstart
