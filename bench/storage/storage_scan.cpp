// Opening and scanning a 400 MiB text file through the block store, compared with the fastest
// plain count of its lines. Reports: the time to open (descriptors only), the time to reach the
// last line while counting every line through the store, the same count done with large reads and
// a vectorised newline count, their ratio, 10,000 random offset lookups, and the peak resident
// memory of the process.
#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "ground/errors.h"
#include "storage/position.h"
#include "store/block_store.h"
#include "support.h"

namespace {

constexpr int64_t kFileSize = 400LL << 20;

// Deterministic text with realistic line lengths: mostly 20-90 columns, some empty lines, some
// long ones, indentation with spaces and tabs.
void MakeFile(const std::string& path) {
  static const char* kWords[] = {"int",   "return",      "value", "buffer", "if", "for",
                                 "const", "std::string", "count", "=",      "+",  "(x)",
                                 "{",     "}",           ";",     "// note"};
  std::mt19937 rng(12345);
  vq::bench::MakeFileOnce(path, kFileSize, [&](std::string& chunk) {
    while (chunk.size() < (1u << 20)) {
      const uint32_t r = rng();
      int length = r % 100 < 8 ? 0 : r % 100 < 97 ? 20 + static_cast<int>(r >> 8) % 70 : 200;
      if (r & 0x10000) chunk += (r & 0x20000) ? "\t" : "    ";
      while (length > 0) {
        const char* w = kWords[rng() % 16];
        chunk += w;
        chunk += ' ';
        length -= static_cast<int>(std::char_traits<char>::length(w)) + 1;
      }
      chunk += '\n';
    }
  });
}

// The fastest plain count: 1 MiB reads and a 16-bytes-at-a-time newline count.
int64_t FastCount(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(1 << 20);
  int64_t lines = 0;
  const __m128i newline = _mm_set1_epi8('\n');
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    ssize_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer.data() + i));
      lines +=
          __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline))));
    }
    for (; i < n; ++i) lines += buffer[static_cast<size_t>(i)] == '\n';
  }
  close(fd);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  using vq::bench::Stopwatch;
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string path = dir + "/text-400m.txt";
  MakeFile(path);

  if (vq::Startup(vq::kStartStore) != 0) return 1;

  Stopwatch openClock;
  const uint8_t slot = vq::FileSlotOpen(path.c_str(), vq::kSlotSource);
  vq::BlockId first = vq::VmNewChain(slot, kFileSize);
  const double openMs = openClock.milliseconds();

  vq::TextPos cursor = vq::MakeTextPos(first, 0);
  vq::TextSource source;
  source.first = &first;
  source.cursor = &cursor;
  vq::PosSetSource(source);

  // Both counts run with the file in the page cache: a first plain count warms it, then each
  // count runs three times and the best time is kept.
  FastCount(path);
  double scanMs = 1e30;
  int passed = 0;
  int lastLine = 0;
  for (int round = 0; round < 3; ++round) {
    vq::VmFreeChain(first);
    first = vq::VmNewChain(slot, kFileSize);  // never-read blocks again, so lines are counted anew
    cursor = vq::MakeTextPos(first, 0);
    Stopwatch scanClock;
    _PosInit(0);
    passed = _PosNextLine(0x7FFFFFFF);
    lastLine = _PosQLine();
    scanMs = std::min(scanMs, scanClock.milliseconds());
  }

  double fastMs = 1e30;
  int64_t fastLines = 0;
  for (int round = 0; round < 3; ++round) {
    Stopwatch fastClock;
    fastLines = FastCount(path);
    fastMs = std::min(fastMs, fastClock.milliseconds());
  }

  std::mt19937 rng(99);
  Stopwatch randomClock;
  int64_t checksum = 0;
  for (int i = 0; i < 10000; ++i) {
    vq::PosSeek(vq::PosFromOffset(static_cast<int>(rng() % kFileSize)));
    checksum += _PosCurrentChar();
  }
  const double randomMs = randomClock.milliseconds();

  std::printf("storage scan of a 400 MiB file (%d blocks)\n",
              static_cast<int>(kFileSize / vq::BLOCK_SIZE));
  std::printf("  open (descriptors only)        %8.2f ms\n", openMs);
  std::printf("  last line through the store    %8.2f ms  (%d lines passed, last line %d)\n",
              scanMs, passed, lastLine);
  std::printf("  plain vectorised count         %8.2f ms  (%lld lines)\n", fastMs,
              static_cast<long long>(fastLines));
  std::printf("  ratio store / plain            %8.2f\n", scanMs / fastMs);
  std::printf("  10,000 random PosFromOffset    %8.2f ms  (%.1f us each, checksum %lld)\n",
              randomMs, randomMs / 10.0, static_cast<long long>(checksum));
  std::printf("  peak resident memory           %8.2f MiB\n", vq::bench::PeakResidentMiB());
  vq::StartupShutdown();
  return passed == fastLines ? 0 : 1;
}
