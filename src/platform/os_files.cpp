// The file-system seam: system calls with EINTR retries and a per-kind fault injector.
#include "platform/os_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vq::os {
namespace {

// One armed fault per call kind: `skip` counts calls still let through, `times` counts failures
// still to come (negative: unlimited), and `error` is the errno to report. An error of 0 asks
// Sized and WriteV for a short transfer, and it becomes EIO everywhere else.
struct Fault {
  int skip = 0;
  int times = 0;  // 0: no fault armed
  int error = 0;
};

// One slot and one counter per Call kind, indexed by the enum value. The state is a single
// function-local static shared by every wrapper.
struct FaultState {
  Fault faults[static_cast<int>(Call::kCount)];
  uint64_t counts[static_cast<int>(Call::kCount)] = {};
};

FaultState& State() {
  static FaultState state;
  return state;
}

// Counts the call and answers whether it is to fail; `error` receives the errno to use.
bool ShouldFail(Call kind, int& error) {
  FaultState& s = State();
  const int k = static_cast<int>(kind);
  // The call is counted before any fault check, so CallCount includes passed, skipped and failed
  // calls alike.
  ++s.counts[k];
  Fault& f = s.faults[k];
  // With times at 0 the fault is disarmed, and skip is not consumed either.
  if (f.times == 0) return false;
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  // Negative times never count down, so the fault stays armed. Example: InjectFault(kRead, 2, 1,
  // EIO) lets calls 1 and 2 pass, fails call 3, and lets call 4 pass.
  if (f.times > 0) --f.times;
  error = f.error;
  return true;
}

template <class F>
auto RetryEintr(F&& f) {
  for (;;) {
    // Only a negative result with errno EINTR is retried. The fault decision is made once before
    // this loop, so retries are not counted again.
    auto result = f();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Runs a call that has no short form: fails it when a fault is armed for its kind.
template <class F>
auto Checked(Call kind, F&& f) -> decltype(f()) {
  int error;
  if (ShouldFail(kind, error)) {
    // An armed error of 0 is reported as EIO so that a failed call never leaves errno at 0.
    errno = error ? error : EIO;
    return -1;
  }
  return RetryEintr(f);
}

// Runs a read or write of `size` bytes: a fault armed with error 0 makes it short (half the
// size), any other fault fails it.
template <class F>
ssize_t Sized(Call kind, size_t size, F&& f) {
  int error;
  if (ShouldFail(kind, error)) {
    // Halving 0 or 1 byte would transfer nothing and look like end of file, so those sizes fail
    // instead. Example: size 10 with error 0 transfers at most 5 bytes.
    if (error != 0 || size <= 1) {
      errno = error ? error : EIO;
      return -1;
    }
    size /= 2;
  }
  return RetryEintr([&] { return f(size); });
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
  // Every descriptor is opened close-on-exec, whatever flags the caller passes.
  return Checked(Call::kOpen, [&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

ssize_t PRead(int fd, void* buffer, size_t size, off_t offset) {
  return Sized(Call::kRead, size, [&](size_t n) { return ::pread(fd, buffer, n, offset); });
}

ssize_t PWrite(int fd, const void* buffer, size_t size, off_t offset) {
  return Sized(Call::kWrite, size, [&](size_t n) { return ::pwrite(fd, buffer, n, offset); });
}

int FStat(int fd, struct stat* st) {
  return Checked(Call::kStat, [&] { return ::fstat(fd, st); });
}

int Stat(const char* path, struct stat* st) {
  return Checked(Call::kStat, [&] { return ::stat(path, st); });
}

int LStat(const char* path, struct stat* st) {
  return Checked(Call::kStat, [&] { return ::lstat(path, st); });
}

int Access(const char* path, int mode) {
  return Checked(Call::kStat, [&] { return ::access(path, mode); });
}

ssize_t ReadLink(const char* path, char* buffer, size_t size) {
  return Checked(Call::kStat, [&] { return ::readlink(path, buffer, size); });
}

off_t LSeek(int fd, off_t offset, int whence) {
  return Checked(Call::kSeek, [&] { return ::lseek(fd, offset, whence); });
}

int Chmod(const char* path, mode_t mode) {
  return Checked(Call::kChmod, [&] { return ::chmod(path, mode); });
}

int Close(int fd) {
  int error;
  // close is made once and never retried on EINTR. A retry could close a descriptor number that
  // has already been reused.
  if (ShouldFail(Call::kClose, error)) {
    // The descriptor is released all the same, as close(2) does on Linux.
    ::close(fd);
    errno = error ? error : EIO;
    return -1;
  }
  return ::close(fd);
}

int Unlink(const char* path) {
  return Checked(Call::kUnlink, [&] { return ::unlink(path); });
}

int Mkdir(const char* path, mode_t mode) {
  return Checked(Call::kMkdir, [&] { return ::mkdir(path, mode); });
}

int Rmdir(const char* path) {
  return Checked(Call::kRmdir, [&] { return ::rmdir(path); });
}

ssize_t Read(int fd, void* buffer, size_t size) {
  return Sized(Call::kRead, size, [&](size_t n) { return ::read(fd, buffer, n); });
}

ssize_t Write(int fd, const void* buffer, size_t size) {
  return Sized(Call::kWrite, size, [&](size_t n) { return ::write(fd, buffer, n); });
}

ssize_t WriteV(int fd, const struct iovec* iov, int count) {
  int error;
  if (ShouldFail(Call::kWrite, error)) {
    // A short write: only the first buffer, or half of it when it is the only one.
    if (error == 0 && count > 0 && iov[0].iov_len > 1) {
      // Example: buffers of 100 and 50 bytes write only the first 100, and a single 100-byte
      // buffer writes 50. Either way it is a plain write(2) of the first buffer.
      const size_t size = count > 1 ? iov[0].iov_len : iov[0].iov_len / 2;
      return RetryEintr([&] { return ::write(fd, iov[0].iov_base, size); });
    }
    errno = error ? error : EIO;
    return -1;
  }
  return RetryEintr([&] { return ::writev(fd, iov, count); });
}

ssize_t CopyFileRange(int in, off_t* inOffset, int out, size_t size) {
  // A null output offset makes the kernel use and advance `out`'s file offset. A non-null
  // `inOffset` is advanced in place of `in`'s offset.
  return Sized(Call::kWrite, size,
               [&](size_t n) { return ::copy_file_range(in, inOffset, out, nullptr, n, 0); });
}

int FSync(int fd) {
  return Checked(Call::kFsync, [&] { return ::fsync(fd); });
}
int Rename(const char* from, const char* to) {
  return Checked(Call::kRename, [&] { return ::rename(from, to); });
}
int Link(const char* existing, const char* name) {
  return Checked(Call::kLink, [&] { return ::link(existing, name); });
}
int FChown(int fd, uid_t uid, gid_t gid) {
  return Checked(Call::kChown, [&] { return ::fchown(fd, uid, gid); });
}
int FChmod(int fd, mode_t mode) {
  return Checked(Call::kChmod, [&] { return ::fchmod(fd, mode); });
}
ssize_t FListXattr(int fd, char* list, size_t size) {
  return Checked(Call::kXattr, [&] { return ::flistxattr(fd, list, size); });
}
ssize_t FGetXattr(int fd, const char* name, void* value, size_t size) {
  return Checked(Call::kXattr, [&] { return ::fgetxattr(fd, name, value, size); });
}
int FSetXattr(int fd, const char* name, const void* value, size_t size) {
  // Flags 0 let the attribute be created or replaced.
  return Checked(Call::kXattr, [&] { return ::fsetxattr(fd, name, value, size, 0); });
}
int FAllocate(int fd, int mode, off_t offset, off_t length) {
  return Checked(Call::kFallocate, [&] { return ::fallocate(fd, mode, offset, length); });
}
int FTruncate(int fd, off_t length) {
  return Checked(Call::kTruncate, [&] { return ::ftruncate(fd, length); });
}

std::vector<std::string> ListDirectory(const char* path) {
  std::vector<std::string> names;
  int error;
  if (ShouldFail(Call::kListDirectory, error)) {
    errno = error ? error : EIO;
    // An injected failure returns the same empty list as a directory that cannot be opened.
    return names;
  }
  DIR* dir = ::opendir(path);
  // The errno of a failed opendir is left for the caller.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

void InjectFault(Call kind, int skip, int times, int error) {
  // Replaces any earlier fault for the kind and leaves its call count untouched.
  State().faults[static_cast<int>(kind)] = Fault{skip, times, error};
}

void ClearFaults() {
  // Call counts survive; only the faults are disarmed.
  for (Fault& f : State().faults) f = Fault{};
}

uint64_t CallCount(Call kind) {
  return State().counts[static_cast<int>(kind)];
}

}  // namespace vq::os
