// The file-system seam of the block store: every open, read, write, stat, unlink and directory
// call that the store makes goes through these thin wrappers, so that a test can make the N-th
// call of a kind fail with an errno of its choice (fault injection) without touching the disk.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq::os {

enum class Call {
  kOpen,
  kRead,
  kWrite,
  kStat,
  kClose,
  kUnlink,
  kMkdir,
  kRmdir,
  kFsync,
  kRename,
  kLink,
  kChown,
  kChmod,
  kXattr,
  kFallocate,
  kTruncate,
  kSeek,
  kListDirectory,
  kCount
};

// Each wrapper behaves like the system call of the same name (retrying EINTR) and returns -1
// with errno set on failure.
int Open(const char* path, int flags, mode_t mode = 0);
ssize_t PRead(int fd, void* buffer, size_t size, off_t offset);
ssize_t PWrite(int fd, const void* buffer, size_t size, off_t offset);
int FStat(int fd, struct stat* st);
int Stat(const char* path, struct stat* st);
int LStat(const char* path, struct stat* st);
int Access(const char* path, int mode);  // counted as a stat call
// The target of a symbolic link (not terminated), as readlink(2); counted as a stat call.
ssize_t ReadLink(const char* path, char* buffer, size_t size);
off_t LSeek(int fd, off_t offset, int whence);
int Chmod(const char* path, mode_t mode);
int Close(int fd);
int Unlink(const char* path);
int Mkdir(const char* path, mode_t mode);
int Rmdir(const char* path);
// Sequential read and write at the descriptor's offset (the file family and the save path). A
// write may be short, as write(2) may.
ssize_t Read(int fd, void* buffer, size_t size);
ssize_t Write(int fd, const void* buffer, size_t size);
// Gathered write of several buffers; counted and failed as a write.
ssize_t WriteV(int fd, const struct iovec* iov, int count);
// Copies bytes between files inside the kernel (counted and failed as a write).
ssize_t CopyFileRange(int in, off_t* inOffset, int out, size_t size);
int FSync(int fd);
int Rename(const char* from, const char* to);
int Link(const char* existing, const char* name);
int FChown(int fd, uid_t uid, gid_t gid);
int FChmod(int fd, mode_t mode);
// Extended attributes through a descriptor (all three counted as kXattr).
ssize_t FListXattr(int fd, char* list, size_t size);
ssize_t FGetXattr(int fd, const char* name, void* value, size_t size);
int FSetXattr(int fd, const char* name, const void* value, size_t size);
int FAllocate(int fd, int mode, off_t offset, off_t length);
int FTruncate(int fd, off_t length);
// The names in a directory (without "." and ".."), in the order the system gives them; empty
// when it cannot be read (errno set).
std::vector<std::string> ListDirectory(const char* path);

// Fault injection: after `skip` more successful calls of `kind`, the next `times` calls fail with
// `error` (times < 0: every later call). A failing read or write of more than one byte may instead
// be made short by passing error 0: it transfers half the bytes asked for.
void InjectFault(Call kind, int skip, int times, int error);
// Removes every injected fault.
void ClearFaults();
// Number of calls of a kind made so far (failed ones included).
uint64_t CallCount(Call kind);

}  // namespace vq::os
