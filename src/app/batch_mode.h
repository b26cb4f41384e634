// Batch mode: the editor started headless, driven by command strings from the command line and a
// script, with each command's result optionally printed. The scripting face of the editor and the
// way the end-to-end tests drive it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vq {

struct BatchOptions {
  bool print = false;                 // -p: print each command's result
  bool yes = false;                   // -y: answer Yes to every question
  std::vector<std::string> commands;  // -c COMMAND, in order
  std::string script;                 // -f SCRIPT (empty: none)
  std::vector<std::string> files;     // files to open, the first current
};

// Reads the arguments that follow "--batch". On a usage error returns false with `error` set.
bool BatchParseArguments(int argc, char** argv, BatchOptions& options, std::string& error);

// Runs batch mode and returns the exit status: 0 when the commands ran, 1 when a fatal error
// ended the editor.
int BatchRun(const BatchOptions& options);

// The command-line usage text of the program.
void PrintUsage(FILE* out);

}  // namespace vq
