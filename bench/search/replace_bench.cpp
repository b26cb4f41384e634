// A global replace over a 400 MiB file beside sed doing the same substitution in the same run:
// a 6-letter literal that occurs once every 100 lines becomes an 8-letter word. sed -i works on a
// copy of the file (the copy is not timed); the editor opens the file, replaces every match with
// SrchTranslate as one command (the save is not counted), and its text is then compared with
// sed's output byte for byte. Reports both times, their ratio, the number of replacements and the
// peak resident memory of the editor's process (the goal: under 32 MiB).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "storage/buffer.h"
#include "storage/position.h"
#include "storage/undo.h"
#include "support.h"
#include "velquill/files.h"
#include "velquill/search.h"
#include "velquill/storage.h"

namespace {

constexpr int64_t kFileSize = 400LL << 20;
constexpr const char* kFrom = "fooqux";
constexpr const char* kTo = "replaced";

// Numbered lines of text; every 100th holds the literal.
void MakeFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == kFileSize) return;
  std::printf("building %s (400 MiB, once)\n", path.c_str());
  const std::string tmp = path + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wb");
  if (!out) {
    std::perror(tmp.c_str());
    std::exit(1);
  }
  std::string chunk;
  int64_t written = 0;
  int64_t line = 0;
  while (written < kFileSize) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      chunk += "line " + std::to_string(line) + " of some text with\tsome words";
      if (line % 100 == 42) chunk += std::string(" and ") + kFrom + " in it";
      chunk += ";\n";
      ++line;
    }
    if (written + static_cast<int64_t>(chunk.size()) > kFileSize)
      chunk.resize(static_cast<size_t>(kFileSize - written));
    std::fwrite(chunk.data(), 1, chunk.size(), out);
    written += static_cast<int64_t>(chunk.size());
  }
  std::fclose(out);
  rename(tmp.c_str(), path.c_str());
}

void Copy(const std::string& from, const std::string& to) {
  const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
  vq::bench::RunSeconds(argv);
}

// Whether the current buffer's text equals the file, read side by side in pieces.
bool SameAsFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::vector<char> piece(1 << 16);
  vq::PosSet(vq::PosFromOffset(0));
  bool same = true;
  int64_t compared = 0;
  for (;;) {
    const ssize_t n = read(fd, piece.data(), piece.size());
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && same;) {
      if (vq::PosChar() == vq::kCharEnd) {
        same = false;
        break;
      }
      int count = 0;
      const uint8_t* bytes = vq::PosStreamNext(static_cast<int>(n - done), &count);
      same = std::equal(bytes, bytes + count, piece.data() + done);
      done += count;
    }
    compared += n;
    if (!same) break;
  }
  close(fd);
  return same && vq::PosChar() == vq::kCharEnd && compared == vq::PosBufferSize();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string file = dir + "/replace_source.txt";
  const std::string copy = dir + "/replace_sed.txt";
  MakeFile(file);
  Copy(file, copy);
  const std::string expression = std::string("s/") + kFrom + "/" + kTo + "/g";
  const char* sed[] = {"sed", "-i", expression.c_str(), copy.c_str(), nullptr};
  const double sedSeconds = vq::bench::RunSeconds(sed);

  setenv("VQTMP", dir.c_str(), 1);
  if (vq::Startup(vq::kStartBuffers) != 0) return 1;
  HBUFFER buffer = BufEditFile(file.c_str());
  if (buffer == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    return 1;
  }
  BufSetCurrentBuffer(buffer);
  int replaced = 0;
  vq::bench::Stopwatch watch;
  {
    vq::UndoCommandScope step;
    replaced = SrchTranslate(kFrom, kTo, SEARCH_FORWARD | SEARCH_GLOBAL, nullptr);
  }
  const double ours = watch.seconds();
  const double peak = vq::bench::PeakResidentMiB();
  const bool same = SameAsFile(copy);
  std::printf(
      "global replace of \"%s\" in 400 MiB: %.3f s, %d replacements; sed -i: %.3f s; "
      "ratio %.2f (goal: at most 3)\n",
      kFrom, ours, replaced, sedSeconds, ours / sedSeconds);
  std::printf("peak resident memory: %.1f MiB (goal: under 32 MiB); text %s sed's output\n", peak,
              same ? "equals" : "DIFFERS FROM");
  unlink(copy.c_str());
  vq::StartupShutdown();
  return same ? 0 : 1;
}
