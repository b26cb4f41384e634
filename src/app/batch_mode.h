// The command line of the program and batch mode: the editor started headless, driven by command
// strings from the command line and a script, with each command's result optionally printed. The
// scripting face of the editor and the way the end-to-end tests drive it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vq {

struct BatchOptions {
  bool print = false;                 // -p: print each command's result
  bool keepGoing = false;             // --keep-going: run on after a failed command
  bool yes = false;                   // -y: answer Yes to every question
  bool newEditor = false;             // -m: start a new editor even when one is running
  std::vector<std::string> commands;  // -c COMMAND, in order
  std::string script;                 // -f SCRIPT (empty: none)
  std::vector<std::string> files;     // files to open, as given, the first current
  // What SysQArgv reports after the program's own entry, in command-line order: the files (a name
  // starting with '-' gets "./" before it), the start-up library's options (-g<line>, -x<command>),
  // and "+N FILE" as the file followed by -gN.
  std::vector<std::string> startupArguments;
};

enum class RunMode {
  kHelp,          // -h, --help anywhere
  kVersion,       // -V, --version anywhere
  kFunctionHelp,  // --help-function NAME: `function` names the built-in
  kUsageError,    // `error` says what is wrong
  kBatch,         // --batch
  kFiles,         // file names without --batch
  kNothing,       // no arguments
};

struct CommandLine {
  RunMode mode = RunMode::kNothing;
  BatchOptions options;
  std::string error;
  std::string function;  // the NAME of --help-function
};

// Reads the arguments after the program name. Options may stand before or after file names; "--"
// ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Runs batch mode and returns the exit status: 0 when every command ran and every file opened, 1
// when something failed (a command, a file, the script, or a fatal error that ended the editor).
int BatchRun(const BatchOptions& options);

// The command-line usage text of the program.
void PrintUsage(FILE* out);

}  // namespace vq
