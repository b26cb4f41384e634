// vqstart.so, the start-up library: loaded when the editor starts, it opens the files named on
// the command line, gives a newcomer the keys and help they expect, provides the functions the
// editor calls by name (the quit question, window titles, help, projects, "WriteBuffer") and at
// last runs the user's own start-up script.
//
// It reaches the editor only through the exported functions. File loading and saving are called
// by name through the interpreter, so that the library works with any editor that provides them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace {

// Set once the command line has been handled, so that loading the library again (after
// LibUnLoad) does not open the files a second time. An expression variable survives the unload,
// which the library's own data does not.
constexpr const char* kOpenedMark = "VQSTART_ARGS_DONE";

// How the editor's messages about a new file begin.
constexpr const char* kNewFile = "New file";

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

// Writes the current buffer to its file. In the running editor a save says so on the message line
// (which also takes away whatever the line said before, such as "New file."); a failure has said
// why already.
VQSTART_EXPORT int WriteBuffer(void) {
  if (!LibFunctionExists("BufWrite")) return -1;
  const int result = static_cast<int>(LibFunctionExecArgs("BufWrite", 0, nullptr));
  if (result == 0 && WinQCurrentWindow() != nullptr) {
    const char* output = BufQOutputName();
    const std::string file = output != nullptr && *output ? output
                             : BufQFilename() != nullptr  ? BufQFilename()
                                                          : "";
    if (!file.empty()) MsgMessage(("Saved " + file.substr(file.rfind('/') + 1) + ".").c_str());
  }
  return result;
}

// The first screen's message line says how to get help and how to quit, and a run without a file
// starts with an untitled buffer in a window that fills the screen, ready to type into (saving it
// asks for a name). It waits for the command loop's start, so that batch mode, which has no first
// screen, does nothing.
//
// The quit question is declared here too: it asks on the message line, which only the running
// editor has. In batch mode the editor's own question stays, answered by batch mode's options.
VQSTART_EXPORT int VqFirstScreen(int /*event*/, long /*data*/) {
  LibExport("int vqstart:DlgBufferSave(int, LPSTR)");
  if (WinQCurrentWindow() == nullptr) {
    constexpr int kCreationPosition = static_cast<int>(0x80000000u);
    const HWINDOW window =
        WinCreate(kCreationPosition, kCreationPosition, kCreationPosition, kCreationPosition, 0);
    const HBUFFER untitled = window != nullptr ? BufCreate("untitled", nullptr, 0) : nullptr;
    if (untitled != nullptr) {
      WinSetCurrentWindow(window);
      // The only window fills the screen, as a file opened from the command line does.
      WinSetSysFlags(WinQSysFlags() | WINDOW_MAXIMIZED);
      WinAttachBuf(window, untitled);
      BufSetCurrentBuffer(untitled);
    }
  }
  // What the opening of a file from the command line told (a new file) stays before the hint.
  const char* said = MsgQLastStr();
  std::string text = vqstart::kFirstScreenHint;
  if (said != nullptr && std::strncmp(said, kNewFile, std::strlen(kNewFile)) == 0)
    text = std::string(said) + "   " + text;
  MsgMessage(text.c_str());
  return 0;
}

VQSTART_EXPORT void vq_init(void) {
  LibExport("int WriteBuffer(void)");
  LibExport("void SetWindowTitle(HWINDOW)");
  LibExport("int VQHelp(LPSTR, int)");
  LibExport("int ProjOpen(LPSTR, int)");
  LibExport("int ProjQCurrent(LPSTR)");
  LibExport("int ExtColors(int)");
  LibExport("int VqFirstScreen(int, long)");
  LibExport("int VqToggleRibbon(void)");
  LibExport("int VqNew(void)");
  vqstart::KeysSetUp();
  vqstart::MenusSetUp();
  // Editing windows show both scroll bars, which the mouse clicks and drags.
  SysSetDefault(DEFAULT_WINDOW_SYSFLAGS,
                SysQDefault(DEFAULT_WINDOW_SYSFLAGS) | WINDOW_VSCROLLBAR | WINDOW_HSCROLLBAR);
  vqstart::RibbonSetUp();
  vqstart::ColoursSetUp();
  if (EvalQStrDefined(kOpenedMark)) return;
  EvalStrAdd(kOpenedMark, 1);
  if (LibFunctionExists("BufEditFile")) {
    for (int i = 1; i < SysQArgc(); ++i) {
      const char* argument = SysQArgv(i);
      if (argument && *argument) OpenArgument(argument);
    }
  }
  EventRegister(EVENT_PROCESS_BEGIN, 0, "VqFirstScreen");
  vqstart::ColoursRegister();
  vqstart::RunUserScript();
  RibbonRedraw();  // the user's script may have asked for the ribbon
}
