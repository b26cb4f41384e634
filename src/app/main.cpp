// The velquill program: the interactive editor in the terminal (`velquill [-m] [FILE...]`), which
// hands its files to the editor already running unless -m is given, and batch mode (--batch),
// which runs command strings against files without a screen; --help-function NAME shows what a
// built-in function does.
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_mode.h"
#include "app/interactive.h"
#include "command/builtin_help.h"

int main(int argc, char** argv) {
  const vq::CommandLine line =
      vq::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.mode) {
    case vq::RunMode::kHelp:
      vq::PrintUsage(stdout);
      return 0;
    case vq::RunMode::kVersion:
      std::puts("velquill 0.1");
      return 0;
    case vq::RunMode::kFunctionHelp:
      if (const auto* entry = vq::FindBuiltInHelp(line.function)) {
        std::fputs(vq::BuiltInHelpText(*entry).c_str(), stdout);
        return 0;
      }
      {
        // The name as typed, but never a control character that would act on the terminal.
        std::string shown = line.function;
        for (char& c : shown)
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        std::fprintf(stderr, "velquill: no built-in function is called \"%s\"", shown.c_str());
        // Near misses: the built-ins whose names begin with what was typed.
        const std::vector<std::string> near = vq::BuiltInsStartingWith(line.function, 7);
        for (size_t i = 0; i < near.size(); ++i)
          std::fprintf(stderr, "%s%s", i == 0 ? "; did you mean " : ", ",
                       i < 6 ? near[i].c_str() : "...");
        std::fputs("\n", stderr);
      }
      return 2;
    case vq::RunMode::kUsageError:
      std::fprintf(stderr, "velquill: %s (see velquill --help)\n", line.error.c_str());
      return 2;
    case vq::RunMode::kBatch:
      return vq::BatchRun(line.options);
    case vq::RunMode::kFiles:
    case vq::RunMode::kNothing:
      break;
  }
  return vq::RunEditor(line.options);
}
