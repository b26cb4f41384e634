// Big buffers: position queries near the end of 100, 200 and 400 MiB buffers (they must stay
// flat), typing at new random places of a 100 MiB buffer, undo of one command of 3,000 scattered
// edits in a 400 MiB buffer, the blocks each scattered edit takes, and a whole-file line count
// through the iterator beside `wc -l` of the same file in the same run.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/startup.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "store/block_store.h"
#include "support.h"
#include "velquill/marks.h"

namespace {

using vq::bench::MakeLinesFile;
using vq::bench::RunSeconds;
using vq::bench::Stopwatch;

// Microseconds per call of `body`, over `n` calls.
template <class Body>
double Micros(int n, Body&& body) {
  Stopwatch watch;
  for (int i = 0; i < n; ++i) body(i);
  return watch.seconds() * 1e6 / n;
}

HBUFFER Open(const std::string& path) {
  HBUFFER b = BufEditFile(path.c_str());
  if (b == nullptr) {
    std::printf("cannot open %s\n", path.c_str());
    std::exit(1);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  setenv("VQTMP", dir.c_str(), 1);
  const int64_t sizes[] = {100LL << 20, 200LL << 20, 400LL << 20};
  for (int64_t size : sizes)
    MakeLinesFile(dir + "/big-" + std::to_string(size >> 20) + "m.txt", size);
  if (vq::Startup(vq::kStartMarks | vq::kStartEvents) != 0) return 1;
  std::printf("big buffers (figures per call)\n");

  // Queries near the end, after a first line query has counted every line once.
  const std::string only = argc > 2 ? argv[2] : "";
  for (int64_t size : sizes) {
    if (!only.empty() && only != "queries") break;
    const std::string path = dir + "/big-" + std::to_string(size >> 20) + "m.txt";
    HBUFFER b = Open(path);
    const int nearEnd = static_cast<int>(size - 1000);
    vq::CursorSetPos(vq::PosFromOffset(nearEnd), false);  // counts every line once
    const double offset = Micros(10000, [](int) { BufQOffset(); });
    _PosInit(nearEnd);
    const double line = Micros(10000, [](int) { _PosQLine(); });
    const double fromOffset =
        Micros(10000, [&](int i) { vq::PosFromOffset(nearEnd - (i % 997) * 17); });
    _PosInit(nearEnd);
    const double walk = Micros(10, [](int) { vq::PosOffsetOfByWalk(vq::PosCurrent()); });
    std::printf(
        "  %3lld MiB: BufQOffset %6.3f us, _PosQLine %6.3f us, PosFromOffset %6.3f us"
        "  (the walk it replaces: %8.1f us, ratio %.0f)\n",
        static_cast<long long>(size >> 20), offset, line, fromOffset, walk, walk / offset);
    BufDelBuffer(b);
  }

  std::mt19937 random(5);
  if (only.empty() || only == "typing") {  // Typing at a new random place of a 100 MiB buffer: move
                                           // there, insert one character.
    HBUFFER b = Open(dir + "/big-100m.txt");
    const int size = static_cast<int>(sizes[0]);
    vq::CursorSetPos(vq::PosFromOffset(size - 1), false);  // counts every line once
    // Each place: the move, then a word typed there one character at a time (each its own
    // command, as keys are). The first character at a place pays for reading its block and,
    // with 35 frames of text, for writing another changed block to swap.
    const double place = Micros(5000, [&](int) {
      {
        vq::UndoCommandScope step;
        vq::CursorSetPos(vq::PosFromOffset(static_cast<int>(random() % size)), true);
      }
      for (const char c : std::string("typed")) {
        vq::UndoCommandScope step;
        BufInsertChar(c);
      }
    });
    const double move = Micros(20000, [&](int) {
      vq::UndoCommandScope step;
      vq::CursorSetPos(vq::PosFromOffset(static_cast<int>(random() % size)), true);
    });
    std::printf(
        "  typing at a new random place of 100 MiB: %.3f us per character (a place and 5 "
        "characters: %.1f us; the move alone: %.3f us)\n",
        place / 5, place, move);
    BufDelBuffer(b);
  }

  if (only.empty() ||
      only == "undo") {  // One command of 3,000 scattered edits in a 400 MiB buffer, and its undo.
    HBUFFER b = Open(dir + "/big-400m.txt");
    const int size = static_cast<int>(sizes[2]);
    vq::CursorSetPos(vq::PosFromOffset(size - 1), false);  // counts every line once
    const vq::BlockId before = vq::VmQBlocksInUse();
    {
      vq::UndoCommandScope step;
      for (int i = 0; i < 3000; ++i) {
        vq::CursorSetPos(vq::PosFromOffset(static_cast<int>(random() % size)), true);
        BufInsertStr("edit");
      }
    }
    const double perEdit = static_cast<double>(vq::VmQBlocksInUse() - before) / 3000.0;
    Stopwatch watch;
    BufUndo();
    const double undoMs = watch.milliseconds();
    std::printf("  undo of one command of 3,000 scattered edits in 400 MiB: %.2f ms\n", undoMs);
    const double room16 = 65535.0 - static_cast<double>(before);
    std::printf(
        "  blocks per scattered edit %.2f: edits before the table is full: %.0f with 65,535 "
        "block numbers, %.0f now\n",
        perEdit, room16 > 0 ? room16 / perEdit : 0.0,
        static_cast<double>(vq::VmQBlockLimit() - before) / perEdit);
    BufDelBuffer(b);
  }

  if (only.empty() || only == "count") {  // Every line of the 400 MiB file through the iterator,
                                          // beside wc -l (page cache warm).
    const std::string path = dir + "/big-400m.txt";
    const char* wc[] = {"wc", "-l", path.c_str(), nullptr};
    RunSeconds(wc);
    double ours = 1e30;
    int lines = 0;
    for (int round = 0; round < 3; ++round) {
      HBUFFER b = Open(path);
      Stopwatch watch;
      _PosInit(0);
      lines = _PosNextLine(INT_MAX);
      ours = std::min(ours, watch.seconds());
      BufDelBuffer(b);
    }
    double peer = 1e30;
    for (int round = 0; round < 3; ++round) peer = std::min(peer, RunSeconds(wc));
    std::printf("  line count through the iterator %.3f s (%d lines), wc -l %.3f s: ratio %.2f\n",
                ours, lines, peer, ours / peer);
  }
  std::printf("  peak resident memory %.1f MiB\n", vq::bench::PeakResidentMiB());
  vq::StartupShutdown();
  return 0;
}
