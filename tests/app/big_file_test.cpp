// A 1.9 GiB file in batch mode: it opens, MovEOF reaches its last line with the right number, a
// line inserted at its start is saved byte-exact, and the whole run stays in constant memory. The
// file is made in a temporary directory at test time; the test is skipped when the disk there
// cannot hold it, its save and its backup link (about 5 GiB). And the undo of a deletion of most
// of a large file, in the same small memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vq {
namespace {

constexpr int64_t kLineBytes = 64;
constexpr int64_t kLines = (19LL << 30) / 10 / kLineBytes;  // 1.9 GiB of 64-byte lines
constexpr int64_t kSize = kLines * kLineBytes;

// Line i of the file: its number and filler, 63 bytes and an LF.
void LineText(int64_t i, char* out) {
  std::memset(out, '.', kLineBytes - 1);
  for (int digit = 11; digit >= 0; --digit, i /= 10) out[digit] = static_cast<char>('0' + i % 10);
  out[kLineBytes - 1] = '\n';
}

bool WriteBigFile(const std::string& path, int64_t lines = kLines) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::vector<char> chunk(1 << 20);
  const int64_t perChunk = static_cast<int64_t>(chunk.size()) / kLineBytes;
  bool ok = true;
  for (int64_t line = 0; ok && line < lines; line += perChunk) {
    const int64_t n = std::min(perChunk, lines - line);
    for (int64_t k = 0; k < n; ++k) LineText(line + k, chunk.data() + k * kLineBytes);
    const size_t bytes = static_cast<size_t>(n * kLineBytes);
    ok = write(fd, chunk.data(), bytes) == static_cast<ssize_t>(bytes);
  }
  return close(fd) == 0 && ok;
}

// True when the file is `prefix` followed by the generated lines, byte for byte.
bool SavedExactly(const std::string& path, const std::string& prefix, int64_t lines = kLines) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::string head(prefix.size(), '\0');
  bool ok =
      read(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) && head == prefix;
  std::vector<char> want(1 << 20), have(1 << 20);
  const int64_t perChunk = static_cast<int64_t>(want.size()) / kLineBytes;
  for (int64_t line = 0; ok && line < lines; line += perChunk) {
    const int64_t n = std::min(perChunk, lines - line);
    for (int64_t k = 0; k < n; ++k) LineText(line + k, want.data() + k * kLineBytes);
    const size_t bytes = static_cast<size_t>(n * kLineBytes);
    size_t got = 0;
    while (got < bytes) {
      const ssize_t r = read(fd, have.data() + got, bytes - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    ok = got == bytes && std::memcmp(want.data(), have.data(), bytes) == 0;
  }
  char extra;
  ok = ok && read(fd, &extra, 1) == 0;
  close(fd);
  return ok;
}

// The outcome of one batch run of the editor: exit status, standard output, peak resident memory
// in KiB (0 when not measured).
struct BatchRun {
  bool timed = false;
  int status = -1;
  std::string out;
  long peakKiB = 0;
};

// Runs `velquill --batch -p ARGS` with its swap in `dir`. The peak memory of the editor alone is
// measured by /usr/bin/time (a process forked from this one would count this test's memory too).
BatchRun RunBatch(const test::TempDir& dir, const std::vector<std::string>& args) {
#if defined(__SANITIZE_ADDRESS__)
  const bool timed = false;  // the sanitizer's shadow memory is not the editor's
#else
  const bool timed = access("/usr/bin/time", X_OK) == 0;
#endif
  const std::string out = dir.file("stdout");
  const std::string peak = dir.file("peak");
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    setenv("VQTMP", dir.path().c_str(), 1);
    std::vector<const char*> argv;
    if (timed) argv = {"/usr/bin/time", "-f", "%M", "-o", peak.c_str()};
    for (const char* a : {VQ_PROGRAM, "--batch", "-p"}) argv.push_back(a);
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  BatchRun run;
  run.timed = timed;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return run;
  run.status = WEXITSTATUS(status);
  run.out = test::ReadFile(out);
  if (timed) run.peakKiB = std::atol(test::ReadFile(peak).c_str());
  return run;
}

void ExpectSmallPeak(const BatchRun& run) {
  if (!run.timed) {
    std::printf("peak memory not measured (no /usr/bin/time, or a sanitizer build)\n");
    return;
  }
  EXPECT_GT(run.peakKiB, 0);
  EXPECT_LT(run.peakKiB, 16 * 1024) << "peak resident memory in KiB";
  std::printf("peak resident memory of the editor: %.1f MiB\n",
              static_cast<double>(run.peakKiB) / 1024);
}

TEST(BigFileTest, A19GiBFileOpensReachesItsEndAndSavesByteExactInConstantMemory) {
  test::TempDir dir;
  struct statvfs fs {};
  if (statvfs(dir.path().c_str(), &fs) != 0 ||
      static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) < 5.0 * (1 << 30)) {
    GTEST_SKIP() << "less than 5 GiB free in " << dir.path() << " for a 1.9 GiB file and its save";
  }
  const std::string path = dir.file("big.txt");
  ASSERT_TRUE(WriteBigFile(path));

  // velquill --batch -p: the last line's number, then a line inserted at the top and saved.
  const BatchRun run = RunBatch(
      dir, {"-c", "MovEOF", "-c", "BufQCurrentLine", "-c", "MovTopBuf", "-c",
            "BufInsertStr 'inserted at the start'", "-c", "BufInsertEOL", "-c", "BufWrite", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "1\n" + std::to_string(kLines + 1) + "\n1\n0\n0\n0\n");
  ExpectSmallPeak(run);
  EXPECT_TRUE(SavedExactly(path, "inserted at the start\n"));
}

// Undoing the deletion of nearly all of a 96 MiB file gives back every byte, and takes no more
// memory than undoing a short deletion: the text goes back from the undo store a part at a time.
TEST(BigFileTest, UndoingTheDeletionOfMostOfAFileStaysInSmallMemory) {
  test::TempDir dir;
  constexpr int64_t lines = (96 << 20) / kLineBytes;
  const std::string path = dir.file("most.txt");
  const std::string copy = dir.file("copy.txt");
  ASSERT_TRUE(WriteBigFile(path, lines));
  const BatchRun run =
      RunBatch(dir, {"-c", "MovAbs 2, 1", "-c", "BufDelLine " + std::to_string(lines - 2), "-c",
                     "BufUndo", "-c", "BufWriteFile '" + copy + "'", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "1\n0\n0\n0\n");
  ExpectSmallPeak(run);
  EXPECT_TRUE(SavedExactly(copy, "", lines));
}

}  // namespace
}  // namespace vq
