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

// Makes `path` a file of `size` bytes of numbered text lines with a tab, once: a file of that size
// already there is kept, so later runs reuse it.
inline void MakeLinesFile(const std::string& path, int64_t size) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_size == size) return;
  std::printf("building %s (%lld MiB, once)\n", path.c_str(), static_cast<long long>(size >> 20));
  const std::string tmp = path + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string chunk;
  for (int i = 0; chunk.size() < (1u << 20); ++i)
    chunk += "line " + std::to_string(i) + " of some text with\tsome words in it;\n";
  chunk.resize(1u << 20);
  for (int64_t done = 0; done < size; done += static_cast<int64_t>(chunk.size())) {
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
      std::perror("write");
      std::exit(1);
    }
  }
  close(fd);
  rename(tmp.c_str(), path.c_str());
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

// As RunSeconds, with the processor time the program took as well.
inline Times RunTimes(const char* const argv[]) {
  Stopwatch watch;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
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
