// Comparing and merging large texts beside GNU diff and diff3 in the same run: two 100 MiB files
// with 1 % of their lines changed (the engine's listing walked to the end, diff's output thrown
// away), and a three-way merge of 100 MiB texts where each revision changes 1 % of the lines in
// different places (Merge to a file, `diff3 -m` to a file). Each side runs in its own child process
// so that its peak resident memory is its own; reports times, ratios and peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ground/errors.h"
#include "store/block_store.h"
#include "support.h"
#include "velquill/compare.h"

namespace {

constexpr int64_t kSize = 100LL << 20;

// A line of program-like text: mostly unique, with the blank lines and braces real code repeats.
std::string Line(int64_t n, const char* variant) {
  switch (n % 10) {
    case 4:
      return "}\n";
    case 9:
      return "\n";
    default:
      return "    value_" + std::to_string(n) + " = compute(" + variant + std::to_string(n * 7) +
             ", table[" + std::to_string(n % 97) + "]);\n";
  }
}

// Writes the text once: line n is changed when changed(n) says so.
void MakeFile(const std::string& path, const std::function<bool(int64_t)>& changed) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size > kSize - 4096) return;
  std::printf("building %s (100 MiB, once)\n", path.c_str());
  std::FILE* f = std::fopen((path + ".tmp").c_str(), "wb");
  // Every text has the lines of a 100 MiB unchanged text, changed or not.
  int64_t unchanged = 0;
  for (int64_t n = 0; unchanged < kSize; ++n) {
    const std::string line = Line(n, changed(n) ? "changed, " : "");
    std::fwrite(line.data(), 1, line.size(), f);
    unchanged += static_cast<int64_t>(Line(n, "").size());
  }
  std::fclose(f);
  std::rename((path + ".tmp").c_str(), path.c_str());
}

struct Run {
  double seconds;
  double peakMiB;
  int status;
};

// Runs `body` in a child process; its time, peak resident memory and exit status.
Run InChild(const std::function<int()>& body) {
  vq::bench::Stopwatch watch;
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {watch.seconds(), static_cast<double>(usage.ru_maxrss) / 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Run Command(const std::string& command) {
  return InChild([&] {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
}

void StartStore(const std::string& data) {
  setenv("VQTMP", data.c_str(), 1);
  vq::ErrTrapInit();
  vq::VmBuildTempDirList();
  vq::VmInit();
}

void Report(const char* what, const Run& ours, const char* peer, const Run& theirs) {
  std::printf("%-34s velquill %6.2f s %6.1f MiB   %-8s %6.2f s %6.1f MiB   time ratio %.2f\n", what,
              ours.seconds, ours.peakMiB, peer, theirs.seconds, theirs.peakMiB,
              ours.seconds / theirs.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : ".";
  const std::string base = data + "/compare-base.txt";
  const std::string changed = data + "/compare-changed.txt";
  const std::string ours = data + "/compare-ours.txt";
  const std::string theirs = data + "/compare-theirs.txt";
  MakeFile(base, [](int64_t) { return false; });
  MakeFile(changed, [](int64_t n) { return n % 100 == 42; });
  MakeFile(ours, [](int64_t n) { return n % 100 == 17; });
  MakeFile(theirs, [](int64_t n) { return n % 100 == 67; });
  // Warm the page cache so that neither side pays for the first read.
  Command("cat " + base + " " + changed + " " + ours + " " + theirs + " > /dev/null");

  const Run diff = Command("diff " + base + " " + changed + " > /dev/null");
  const Run engine = InChild([&] {
    StartStore(data);
    if (DiffBegin(base.c_str(), nullptr, DIFF_FILE_ONLY, 1) != 0) return 2;
    if (DiffFile(changed.c_str(), nullptr, DIFF_FILE_ONLY | DIFF_UNDO_CROSSED, 0) != 0) return 2;
    int64_t marked = 0;
    for (int n = DiffGetFirstLine(0); n > 0; n = DiffGetNextLine())
      marked += DiffQLineBuffer()[0] != ' ';
    DiffEnd();
    vq::VmDeleteSwapFiles();
    return marked > 0 ? 0 : 3;
  });
  Report("diff, 2 x 100 MiB, 1 % changed", engine, "diff", diff);

  const std::string merged = data + "/compare-merged.txt";
  const Run diff3 =
      Command("diff3 -m " + ours + " " + base + " " + theirs + " > " + merged + ".diff3");
  const Run merge = InChild([&] {
    StartStore(data);
    const int conflicts = Merge(base.c_str(), 0, nullptr, ours.c_str(), 0, nullptr, theirs.c_str(),
                                0, nullptr, merged.c_str(), "<<<<<<<");
    vq::VmDeleteSwapFiles();
    return conflicts == 0 ? 0 : 3;
  });
  Report("merge, 3 x 100 MiB", merge, "diff3 -m", diff3);
  const Run same = Command("cmp -s " + merged + " " + merged + ".diff3");
  std::printf("exit status: velquill diff %d, merge %d; merged text %s diff3's\n", engine.status,
              merge.status, same.status == 0 ? "equals" : "DIFFERS from");
  std::remove(merged.c_str());
  std::remove((merged + ".diff3").c_str());
  return engine.status == 0 && merge.status == 0 ? 0 : 1;
}
