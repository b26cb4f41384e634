// Small helpers shared by the benchmark programs: a monotonic stopwatch, the peak resident memory
// of the process, a generated text file, and timing a peer program (wc, cp, dd) in the same run.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vq::bench {

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  double milliseconds() const { return seconds() * 1e3; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Peak resident set size of this process so far, in MiB.
inline double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Makes `path` a file of exactly `size` bytes, once: a file of that size already there is kept, so
// later runs reuse it. `fill` appends the next piece of text (about 1 MiB) to the string it is
// given; `finish`, when given, may rewrite the last piece in place after it was cut to size. The
// file is written under a temporary name and renamed, so an interrupted run leaves no short file.
template <class Fill, class Finish>
void MakeFileOnce(const std::string& path, int64_t size, Fill&& fill, Finish&& finish) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return;
  std::printf("building %s (%lld MiB, once)\n", path.c_str(), static_cast<long long>(size >> 20));
  const std::string tmp = path + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(tmp.c_str());
    std::exit(1);
  }
  std::string chunk;
  for (int64_t written = 0; written < size;) {
    chunk.clear();
    fill(chunk);
    if (written + static_cast<int64_t>(chunk.size()) >= size) {
      chunk.resize(static_cast<size_t>(size - written));
      finish(chunk);
    }
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      std::perror("write");
      std::exit(1);
    }
    written += static_cast<int64_t>(chunk.size());
  }
  close(fd);
  rename(tmp.c_str(), path.c_str());
}

template <class Fill>
void MakeFileOnce(const std::string& path, int64_t size, Fill&& fill) {
  MakeFileOnce(path, size, fill, [](std::string&) {});
}

// Makes `path` a file of `size` bytes of numbered text lines with a tab, once.
inline void MakeLinesFile(const std::string& path, int64_t size) {
  std::string piece;
  for (int i = 0; piece.size() < (1u << 20); ++i)
    piece += "line " + std::to_string(i) + " of some text with\tsome words in it;\n";
  piece.resize(1u << 20);
  MakeFileOnce(path, size, [&](std::string& chunk) { chunk = piece; });
}

// Runs a program to its end with its standard output thrown away; the seconds it took.
inline double RunSeconds(const char* const argv[]) {
  Stopwatch watch;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return watch.seconds();
}

// Processor time (user and system) of this process so far, in seconds. The machine may be shared:
// beside wall time, a figure in processor time is not inflated by other programs' load.
inline double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Times {
  double wall = 0;
  double cpu = 0;  // processor time, user and system
};

// As RunSeconds, with the processor time the program took as well. With `output`, the program's
// standard output goes to that file instead (grep stops at its first match when it writes to
// /dev/null, which would measure nothing).
inline Times RunTimes(const char* const argv[], const char* output = "/dev/null") {
  Stopwatch watch;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {watch.seconds(),
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6};
}

}  // namespace vq::bench
