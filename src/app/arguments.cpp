// The saved command-line arguments and their queries SysQArgc and SysQArgv.
#include "app/arguments.h"

#include <unistd.h>

#include "velquill/system.h"

namespace vq {
namespace {

// A function-local static, so the list exists on first use by any caller, whatever the order of
// static initialization.
std::vector<std::string>& Saved() {
  static std::vector<std::string> saved;
  return saved;
}

}  // namespace

void SysSaveArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string>& saved = Saved();
  saved = arguments;
  // An empty list still gets an entry 0 for the program path, so SysQArgc reports at least 1.
  if (saved.empty()) saved.emplace_back();
  char exe[4096];
  // readlink writes no terminating null, so the n bytes are assigned by count; on failure (-1)
  // entry 0 keeps the given text.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) saved[0].assign(exe, static_cast<size_t>(n));
}

}  // namespace vq

int SysQArgc(void) {
  return static_cast<int>(vq::Saved().size());
}

const char* SysQArgv(int index) {
  const std::vector<std::string>& saved = vq::Saved();
  // A negative or too-large index yields nullptr rather than failing.
  if (index < 0 || static_cast<size_t>(index) >= saved.size()) return nullptr;
  return saved[static_cast<size_t>(index)].c_str();
}
