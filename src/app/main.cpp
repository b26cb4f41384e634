// The velquill program. Until the interactive editor exists it opens each file named on its
// command line through the block store and reports what the storage core sees: the size, the
// number of lines, the blocks, and the longest line.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/errors.h"
#include "app/system_flags.h"
#include "storage/block_store.h"
#include "storage/position.h"
#include "util/path.h"

namespace {

void Usage(FILE* out) {
  std::fputs(
      "usage: velquill [--version] [--help] FILE...\n"
      "Opens each FILE through Velquill's block store (read on demand, never copied whole into\n"
      "memory) and reports its size, lines and blocks. The interactive editor is not built yet.\n",
      out);
}

// Reports one file; returns false when it could not be opened.
bool Report(const char* name) {
  const std::optional<std::string> path = vq::NormalizePath(name);
  FILE* probe = path ? std::fopen(path->c_str(), "rb") : nullptr;
  if (probe == nullptr) {
    std::fprintf(stderr, "velquill: %s: %s\n", name, std::strerror(errno));
    return false;
  }
  std::fseek(probe, 0, SEEK_END);
  const long size = std::ftell(probe);
  std::fclose(probe);

  const uint8_t slot = vq::FileSlotOpen(path->c_str(), vq::kSlotSource);
  if (slot == vq::kSlotUnused) return false;
  vq::BlockId first = vq::VmNewChain(slot, size);
  vq::TextPos cursor = vq::MakeTextPos(first, 0);
  vq::TextSource source;
  source.first = &first;
  source.cursor = &cursor;
  vq::PosSetSource(source);

  int blocks = 0;
  for (vq::BlockId b = first; b != vq::kNoBlock; b = vq::VmDesc(b).next) ++blocks;
  _PosInit(0);
  int longest = 0;
  int lines = 0;
  for (;;) {
    ++lines;
    const int start = _PosQOffset();
    _PosNextLine(0);
    longest = std::max(longest, _PosQOffset() - start);
    if (_PosNextLine(1) == 0) break;
  }
  std::printf("%s: %ld bytes, %d lines, %d blocks of %d bytes, longest line %d bytes\n",
              path->c_str(), size, lines, blocks, vq::BLOCK_SIZE, longest);
  vq::PosSetSource(vq::TextSource{});
  vq::VmFreeChain(first);
  vq::FileSlotFree(slot);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("velquill 0.1");
    return 0;
  }
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  vq::ErrTrapInit();
  // File names are not cut to short DOS names on this system.
  vq::SetSystemFlags(vq::QSystemFlags() | 0x20000000u);
  vq::ErrActivation self;
  bool ok = true;
  const int caught = vq::ErrTry(self, 0x300, vq::ErrFatal, [&] {
    vq::VmInit();
    vq::VmBuildTempDirList();
    for (int i = 1; i < argc; ++i) ok = Report(argv[i]) && ok;
  });
  vq::VmDeleteSwapFiles();
  return caught != 0 ? 1 : ok ? 0 : 1;
}
