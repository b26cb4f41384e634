// Colouring a 100 MiB buffer the way a colouring extension does: the position iterator walks the
// text and _PosSetColor gives each run of bytes its colour (runs of 1 to 24 bytes, as keywords,
// names and comments make). The peer is the physical limit of the same work: the same runs
// written into a plain array of one attribute byte per text byte. Then a screen of 200 x 60 cells
// is composed from the middle of the buffer, text and colours read through the attribute runs,
// against the same composition from a plain string and array. Reports the times, their ratios,
// and the store memory the colour plane takes per MiB of text, for short runs (per-byte arrays)
// and for runs that cover whole blocks (uniform descriptors).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/cell_grid.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/text_attributes.h"
#include "support.h"
#include "velquill/colours.h"
#include "velquill/storage.h"
#include "view/colours.h"

namespace {

constexpr int64_t kFileSize = 100LL << 20;
constexpr int kColumns = 200;
constexpr int kRows = 60;

// The run lengths and colours, the same for the buffer and the peer.
struct Runs {
  uint32_t state = 12345;
  int next() {
    state = state * 1103515245u + 12345u;
    return 1 + static_cast<int>((state >> 16) % 24);
  }
  static int colour(int i) { return 0xF0 | (i % 15 + 1); }
};

// A screen from a text and an attribute source: rows of cells coloured from the palette.
template <class Source>
void Compose(vq::platform::CellGrid& grid, Source&& source) {
  for (int row = 0; row < kRows; ++row) {
    int column = 0;
    int c = 0;
    int attribute = 0;
    while ((c = source(&attribute)) >= 0 && c != '\n') {
      if (column < kColumns) {
        vq::platform::Cell& cell = grid.at(column, row);
        cell.ch = static_cast<char32_t>(c);
        cell.fg = vq::AttributeForeground(attribute == 0 ? 0xF0 : attribute);
        cell.bg = vq::AttributeBackground(attribute == 0 ? 0xF0 : attribute);
      }
      ++column;
    }
    for (; column < kColumns; ++column) grid.at(column, row) = vq::platform::Cell{};
    if (c < 0) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vq;
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string path = dir + "/colour_plane_100m.txt";
  bench::MakeLinesFile(path, kFileSize);
  if (Startup(kStartMarks | kStartEvents) != 0) return 1;
  HBUFFER buffer = BufCreate("bench", path.c_str(), 0);
  if (buffer == nullptr) return 1;
  BufSetCurrentBuffer(buffer);
  const int size = PosBufferSize();

  // The peer first: the text and a plain attribute array in memory, coloured in the same runs.
  std::string text(static_cast<size_t>(size), '\0');
  {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in || std::fread(text.data(), 1, text.size(), in) != text.size()) return 1;
    std::fclose(in);
  }
  std::vector<uint8_t> plane(text.size());
  bench::Stopwatch peerWatch;
  {
    Runs runs;
    int i = 0;
    for (int at = 0; at < size; ++i) {
      const int n = std::min(runs.next(), size - at);
      std::memset(plane.data() + at, Runs::colour(i), static_cast<size_t>(n));
      at += n;
    }
  }
  const double peer = peerWatch.seconds();

  bench::Stopwatch watch;
  int64_t calls = 0;
  {
    Runs runs;
    _PosInit(0);
    for (int i = 0;; ++i) {
      const int n = _PosSetColor(Runs::colour(i), runs.next());
      if (n <= 0) break;
      ++calls;
    }
  }
  const double ours = watch.seconds();
  const AttrUsage usage = AttrChainUsage(CurState().firstBlock);
  const double mib = static_cast<double>(size) / (1 << 20);
  const double perMiB =
      (static_cast<double>(usage.perByteArrays) * BLOCK_SIZE +
       static_cast<double>(usage.uniformDescriptors + usage.perByteArrays) * sizeof(BlockDesc)) /
      mib / 1024.0;

  // A check that the plane holds what the peer holds, at a few places.
  for (int at = 0; at < size; at += size / 97) {
    _PosInit(at);
    if (_PosQColor() != plane[static_cast<size_t>(at)]) {
      std::printf("colour plane differs from the peer at %d\n", at);
      return 1;
    }
  }

  // A screen from the middle, through the attribute runs.
  const int middle = size / 2;
  platform::CellGrid grid(kColumns, kRows);
  platform::CellGrid peerGrid(kColumns, kRows);
  constexpr int kScreens = 200;
  bench::Stopwatch screenWatch;
  for (int s = 0; s < kScreens; ++s) {
    TextPos at = PosFromOffset(middle);
    PosSeek(at);
    _PosPrevLine(0);
    TextAttributes run;
    Compose(grid, [&](int* attribute) {
      if (run.length == 0) {
        run = AttrRangeAt(PosCurrent(), 1 << 20);
        if (run.length == 0) return -1;
      }
      *attribute = run.colour;
      --run.length;
      const int c = PosChar();
      _PosNextChar();
      return c;
    });
  }
  const double screen = screenWatch.seconds() / kScreens;
  bench::Stopwatch peerScreenWatch;
  for (int s = 0; s < kScreens; ++s) {
    size_t at = text.rfind('\n', static_cast<size_t>(middle) - 1) + 1;
    Compose(peerGrid, [&](int* attribute) {
      if (at >= text.size()) return -1;
      *attribute = plane[at];
      return static_cast<int>(static_cast<uint8_t>(text[at++]));
    });
  }
  const double peerScreen = peerScreenWatch.seconds() / kScreens;
  if (!(grid == peerGrid)) {
    std::printf("the screen differs from the peer's\n");
    return 1;
  }

  // Whole-block runs: uniform descriptors, no arrays.
  bench::Stopwatch wholeWatch;
  _PosInit(0);
  for (int i = 0; _PosSetColor(Runs::colour(i), 64 * BLOCK_SIZE) > 0; ++i) {
  }
  const double whole = wholeWatch.seconds();
  const AttrUsage uniform = AttrChainUsage(CurState().firstBlock);
  const double uniformPerMiB =
      static_cast<double>(uniform.uniformDescriptors + uniform.perByteArrays) * sizeof(BlockDesc) /
          mib / 1024.0 +
      static_cast<double>(uniform.perByteArrays) * BLOCK_SIZE / mib / 1024.0;

  std::printf("colour plane: %.0f MiB coloured in %lld runs through _PosSetColor\n", mib,
              static_cast<long long>(calls));
  std::printf("  _PosSetColor runs      %8.3f s   (%.0f ns a run)\n", ours, ours * 1e9 / calls);
  std::printf("  peer: memset of a plain array, same runs %8.3f s   ratio %.1f\n", peer,
              ours / peer);
  std::printf("  memory: %lld per-byte arrays, %lld uniform; %.1f KiB per MiB of text\n",
              static_cast<long long>(usage.perByteArrays),
              static_cast<long long>(usage.uniformDescriptors), perMiB);
  std::printf("  whole-block runs: %.3f s; %.2f KiB per MiB of text (%lld uniform descriptors)\n",
              whole, uniformPerMiB, static_cast<long long>(uniform.uniformDescriptors));
  std::printf(
      "  screen %dx%d from the middle: %.1f us   peer (string and array) %.1f us   ratio "
      "%.1f\n",
      kColumns, kRows, screen * 1e6, peerScreen * 1e6, screen / peerScreen);
  std::printf("  peak resident memory %.0f MiB\n", bench::PeakResidentMiB());
  StartupShutdown();
  return 0;
}
