// Where a merge writes: the standard output, or a file that is replaced only once the whole
// merged text is written. The file is written to a new temporary file next to it (exclusive
// create, mode 0600, then the old file's permissions), flushed to disk and renamed over the target,
// so a merge that fails half-way leaves the user's file as it was.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vq::compare {

class MergeOutput {
 public:
  MergeOutput() = default;
  // Removes the temporary file unless Commit succeeded.
  ~MergeOutput();
  MergeOutput(const MergeOutput&) = delete;
  MergeOutput& operator=(const MergeOutput&) = delete;

  // Opens the output: exactly "<stdout>" for the standard output, else a file name. False when the
  // temporary file cannot be created (the target is untouched).
  bool Open(const char* name);
  // Buffers bytes; a failed write is remembered and makes Commit fail.
  void Write(const void* bytes, size_t count);
  // Flushes, and for a file puts the text in place. False when anything failed.
  bool Commit();

 private:
  bool Flush();

  int fd_ = -1;
  bool toStdout_ = false;
  bool failed_ = false;
  bool committed_ = false;
  std::string target_;
  std::string temp_;
  std::vector<char> buffer_;
};

}  // namespace vq::compare
