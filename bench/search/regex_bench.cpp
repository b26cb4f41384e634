// Regular-expression scans over a 400 MiB buffer of source-like text, each beside grep on the
// same file in the same run:
//   - counting every match of [a-z]+_[0-9]+\( (grep -cE counts the lines holding one);
//   - finding a literal that occurs only near the end of the file (grep -c on the literal);
//   - a backward search over the whole file against the same search forward.
// Reports the times, their ratios, the match counts and the peak resident memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/startup.h"
#include "search/regex_search.h"
#include "storage/position.h"
#include "support.h"
#include "velquill/files.h"
#include "velquill/storage.h"

namespace {

constexpr int64_t kFileSize = 400LL << 20;
constexpr const char* kLiteral = "needle_in_the_haystack";

// Lines of C-like code: identifiers with and without underscores and digits, calls, operators,
// indentation; a call of the form name_12( on about one line in ten; the literal once, near the
// end.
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
  static const char* kWords[] = {"int",   "return", "value",  "buffer_size", "if",   "for",
                                 "const", "size_t", "count",  "=",           "+",    "(x)",
                                 "{",     "}",      ";",      "// note",     "item", "x_1",
                                 "get",   "->",     "next_2", "while",       "0x1F", "len"};
  std::mt19937 rng(6101);
  std::string chunk;
  int64_t written = 0;
  while (written < kFileSize) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      const uint32_t r = rng();
      int length = r % 100 < 8 ? 0 : 16 + static_cast<int>(r >> 8) % 60;
      if (r & 0x10000) chunk += "    ";
      while (length > 0) {
        const char* w = kWords[rng() % 24];
        chunk += w;
        chunk += ' ';
        length -= static_cast<int>(std::char_traits<char>::length(w)) + 1;
      }
      if (r % 10 == 3) chunk += "call_" + std::to_string(r % 97) + "(arg);";
      chunk += '\n';
    }
    if (written + static_cast<int64_t>(chunk.size()) >= kFileSize) {
      chunk.resize(static_cast<size_t>(kFileSize - written));
      const std::string tail = std::string(" ") + kLiteral + ";\n";
      chunk.replace(chunk.size() - 4096, tail.size(), tail);
    }
    std::fwrite(chunk.data(), 1, chunk.size(), out);
    written += static_cast<int64_t>(chunk.size());
  }
  std::fclose(out);
  rename(tmp.c_str(), path.c_str());
}

// Processor time (user and system) of this process so far, in seconds. The machine the
// benchmarks run on may be shared, so both sides are also compared by the processor time they
// used, which other programs do not inflate.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Times {
  double wall = 0;
  double cpu = 0;
};

// Runs a command with its output in a file (grep stops at the first match when it writes to
// /dev/null, which would measure nothing).
Times RunCommand(const char* const argv[], const std::string& output) {
  vq::bench::Stopwatch watch;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {watch.seconds(),
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

// Times a piece of our own work.
template <class Work>
Times Measure(Work&& work) {
  vq::bench::Stopwatch watch;
  const double cpu = CpuSeconds();
  work();
  return {watch.seconds(), CpuSeconds() - cpu};
}

void Report(const char* what, const Times& ours, const char* peer, const Times& theirs) {
  std::printf("%s: %.3f s (cpu %.3f s); %s: %.3f s (cpu %.3f s); ratio %.2f (cpu %.2f)\n", what,
              ours.wall, ours.cpu, peer, theirs.wall, theirs.cpu, ours.wall / theirs.wall,
              ours.cpu / theirs.cpu);
}

using vq::re::BufferText;

// Counts the matches from the start of the buffer, each search going on after the last match.
int64_t CountMatches(vq::re::Program& program) {
  int64_t count = 0;
  BufferText::Place at{0, vq::PosFromOffset(0)};
  const BufferText text{false, vq::PosFromOffset(0)};
  for (;;) {
    const auto found = vq::re::FindInBuffer(program, at);
    if (!found.found) return count;
    ++count;
    at = found.empty ? text.Next(found.start) : text.Next(found.end);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const std::string file = dir + "/regex_source.txt";
  MakeFile(file);
  setenv("VQTMP", dir.c_str(), 1);
  if (vq::Startup(vq::kStartBuffers) != 0) return 1;
  if (BufEditFile(file.c_str()) == nullptr) {
    std::printf("cannot open %s\n", file.c_str());
    return 1;
  }
  const double residentBefore = vq::bench::PeakResidentMiB();

  // 1. Every match of a regular expression.
  const char* pattern = "[a-z]+_[0-9]+\\(";
  const char* grepPattern[] = {"grep", "-cE", "[a-z]+_[0-9]+\\(", file.c_str(), nullptr};
  const std::string grepOut = dir + "/regex_grep.out";
  RunCommand(grepPattern, grepOut);  // the file in the page cache for both
  const Times grepCount = RunCommand(grepPattern, grepOut);
  auto program = vq::re::CompileProgram(pattern, vq::re::kForward);
  int64_t matches = 0;
  const Times count = Measure([&] { matches = CountMatches(*program); });
  std::printf("%lld matches of %s\n", static_cast<long long>(matches), pattern);
  Report("count every match", count, "grep -cE", grepCount);

  // 2. A literal near the end.
  const char* grepLiteral[] = {"grep", "-c", kLiteral, file.c_str(), nullptr};
  const Times grepLiteralTimes = RunCommand(grepLiteral, grepOut);
  auto literal = vq::re::CompileProgram(kLiteral, vq::re::kForward);
  bool literalFound = false;
  const Times literalTimes =
      Measure([&] { literalFound = vq::re::FindInBuffer(*literal, vq::PosFromOffset(0)).found; });
  Report(literalFound ? "literal near the end" : "literal NOT FOUND", literalTimes, "grep -c",
         grepLiteralTimes);

  // 3. The whole file, forward from the start and backward from the end, for a pattern that is
  // nowhere in it.
  const char* absent = "[a-z]+_[0-9]+#";
  auto forward = vq::re::CompileProgram(absent, vq::re::kForward);
  auto backward = vq::re::CompileProgram(absent, 0);
  bool anyFound = false;
  const Times forwardTimes =
      Measure([&] { anyFound |= vq::re::FindInBuffer(*forward, vq::PosFromOffset(0)).found; });
  const Times backwardTimes = Measure([&] {
    anyFound |=
        vq::re::FindInBuffer(*backward, vq::PosFromOffset(static_cast<int>(kFileSize))).found;
  });
  Report(anyFound ? "backward (FOUND?)" : "whole file backward, no match", backwardTimes, "forward",
         forwardTimes);
  std::printf("peak resident memory: %.1f MiB (%.1f MiB before the searches)\n",
              vq::bench::PeakResidentMiB(), residentBefore);
  vq::StartupShutdown();
  return 0;
}
