// The merge's output: buffered writes to the standard output or to a temporary file that replaces
// the target at the end (see merge_output.h).
#include "compare/merge_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/os_files.h"
#include "platform/path.h"
#include "storage/safe_save.h"

namespace vq::compare {
namespace {

// Write flushes before the buffered bytes would pass this size.
constexpr size_t kBufferSize = 1 << 16;
// Open tries this many candidate names from TempNameFor before giving up.
constexpr int kMaxTempNames = 0xA00;

// umask can only be read by setting it, so it is set to 0 and put straight back.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

MergeOutput::~MergeOutput() {
  // The standard output is never closed here.
  if (fd_ >= 0 && !toStdout_) os::Close(fd_);
  if (!committed_ && !temp_.empty()) os::Unlink(temp_.c_str());
}

bool MergeOutput::Open(const char* name) {
  buffer_.reserve(kBufferSize);
  if (std::strcmp(name, "<stdout>") == 0) {
    toStdout_ = true;
    fd_ = STDOUT_FILENO;
    return true;
  }
  const std::optional<std::string> normal = NormalizePath(name);
  if (!normal || normal->empty()) return false;
  target_ = *normal;
  // A symbolic link is written through to the file it names.
  char resolved[PATH_MAX];
  struct stat st {};
  if (os::LStat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      ::realpath(target_.c_str(), resolved) != nullptr)
    target_ = resolved;
  // A missing target is allowed; one that exists but is not a regular file, such as a directory,
  // is refused.
  if (os::Stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  for (int i = 0; i < kMaxTempNames; ++i) {
    const std::string candidate = TempNameFor(target_, i);
    // The target itself is never opened as the temporary file.
    if (candidate == target_) continue;
    fd_ = os::Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      temp_ = candidate;
      return true;
    }
    // Only a name already taken moves on to the next candidate; any other error ends Open.
    if (errno != EEXIST) return false;
  }
  return false;
}

void MergeOutput::Write(const void* bytes, size_t count) {
  if (failed_) return;
  // With 65000 bytes buffered, writing 1000 flushes first; a single write larger than the buffer
  // still goes in after the flush.
  if (buffer_.size() + count > kBufferSize && !Flush()) return;
  const char* p = static_cast<const char*>(bytes);
  buffer_.insert(buffer_.end(), p, p + count);
}

bool MergeOutput::Flush() {
  const char* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0 && !failed_) {
    const ssize_t n = os::Write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The buffer is emptied even after a failure; failed_ then makes every later Write a no-op.
  buffer_.clear();
  return !failed_;
}

bool MergeOutput::Commit() {
  if (fd_ < 0 || !Flush()) return false;
  if (toStdout_) return committed_ = true;
  struct stat st {};
  // An existing target keeps its permission bits; a new one gets 0666 under the umask, so umask
  // 022 gives 0644.
  const mode_t mode =
      os::Stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (os::FChmod(fd_, mode) != 0 || os::FSync(fd_) != 0) return false;
  const int fd = fd_;
  // fd_ is cleared before closing so the destructor never closes it a second time.
  fd_ = -1;
  if (os::Close(fd) != 0) return false;
  // A failed rename leaves committed_ false, so the destructor removes the temporary file.
  if (os::Rename(temp_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  const int dir = os::Open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    os::FSync(dir);
    os::Close(dir);
  }
  return true;
}

}  // namespace vq::compare
