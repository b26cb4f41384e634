// Typing into large buffers: 1,000,000 characters inserted one BufInsertChar at a time at random
// places of a 1 MiB and of a 100 MiB buffer, then 1,000,000 characters deleted again one BufDelChar
// at a time at random places. Two patterns: every character at a new random place (each one
// lands in a block that is most likely not resident, so the block store's paging is measured
// too), and bursts of 100 characters typed at each of 10,000 random places (what a person does).
// The cursor is put at each place directly; only the editing calls are timed. Reports ns per
// operation and the peak resident memory of the process, and beside each row its physical limit
// from the same run: at each new place one 8 KiB read of the file at a random offset (the block
// from the page cache), and per character the shift of the bytes after it inside an 8 KiB block.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "ground/errors.h"
#include "storage/buffer.h"
#include "storage/text_change.h"
#include "store/block_store.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

void MakeFile(const std::string& path, int64_t size) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::mt19937 rng(7);
  std::string chunk;
  int64_t written = 0;
  while (written < size) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      const int length = static_cast<int>(rng() % 80);
      for (int i = 0; i < length; ++i) chunk += static_cast<char>('a' + rng() % 26);
      chunk += '\n';
    }
    const size_t take =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), size - written));
    if (std::fwrite(chunk.data(), 1, take, out) != take) {
      std::perror(path.c_str());
      std::exit(1);
    }
    written += static_cast<int64_t>(take);
  }
  std::fclose(out);
}

// Blocks of the current buffer to pick places from; blocks absorbed by merges are marked dead.
std::vector<vq::BlockId> g_blocks;
std::vector<bool> g_dead;

void MarkDead(vq::BlockId b, bool dead) {
  if (b >= g_dead.size()) g_dead.resize(b + 1, false);
  g_dead[b] = dead;
}

int OnMerge(int, uint32_t, const void* data) {
  MarkDead(static_cast<const vq::BlockMergeNotice*>(data)->absorbed, true);
  return 1;
}

void Snapshot() {
  g_blocks.clear();
  for (vq::BlockId b = vq::CurState().firstBlock; b != vq::kNoBlock; b = vq::VmDesc(b).next) {
    g_blocks.push_back(b);
    MarkDead(b, false);
  }
}

void PlaceRandomly(std::mt19937& rng) {
  for (;;) {
    const vq::BlockId b = g_blocks[rng() % g_blocks.size()];
    if (g_dead[b]) continue;
    const int length = vq::VmDesc(b).length;
    const int offset = length > 0 ? static_cast<int>(rng() % static_cast<uint32_t>(length)) : 0;
    vq::CursorSetPosAt(vq::MakeTextPos(b, offset), 1, 1, false);
    return;
  }
}

struct Figures {
  double insertNs;
  double deleteNs;
  double insertCpuNs;  // processor time of the whole phase (placing included) per operation
  double deleteCpuNs;
};

// User and system processor time of the process so far, in ns: unlike the wall clock it does
// not grow when other programs share the processors.
double CpuNs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e9 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e3;
}

// The physical limit of the same work, in ns per operation (insertions and deletions alike): a
// random 8 KiB read of the file for each new place, and for each character the bytes after it
// in its block moved by one.
double PeerNs(const std::string& path, int64_t size, int burst) {
  constexpr int kOps = 1000000;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  static uint8_t block[8192 + 1];
  std::mt19937 rng(42);
  const int64_t blocks = std::max<int64_t>(size / 8192, 1);
  const auto t0 = Clock::now();
  int offset = 0;
  for (int done = 0; done < kOps; ++done) {
    if (done % burst == 0) {
      if (pread(fd, block, 8192, static_cast<off_t>(rng() % blocks) * 8192) < 0) break;
      offset = static_cast<int>(rng() % 8192);
    }
    std::memmove(block + offset + 1, block + offset, 8192 - static_cast<size_t>(offset));
    block[offset] = static_cast<uint8_t>('A' + done % 26);
    offset = std::min(offset + 1, 8191);
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kOps;
  close(fd);
  return ns;
}

Figures Run(const std::string& path, int burst) {
  constexpr int kOps = 1000000;
  HBUFFER buffer = BufCreate("bench", path.c_str(), 0);
  if (buffer == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  BufSetCurrentBuffer(buffer);
  BufSetAutoIndent(0);
  std::mt19937 rng(42);
  Snapshot();
  const double cpu0 = CpuNs();
  Clock::duration inserting{};
  for (int done = 0; done < kOps;) {
    PlaceRandomly(rng);
    for (int i = 0; i < burst && done < kOps; ++i, ++done) {
      const int c = 'A' + static_cast<int>(rng() % 26);
      const auto t0 = Clock::now();
      BufInsertChar(c);
      inserting += Clock::now() - t0;
    }
    if (done % 65536 < burst) Snapshot();  // pick from new blocks as well now and then
  }
  const double cpu1 = CpuNs();
  Snapshot();
  Clock::duration deleting{};
  for (int done = 0; done < kOps;) {
    PlaceRandomly(rng);
    for (int i = 0; i < burst && done < kOps; ++i, ++done) {
      const auto t0 = Clock::now();
      BufDelChar(1);
      deleting += Clock::now() - t0;
    }
  }
  const double cpu2 = CpuNs();
  BufDelBuffer(buffer);
  return {std::chrono::duration<double, std::nano>(inserting).count() / kOps,
          std::chrono::duration<double, std::nano>(deleting).count() / kOps, (cpu1 - cpu0) / kOps,
          (cpu2 - cpu1) / kOps};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  setenv("VQTMP", dir.c_str(), 1);
  if (vq::Startup(vq::kStartBuffers) != 0) return 1;
  vq::BufAddListener(vq::kNotifyGlobal, vq::kNoteBlockMerged, &OnMerge);

  struct Size {
    const char* label;
    int64_t bytes;
  } sizes[] = {{"1 MiB", 1LL << 20}, {"100 MiB", 100LL << 20}};
  std::printf(
      "typing 1,000,000 characters one BufInsertChar at a time, then deleting 1,000,000 "
      "one BufDelChar at a time (swap threshold %d frames)\n",
      vq::VmQSwapThreshold());
  std::printf("%-8s %-28s %14s %14s %14s %14s %10s %10s %14s\n", "buffer", "pattern",
              "insert ns/op", "delete ns/op", "insert cpu ns", "delete cpu ns", "peak MiB",
              "limit ns", "ratio ins/del");
  for (const Size& size : sizes) {
    const std::string path = dir + "/typing-" + std::to_string(size.bytes >> 20) + "m.txt";
    MakeFile(path, size.bytes);
    for (const int burst : {1, 100}) {
      const Figures f = Run(path, burst);
      const double peak = vq::bench::PeakResidentMiB();
      const double limit = PeerNs(path, size.bytes, burst);
      std::printf("%-8s %-28s %14.0f %14.0f %14.0f %14.0f %10.1f %10.0f %7.1f/%-6.1f\n", size.label,
                  burst == 1 ? "each at a new random place" : "100 at each random place",
                  f.insertNs, f.deleteNs, f.insertCpuNs, f.deleteCpuNs, peak, limit,
                  f.insertNs / limit, f.deleteNs / limit);
      std::fflush(stdout);
    }
  }
  vq::StartupShutdown();
  return 0;
}
