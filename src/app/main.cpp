// The velquill program. Batch mode (--batch) runs command strings against files without a screen.
// The interactive editor is not built yet: a start with file names reports what the storage core
// sees of them, and a start without arguments says so and shows the usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/batch_mode.h"
#include "app/file_report.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("velquill 0.1");
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    vq::PrintUsage(stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--batch") == 0) {
    vq::BatchOptions options;
    std::string error;
    if (!vq::BatchParseArguments(argc - 2, argv + 2, options, error)) {
      std::fprintf(stderr, "velquill: %s\n", error.c_str());
      vq::PrintUsage(stderr);
      return 2;
    }
    return vq::BatchRun(options);
  }
  if (argc > 1 && argv[1][0] != '-') {
    std::puts(
        "velquill: the interactive editor is not built yet; this is what the storage core sees");
    std::puts("of these files (use --batch to edit them, --help for how):");
    return vq::ReportFiles(argc - 1, argv + 1);
  }
  if (argc > 1) {
    std::fprintf(stderr, "velquill: unknown option %s\n", argv[1]);
    vq::PrintUsage(stderr);
    return 2;
  }
  std::puts("velquill: the interactive editor is not built yet; use --batch (see below).\n");
  vq::PrintUsage(stdout);
  return 0;
}
