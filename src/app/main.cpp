// The velquill program. Batch mode (--batch) runs command strings against files without a screen.
// The interactive editor is not built yet: a start with file names reports what the storage core
// sees of them, and a start without arguments says so and shows the usage.
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_mode.h"
#include "app/file_report.h"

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
    case vq::RunMode::kUsageError:
      std::fprintf(stderr, "velquill: %s (see velquill --help)\n", line.error.c_str());
      return 2;
    case vq::RunMode::kBatch:
      return vq::BatchRun(line.options);
    case vq::RunMode::kFiles:
      std::puts(
          "velquill: the interactive editor is not built yet; this is what the storage core sees");
      std::puts("of these files (use --batch to edit them, --help for how):");
      return vq::ReportFiles(line.options.files);
    case vq::RunMode::kNothing:
      break;
  }
  std::puts("velquill: the interactive editor is not built yet; use --batch (see below).\n");
  vq::PrintUsage(stdout);
  return 0;
}
