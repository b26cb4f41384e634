// The velquill program. Batch mode (--batch) runs command strings against files without a screen;
// the interactive editor is not built yet, so any other start says so and shows the usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/batch_mode.h"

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
  std::fputs("velquill: the interactive editor is not built yet; use --batch.\n", stderr);
  vq::PrintUsage(stderr);
  return 2;
}
