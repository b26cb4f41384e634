// vqstart.so, the start-up library: loaded when the editor starts, it opens the files named on
// the command line and provides the functions the editor's default bindings call by name
// ("WriteBuffer").
//
// It reaches the editor only through the exported functions. File loading and saving are called
// by name through the interpreter, so that the library works with any editor that provides them.
#include <cstdlib>

#include "velquill/velquill.h"

namespace {

// Set once the command line has been handled, so that loading the library again (after
// LibUnLoad) does not open the files a second time. An expression variable survives the unload,
// which the library's own data does not.
constexpr const char* kOpenedMark = "VQSTART_ARGS_DONE";

// A command-line argument: "-g<line>" moves to a line, "-x<command>" runs a command, other
// arguments starting with '-' are options of the program, anything else names a file to edit.
void OpenArgument(const char* argument) {
  if (argument[0] == '-') {
    const char option = argument[1];
    if ((option == 'x' || option == 'X') && argument[2]) {
      LibFunctionExec(argument + 2);
    } else if ((option == 'g' || option == 'G') && argument[2]) {
      char* end = nullptr;
      const long line = std::strtol(argument + 2, &end, 10);
      if (line != 0 && LibFunctionExists("MovAbs")) {
        const intptr_t values[2] = {line, 0};  // column 0 keeps the column
        LibFunctionExecArgs("MovAbs", 2, values);
      }
    }
    return;
  }
  const intptr_t value = reinterpret_cast<intptr_t>(argument);
  LibFunctionExecArgs("BufEditFile", 1, &value);
}

}  // namespace

extern "C" {

// Writes the current buffer to its file.
__attribute__((visibility("default"))) int WriteBuffer(void) {
  if (!LibFunctionExists("BufWrite")) return -1;
  return static_cast<int>(LibFunctionExecArgs("BufWrite", 0, nullptr));
}

__attribute__((visibility("default"))) void vq_init(void) {
  LibExport("int WriteBuffer(void)");
  if (EvalQStrDefined(kOpenedMark)) return;
  EvalStrAdd(kOpenedMark, 1);
  if (!LibFunctionExists("BufEditFile")) return;
  for (int i = 1; i < SysQArgc(); ++i) {
    const char* argument = SysQArgv(i);
    if (argument && *argument) OpenArgument(argument);
  }
}

}  // extern "C"
