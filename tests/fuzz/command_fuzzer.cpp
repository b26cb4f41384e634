// Fuzzes command strings: each input is run through the interpreter, as a key, a menu or a script
// line would run it, against an editor started headless with two buffers. Every argument of a
// built-in is hostile here: a crash, a sanitizer report or a hang is a fault.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "ground/errors.h"
#include "storage/undo.h"
#include "velquill/command.h"
#include "velquill/storage.h"

namespace {

void Quiet(vq::ReportKind, uint16_t, const char*) {}

int Unwind(intptr_t) {
  return 1;
}

// Commands that end the process, load code or start programs are not the fuzzer's to run.
bool Refused(const std::string& command) {
  std::string lower(command);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* name : {"lib", "sysexit", "sysquit", "sysexec", ":"}) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Files the commands write land in a directory of their own.
  char pattern[] = "/tmp/vqfuzz.XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr || chdir(dir) != 0) std::abort();
  setenv("VQTMP", dir, 1);
  setenv("XDG_STATE_HOME", dir, 1);
  setenv("XDG_CONFIG_HOME", dir, 1);
  vq::ErrSetReporter(Quiet);
  vq::StartupOptions options;
  options.arguments = {"velquill"};
  if (vq::Startup(vq::kStartEditor, options) != 0) std::abort();
  BufEditFile("a.txt");
  BufInsertStr("first line\n\tsecond line\r\nthird\n");
  BufEditFile("b.txt");
  BufInsertStr("other buffer\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string command(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096));
  if (command.find('\0') != std::string::npos || Refused(command)) return 0;
  vq::UndoCommandScope step;
  vq::ErrActivation self;
  vq::ErrTry(self, vq::ERR_CLASS_COMMAND | vq::ERR_CLASS_FILE, Unwind,
             [&] { LibFunctionExec(command.c_str()); });
  return 0;
}
