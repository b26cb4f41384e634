// The file report: what the storage core sees of files, shown by `velquill FILE...` until the
// interactive editor exists. Each file is opened through the block store (read on demand, never
// copied whole into memory) and its size, lines, blocks and longest line are printed.
#include "app/file_report.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/startup.h"
#include "ground/errors.h"
#include "platform/path.h"
#include "store/block_store.h"

namespace vq {
namespace {

// Reports one file; returns false when it could not be opened.
bool Report(const char* name) {
  const std::optional<std::string> path = NormalizePath(name);
  FILE* probe = path ? std::fopen(path->c_str(), "rb") : nullptr;
  if (probe == nullptr) {
    std::fprintf(stderr, "velquill: %s: %s\n", name, std::strerror(errno));
    return false;
  }
  // A directory opens for reading too, but has no text (its "size" would be taken for bytes).
  struct stat st {};
  if (::fstat(fileno(probe), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(probe);
    std::fprintf(stderr, "velquill: %s: %s\n", name, std::strerror(EISDIR));
    return false;
  }
  std::fseek(probe, 0, SEEK_END);
  const long size = std::ftell(probe);
  std::fclose(probe);

  const uint8_t slot = FileSlotOpen(path->c_str(), kSlotSource);
  if (slot == kSlotUnused) return false;
  BlockId first = VmNewChain(slot, size);

  // One walk of the chain: each block is read once, its lines counted and measured in place.
  int blocks = 0;
  int lines = 1;
  int64_t longest = 0;
  int64_t length = 0;  // of the line so far, a CR directly before its LF left out
  int previous = -1;
  for (BlockId b = first; b != kNoBlock; b = VmDesc(b).next) {
    ++blocks;
    const uint8_t* data = VmLockBlock(b);
    const int count = VmDesc(b).length;
    for (int i = 0; i < count; ++i) {
      if (data[i] == '\n') {
        longest = std::max(longest, length - (previous == '\r' ? 1 : 0));
        length = 0;
        ++lines;
      } else {
        ++length;
      }
      previous = data[i];
    }
    VmUnlockBlock(b);
  }
  longest = std::max(longest, length);
  std::printf("%s: %ld bytes, %d lines, %d blocks of %d bytes, longest line %lld bytes\n",
              path->c_str(), size, lines, blocks, BLOCK_SIZE, static_cast<long long>(longest));
  VmFreeChain(first);
  FileSlotFree(slot);
  return true;
}

}  // namespace

int ReportFiles(const std::vector<std::string>& names) {
  bool ok = true;
  int caught = Startup(kStartStore);
  if (caught == 0) {
    ErrActivation self;
    caught = ErrTry(self, 0x300, ErrFatal, [&] {
      for (const std::string& name : names) ok = Report(name.c_str()) && ok;
    });
  }
  StartupShutdown(caught != 0);
  return caught != 0 || !ok ? 1 : 0;
}

}  // namespace vq
