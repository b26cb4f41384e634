// Counting the lines of a 400 MiB file through the block store (every block read on demand and
// its LFs counted, as a buffer would on first display) against a plain vectorised count of the
// same file read in large chunks. Prints both times and their ratio (target: at most 1.5).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "storage/block_store.h"

namespace {

constexpr int64_t kFileSize = 400ll << 20;

std::string MakeFile(const std::string& dir) {
  const std::string path = dir + "/lines-400MiB.txt";
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_size == kFileSize) return path;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::vector<char> chunk(1 << 20);
  uint32_t seed = 12345;
  for (int64_t written = 0; written < kFileSize; written += static_cast<int64_t>(chunk.size())) {
    for (char& c : chunk) {
      seed = seed * 1103515245 + 12345;
      c = (seed >> 16) % 41 == 0 ? '\n' : static_cast<char>('a' + (seed >> 16) % 26);
    }
    std::fwrite(chunk.data(), 1, chunk.size(), out);
  }
  std::fclose(out);
  return path;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string path = MakeFile(dir);

  // Reference: 1 MiB reads, the same vectorised count.
  std::vector<uint8_t> buffer(1 << 20);
  auto start = std::chrono::steady_clock::now();
  const int fd = open(path.c_str(), O_RDONLY);
  size_t reference = 0;
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) {
    reference += vq::CountNewlines(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  const double plain = Seconds(start);

  vq::VmInit();
  start = std::chrono::steady_clock::now();
  const uint8_t slot = vq::FileSlotOpen(path.c_str(), vq::kSlotSource);
  size_t counted = 0;
  for (vq::BlockId id = vq::VmNewChain(slot, kFileSize); id != vq::kNoBlock;
       id = vq::VmDesc(id).next) {
    vq::VmBlockData(id);
    counted += static_cast<size_t>(vq::VmDesc(id).newlineCount);
  }
  const double store = Seconds(start);
  vq::VmStoreReset();

  std::printf("storage_lines: %zu lines; plain count %.3f s, block store %.3f s, ratio %.2f%s\n",
              counted, plain, store, store / plain,
              counted == reference ? "" : "  MISMATCH");
  return counted == reference ? 0 : 1;
}
