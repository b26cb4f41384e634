// Cursor movement and scraps on a 400 MiB file, each against its physical peer in the same run:
//   the first MovEOF on a freshly opened file (no line counts known yet) against `wc -l`, with
//   the peak resident memory of the process at that point;
//   MovToLine to the middle line afterwards;
//   MovDown and MovPageDown at random places of the file;
//   copying a 100 MiB line selection into a scrap and pasting it at the end, against `cp` of
//   100 MiB, with the growth of the peak resident memory (the text is never held in one
//   allocation).
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/startup.h"
#include "support.h"
#include "velquill/constants.h"
#include "velquill/marks.h"
#include "velquill/storage.h"

namespace {

constexpr int64_t kFileSize = 400LL << 20;
constexpr int64_t kCopySize = 100LL << 20;

// Lines of 0 to 119 columns in a fixed pattern, a tab now and then.
void MakeFile(const std::string& path, int64_t size) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return;
  std::printf("building %s (%lld MiB, once)\n", path.c_str(), static_cast<long long>(size >> 20));
  const std::string tmp = path + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  if (out == nullptr) {
    std::perror(tmp.c_str());
    std::exit(1);
  }
  std::mt19937 rng(2024);
  std::string chunk;
  int64_t written = 0;
  while (written < size) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      const uint32_t r = rng();
      if (r & 0x100) chunk += '\t';
      const int length = static_cast<int>(r % 120);
      for (int i = 0; i < length; ++i) chunk += static_cast<char>('a' + (i + r) % 26);
      chunk += '\n';
    }
    const auto take =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), size - written));
    if (std::fwrite(chunk.data(), 1, take, out) != take) {
      std::perror("write");
      std::exit(1);
    }
    written += static_cast<int64_t>(take);
  }
  std::fclose(out);
  std::rename(tmp.c_str(), path.c_str());
}

// Runs a shell command and returns its wall time in milliseconds (best of `rounds`).
double TimeCommand(const std::string& command, int rounds) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    vq::bench::Stopwatch clock;
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    best = std::min(best, clock.milliseconds());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  using vq::bench::Stopwatch;
  char* real = realpath(argc > 1 ? argv[1] : ".", nullptr);
  if (real == nullptr) return 1;
  const std::string dir = real;
  std::free(real);
  const std::string path = dir + "/movement-400m.txt";
  MakeFile(path, kFileSize);
  if (vq::Startup(vq::kStartMarks | vq::kStartEvents | vq::kStartSystemFlags) != 0) return 1;

  // Both sides run with the file in the page cache: wc -l warms it first.
  const double wcMs = TimeCommand("wc -l < '" + path + "' > /dev/null", 3);

  // The first MovEOF of a freshly opened buffer, best of three openings.
  double eofMs = 1e30;
  int lastLine = 0;
  HBUFFER buffer = nullptr;
  for (int round = 0; round < 3; ++round) {
    if (buffer != nullptr) BufDelBuffer(buffer);
    buffer = BufEditFile(path.c_str());
    if (buffer == nullptr || BufSetCurrentBuffer(buffer) != 0) return 1;
    Stopwatch clock;
    MovEOF();
    eofMs = std::min(eofMs, clock.milliseconds());
    lastLine = BufQCurrentLine();
  }
  const double eofPeak = vq::bench::PeakResidentMiB();

  Stopwatch middleClock;
  MovToLine(lastLine / 2);
  const double middleUs = middleClock.milliseconds() * 1e3;
  const int middleLine = BufQCurrentLine();

  // MovDown and MovPageDown from random lines.
  std::mt19937 rng(5);
  constexpr int kMoves = 2000;
  double downUs = 0;
  double pageUs = 0;
  for (int i = 0; i < kMoves; ++i) {
    MovToLine(static_cast<int>(rng() % static_cast<uint32_t>(lastLine - 30)) + 1);
    MovAbs(0, static_cast<int>(rng() % 80) + 1);
    Stopwatch down;
    MovDown(1);
    downUs += down.milliseconds() * 1e3;
    Stopwatch page;
    MovPageDown();
    pageUs += page.milliseconds() * 1e3;
  }
  downUs /= kMoves;
  pageUs /= kMoves;

  // A 100 MiB line selection copied into the scrap and pasted at the end of the same buffer, with
  // its undo records.
  const std::string copyPath = dir + "/movement-copy-100m.txt";
  TimeCommand("head -c " + std::to_string(kCopySize) + " '" + path + "' > '" + copyPath + "'", 1);
  const double cpMs = TimeCommand("cp '" + copyPath + "' '" + copyPath + ".2'", 3);
  std::remove((copyPath + ".2").c_str());
  std::remove(copyPath.c_str());
  const double beforeCopy = vq::bench::PeakResidentMiB();
  MovToOffset(static_cast<int>(kFileSize / 4));
  MarkBeginSel(SELECTION_LINE);
  MovToOffset(static_cast<int>(kFileSize / 4 + kCopySize));
  MarkEndSel();
  const int selected = MarkQSelSize(1);
  Stopwatch copyClock;
  const int copied = BufCopyToScrap();
  const double copyMs = copyClock.milliseconds();
  MovEOF();
  Stopwatch pasteClock;
  const int pasted = BufInsertScrap();
  const double pasteMs = pasteClock.milliseconds();
  const double copyPeak = vq::bench::PeakResidentMiB();

  std::printf("cursor movement on a 400 MiB file (%d lines)\n", lastLine);
  std::printf("  first MovEOF, fresh buffer     %8.2f ms\n", eofMs);
  std::printf("  wc -l                          %8.2f ms\n", wcMs);
  std::printf("  ratio MovEOF / wc -l           %8.2f  (goal: within 1.5)\n", eofMs / wcMs);
  std::printf("  peak resident memory then      %8.2f MiB  (goal: under 16)\n", eofPeak);
  std::printf("  MovToLine to the middle        %8.1f us  (line %d; goal: under 1000)\n", middleUs,
              middleLine);
  std::printf("  MovDown, random places         %8.2f us  (goal: under 20)\n", downUs);
  std::printf("  MovPageDown, random places     %8.2f us  (goal: under 20)\n", pageUs);
  std::printf("  copy %d MiB to the scrap       %8.2f ms  (%s)\n", selected >> 20, copyMs,
              copied == 0 ? "ok" : "failed");
  std::printf("  paste it at the end            %8.2f ms  (%s)\n", pasteMs,
              pasted == 0 ? "ok" : "failed");
  std::printf("  cp of 100 MiB                  %8.2f ms\n", cpMs);
  std::printf("  ratio (copy + paste) / cp      %8.2f\n", (copyMs + pasteMs) / cpMs);
  std::printf("  peak resident memory growth    %8.2f MiB  (the selection is %d MiB)\n",
              copyPeak - beforeCopy, selected >> 20);
  vq::StartupShutdown();
  return copied == 0 && pasted == 0 ? 0 : 1;
}
