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
  static const char* kWords[] = {"int",   "return", "value",  "buffer_size", "if",   "for",
                                 "const", "size_t", "count",  "=",           "+",    "(x)",
                                 "{",     "}",      ";",      "// note",     "item", "x_1",
                                 "get",   "->",     "next_2", "while",       "0x1F", "len"};
  std::mt19937 rng(6101);
  auto fill = [&](std::string& chunk) {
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
  };
  auto plantLiteral = [](std::string& last) {
    const std::string tail = std::string(" ") + kLiteral + ";\n";
    last.replace(last.size() - 4096, tail.size(), tail);
  };
  vq::bench::MakeFileOnce(path, kFileSize, fill, plantLiteral);
}

using vq::bench::Times;

// Times a piece of our own work.
template <class Work>
Times Measure(Work&& work) {
  vq::bench::Stopwatch watch;
  const double cpu = vq::bench::ProcessorSeconds();
  work();
  return {watch.seconds(), vq::bench::ProcessorSeconds() - cpu};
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
  vq::bench::RunTimes(grepPattern, grepOut.c_str());  // the file in the page cache for both
  const Times grepCount = vq::bench::RunTimes(grepPattern, grepOut.c_str());
  auto program = vq::re::CompileProgram(pattern, vq::re::kForward);
  int64_t matches = 0;
  const Times count = Measure([&] { matches = CountMatches(*program); });
  std::printf("%lld matches of %s\n", static_cast<long long>(matches), pattern);
  Report("count every match", count, "grep -cE", grepCount);

  // 2. A literal near the end.
  const char* grepLiteral[] = {"grep", "-c", kLiteral, file.c_str(), nullptr};
  const Times grepLiteralTimes = vq::bench::RunTimes(grepLiteral, grepOut.c_str());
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
