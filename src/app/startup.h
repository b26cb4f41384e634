// Start-up and shutdown of the editor's subsystems: the one place that knows the order in which
// they start, how they are wired to each other, and the order in which they stop. Batch mode, the
// interactive editor and the tests all start what they need through it.
//
// Adding a subsystem: give it a part bit below (with the parts it stands on), then one line in the
// start table and one in the stop table of startup.cpp, at the place its dependencies dictate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/library.h"

namespace vq {

// The parts a start brings up. Each name includes the parts it stands on, so asking for
// kStartInterpreter brings the evaluator along.
enum StartParts : uint32_t {
  kStartTraps = 1u << 0,                          // error-trap tables
  kStartStore = 1u << 1 | kStartTraps,            // block store, swap directories
  kStartEvents = 1u << 2 | kStartTraps,           // event core (the core's event seam)
  kStartBuffers = 1u << 3 | kStartStore,          // buffer registry, file loading
  kStartEvaluator = 1u << 4 | kStartTraps,        // expression evaluator and constants
  kStartInterpreter = 1u << 5 | kStartEvaluator,  // built-in function table, interpreter
  kStartLibraries = 1u << 6 | kStartInterpreter,  // library table and search path
  kStartArguments = 1u << 7,                      // the saved command line
  kStartSystemFlags = 1u << 8,                    // this system's settings of the flags
  kStartStartupLibrary = 1u << 9 | kStartLibraries | kStartBuffers | kStartEvents |
                         kStartArguments,  // "vqstart", which opens the files
  kStartMarks = 1u << 10 | kStartBuffers,  // marks, selections, movement, scraps, clipboard
  kStartKeys = 1u << 11 | kStartInterpreter | kStartBuffers |
               kStartEvents,  // keyboard, macros, idle handlers, keymaps, the command loop
  // The message line and prompts, with the seams that route the lower floors' questions and
  // reports to them; the history lists kept in the state directory between runs. The running
  // editor asks for both; batch mode for neither, so its reports stay on standard error.
  kStartMessageLine = 1u << 12 | kStartKeys,
  kStartHistoryFile = 1u << 13 | kStartMessageLine,
  // The frame window with its menu bar, MDI client and the "Editor" subsystem (needs a running
  // window system; not part of kStartEditor, which runs headless too).
  kStartFrame = 1u << 14 | kStartStore | kStartArguments,
  kStartView = 1u << 15 | kStartMarks | kStartEvents,  // editing windows and the renderer
  // Everything the editor starts when it runs.
  kStartEditor = kStartStartupLibrary | kStartMarks | kStartSystemFlags | kStartKeys | kStartView,
};

struct StartupOptions {
  // The command line SysQArgc and SysQArgv report (entry 0 becomes the program's path).
  std::vector<std::string> arguments;
  // Where extension libraries are searched; unset: the sources of this process (profile, VQLIB).
  std::optional<LibPathSources> libraryPath;
};

// Resets the error traps, then starts `parts` in the editor's fixed order under a trap for fatal
// and file errors (ErrFatal). Call it outside any trap: the trap tables are reset. Returns 0, or
// the code of the error that ended start-up (already reported). Parts that are running already
// are not started again; only the lines that the parts asked for now complete run, so a second
// call adds parts to a running editor (the lines that wire them to the running ones included).
int Startup(uint32_t parts, const StartupOptions& options = {});

// True when the last Startup loaded the start-up library.
bool StartupLoadedStartupLibrary();

// Stops what Startup started, in the fixed shutdown order, and deletes the swap files. After a
// fatal error (`afterFatal`) the buffers are not torn down: a change cut short may have left them
// inconsistent, and the process ends anyway.
void StartupShutdown(bool afterFatal = false);

// Brings every part back to the state of a fresh process, whether Startup started it or not: every
// subsystem stopped, the store emptied, the trap tables and the flags reset. For tests.
void StartupReset();

}  // namespace vq
