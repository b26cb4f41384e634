// Big buffers: position queries near the end of 100, 200 and 400 MiB buffers (they must stay
// flat), typing at new random places of a 100 MiB buffer, undo of one command of 3,000 scattered
// edits in a 400 MiB buffer, the blocks each scattered edit takes, and a whole-file line count
// through the iterator beside `wc -l` of the same file in the same run.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/startup.h"
#include "platform/os_files.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "store/block_store.h"
#include "support.h"
#include "velquill/marks.h"

namespace {

using vq::bench::MakeLinesFile;
using vq::bench::Stopwatch;

using vq::bench::ProcessorSeconds;
using vq::bench::Times;

// Microseconds per call of `body` over `n` calls, wall and processor time (the machine may be
// shared: the processor time is what the editor itself spent).
template <class Body>
Times Micros(int n, Body&& body) {
  const double cpu = ProcessorSeconds();
  Stopwatch watch;
  for (int i = 0; i < n; ++i) body(i);
  return {watch.seconds() * 1e6 / n, (ProcessorSeconds() - cpu) * 1e6 / n};
}

// The better of two measurements (the one less disturbed by other programs).
Times Best(const Times& a, const Times& b) {
  return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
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
  double first = 0;
  for (int64_t size : sizes) {
    if (!only.empty() && only != "queries") break;
    const std::string path = dir + "/big-" + std::to_string(size >> 20) + "m.txt";
    HBUFFER b = Open(path);
    const int nearEnd = static_cast<int>(size - 1000);
    vq::CursorSetPos(vq::PosFromOffset(nearEnd), false);  // counts every line once
    Times offset{1e30, 1e30}, line{1e30, 1e30}, fromOffset{1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
      offset = Best(offset, Micros(10000, [](int) { BufQOffset(); }));
      _PosInit(nearEnd);
      line = Best(line, Micros(10000, [](int) { _PosQLine(); }));
      fromOffset = Best(fromOffset,
                        Micros(10000, [&](int i) { vq::PosFromOffset(nearEnd - (i % 997) * 17); }));
    }
    _PosInit(nearEnd);
    const Times walk = Micros(10, [](int) { vq::PosOffsetOfByWalk(vq::PosCurrent()); });
    const double worst = std::max({offset.cpu, line.cpu, fromOffset.cpu});
    if (first == 0) first = worst;
    std::printf(
        "  %3lld MiB: BufQOffset %.3f us (cpu %.3f), _PosQLine %.3f us (cpu %.3f), "
        "PosFromOffset %.3f us (cpu %.3f); the walk they replace %.1f us: ratio %.0f; "
        "slowest cpu against 100 MiB: %.2f\n",
        static_cast<long long>(size >> 20), offset.wall, offset.cpu, line.wall, line.cpu,
        fromOffset.wall, fromOffset.cpu, walk.wall, walk.wall / offset.wall, worst / first);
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
    Times place{1e30, 1e30}, move{1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
      place = Best(place, Micros(2000, [&](int) {
                     {
                       vq::UndoCommandScope step;
                       vq::CursorSetPos(vq::PosFromOffset(static_cast<int>(random() % size)), true);
                     }
                     for (const char c : std::string("typed")) {
                       vq::UndoCommandScope step;
                       BufInsertChar(c);
                     }
                   }));
      move = Best(move, Micros(5000, [&](int) {
                    vq::UndoCommandScope step;
                    vq::CursorSetPos(vq::PosFromOffset(static_cast<int>(random() % size)), true);
                  }));
    }
    std::printf(
        "  typing at a new random place of 100 MiB: %.3f us per character (cpu %.3f; a place "
        "and 5 characters: %.1f us, cpu %.1f; the move alone: %.3f us, cpu %.3f)\n",
        place.wall / 5, place.cpu / 5, place.wall, place.cpu, move.wall, move.cpu);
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
    // The first undo, then redo and undo again: each round undoes the same 3,000 edits.
    const char* rounds = std::getenv("VQ_BENCH_UNDO_ROUNDS");  // more rounds for a profile
    const int undoRounds = rounds != nullptr ? std::clamp(std::atoi(rounds), 1, 1000) : 3;
    double undoMs = 1e30, undoCpuMs = 1e30, firstMs = 0, firstCpuMs = 0;
    uint64_t undoReads = 0, undoWrites = 0;
    for (int round = 0; round < undoRounds; ++round) {
      if (round > 0) BufRedo();
      const uint64_t reads = vq::os::CallCount(vq::os::Call::kRead);
      const uint64_t writes = vq::os::CallCount(vq::os::Call::kWrite);
      const double cpu = ProcessorSeconds();
      Stopwatch watch;
      BufUndo();
      const double ms = watch.milliseconds();
      const double cpuMs = (ProcessorSeconds() - cpu) * 1e3;
      if (round == 0) {
        firstMs = ms;
        firstCpuMs = cpuMs;
        undoReads = vq::os::CallCount(vq::os::Call::kRead) - reads;
        undoWrites = vq::os::CallCount(vq::os::Call::kWrite) - writes;
      }
      undoMs = std::min(undoMs, ms);
      undoCpuMs = std::min(undoCpuMs, cpuMs);
    }
    std::printf(
        "  undo of one command of 3,000 scattered edits in 400 MiB: %.2f ms (cpu %.2f ms), the "
        "first of %d rounds %.2f ms (cpu %.2f ms; %llu block reads, %llu writes); buffer back to "
        "%lld bytes\n",
        undoMs, undoCpuMs, undoRounds, firstMs, firstCpuMs,
        static_cast<unsigned long long>(undoReads), static_cast<unsigned long long>(undoWrites),
        static_cast<long long>(vq::PosOffsetOf(vq::EndOfText())));
    // The physical floor: one read of a block at each place, straight from the file.
    {
      const int fd = open((dir + "/big-400m.txt").c_str(), O_RDONLY);
      std::mt19937 places(9);
      static uint8_t block[8192];
      double floorMs = 1e30, floorCpuMs = 1e30;  // the best of as many rounds as the undo had
      for (int round = 0; round < std::min(undoRounds, 3); ++round) {
        const double floorCpu = ProcessorSeconds();
        Stopwatch floorWatch;
        for (int i = 0; i < 3000; ++i) {
          if (pread(fd, block, sizeof block, static_cast<off_t>(places() % (size / 8192)) * 8192) <
              0)
            break;
        }
        floorMs = std::min(floorMs, floorWatch.milliseconds());
        floorCpuMs = std::min(floorCpuMs, (ProcessorSeconds() - floorCpu) * 1e3);
      }
      std::printf(
          "    beside 3,000 reads of 8 KiB at random places of the file: %.2f ms (cpu %.2f ms): "
          "ratio %.1f (cpu %.1f)\n",
          floorMs, floorCpuMs, undoMs / floorMs, undoCpuMs / floorCpuMs);
      close(fd);
    }
    // The 400 MiB file takes `before` block numbers; each edit takes perEdit more.
    const double room16 = 65535.0 - static_cast<double>(before);
    std::printf(
        "  blocks per scattered edit %.2f: edits before the table is full: %.0f with 65,535 "
        "block numbers, %.0f with %u\n",
        perEdit, room16 > 0 ? room16 / perEdit : 0.0,
        static_cast<double>(vq::VmQBlockLimit() - before) / perEdit, vq::VmQBlockLimit());
    BufDelBuffer(b);
  }

  if (only.empty() || only == "count") {  // Every line of the 400 MiB file through the iterator,
                                          // beside wc -l (page cache warm).
    const std::string path = dir + "/big-400m.txt";
    const char* wc[] = {"wc", "-l", path.c_str(), nullptr};
    vq::bench::RunSeconds(wc);
    Times ours{1e30, 1e30};
    int lines = 0;
    for (int round = 0; round < 3; ++round) {
      HBUFFER b = Open(path);
      const double cpu = ProcessorSeconds();
      Stopwatch watch;
      _PosInit(0);
      lines = _PosNextLine(INT_MAX);
      ours = Best(ours, Times{watch.seconds(), ProcessorSeconds() - cpu});
      BufDelBuffer(b);
    }
    Times peer{1e30, 1e30};
    for (int round = 0; round < 3; ++round) peer = Best(peer, vq::bench::RunTimes(wc));
    std::printf(
        "  line count through the iterator %.3f s (cpu %.3f s, %d lines), wc -l %.3f s (cpu "
        "%.3f s): ratio %.2f (cpu %.2f)\n",
        ours.wall, ours.cpu, lines, peer.wall, peer.cpu, ours.wall / peer.wall,
        ours.cpu / peer.cpu);
  }
  std::printf("  peak resident memory %.1f MiB\n", vq::bench::PeakResidentMiB());
  vq::StartupShutdown();
  return 0;
}
