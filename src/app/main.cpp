// The velquill program.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("velquill 0.1");
    return 0;
  }
  std::fprintf(stderr, "velquill: the editor is not built yet; see README.md for what works\n");
  return 1;
}
