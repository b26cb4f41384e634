// The file family offered to extension libraries: thin layers over the operating system with the
// return codes extensions rely on. Handles are file descriptors; there are no sharing modes.
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os_files.h"
#include "platform/path.h"
#include "storage/file_names.h"
#include "util/str.h"
#include "velquill/files.h"

namespace vq {

// Attribute bits of an existing file: read-only (the user may not write it), hidden (the name
// starts with '.'), directory, archive (a regular file).
uint32_t FileAttributesOf(const std::string& path, const struct stat& st) {
  // The read-only bit comes from whether this process may write the path, not from its mode bits,
  // so a directory can be read-only too. A path ending in '/' has an empty last name and is never
  // hidden.
  uint32_t attributes = 0;
  if (os::Access(path.c_str(), W_OK) != 0) attributes |= ATTR_RDONLY;
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart < path.size() && path[nameStart] == '.') attributes |= ATTR_HIDDEN;
  if (S_ISDIR(st.st_mode)) attributes |= ATTR_SUBDIR;
  if (S_ISREG(st.st_mode)) attributes |= ATTR_ARCH;
  return attributes;
}

namespace {

// An empty result means failure, whether the name was null or NormalizePath refused it; callers
// test for empty.
std::string Normal(const char* name) {
  if (name == nullptr) return {};
  return NormalizePath(name).value_or(std::string());
}

// LStat does not follow links, so a dangling symbolic link still exists here, while an empty name
// never does.
bool Exists(const char* name) {
  struct stat st;
  return name != nullptr && *name != '\0' && os::LStat(name, &st) == 0;
}

// Only the low two bits count; any value other than OF_WRITE or OF_READWRITE opens read-only.
int AccessFlags(int mode) {
  switch (mode & 3) {
    case OF_WRITE:
      return O_WRONLY;
    case OF_READWRITE:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

// Writes all of `size` bytes; false on an error or a write that makes no progress.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = os::Write(fd, data, size);
    // A write that returns 0 is a failure too, or the loop could spin forever.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The one wildcard enumeration: the directory's names, read when it starts.
struct FindState {
  std::vector<std::string> names;
  size_t next = 0;
  std::string directory;
  std::string pattern;
  int attributes = 0;
};
// A single shared enumeration: each FileFindFirst discards whatever an earlier one had left.
FindState g_find;

// `next` moves on before the filters, so a skipped name is never looked at again. Once the list
// runs out it is cleared, and FileFindNext keeps returning null until the next FileFindFirst.
char* FindNextMatch() {
  while (g_find.next < g_find.names.size()) {
    const char* name = g_find.names[g_find.next++].c_str();
    // Without ATTR_HIDDEN, FNM_PERIOD keeps wildcards from matching a leading dot.
    const int flags = (g_find.attributes & ATTR_HIDDEN) ? 0 : FNM_PERIOD;
    if (::fnmatch(g_find.pattern.c_str(), name, flags) != 0) continue;
    struct stat st;
    const std::string path = g_find.directory + "/" + name;
    // Stat follows links, so a link to a directory counts as a directory. A name removed since the
    // listing is skipped.
    if (os::Stat(path.c_str(), &st) != 0) continue;
    const uint32_t attributes = FileAttributesOf(path, st);
    if ((attributes & ATTR_SUBDIR) && !(g_find.attributes & ATTR_SUBDIR)) continue;
    if ((attributes & ATTR_HIDDEN) && !(g_find.attributes & ATTR_HIDDEN)) continue;
    if (!(attributes & (ATTR_SUBDIR | ATTR_ARCH))) continue;  // devices, sockets, FIFOs
    return StrNew(name);
  }
  g_find.names.clear();
  g_find.next = 0;
  return nullptr;
}

}  // namespace
}  // namespace vq

using namespace vq;

// Unlike FileCreate, the name is not normalised; os::Open gets it as given.
int FileOpen(const char* name, int mode) {
  if (name == nullptr) return -1;
  return os::Open(name, AccessFlags(mode));
}

// Truncates an existing file. Here any mode other than OF_WRITE opens read-write, whereas FileOpen
// falls back to read-only.
int FileCreate(const char* name, int mode) {
  const std::string path = Normal(name);
  if (path.empty()) return -1;
  const int access = (mode & 3) == OF_WRITE ? O_WRONLY : O_RDWR;
  return os::Open(path.c_str(), access | O_CREAT | O_TRUNC, 0666);
}

int FileClose(int handle) {
  if (handle < 0) return -1;
  return os::Close(handle);
}

// The loop runs until `count` bytes or end of file, so a short result means end of file. An error
// discards what was already read and returns -1.
int FileRead(int handle, void* buffer, int count) {
  if (buffer == nullptr || count < 0) return -1;
  size_t done = 0;
  while (done < static_cast<size_t>(count)) {
    const ssize_t n = os::Read(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int FileWrite(int handle, const void* buffer, int count) {
  if (buffer == nullptr || count < 0) return -1;
  size_t done = 0;
  while (done < static_cast<size_t>(count)) {
    const ssize_t n = os::Write(handle, static_cast<const char*>(buffer) + done, count - done);
    // After partial progress an error reports the bytes written, so the caller can tell how far
    // the write got.
    if (n < 0) return done > 0 ? static_cast<int>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int64_t FileSeek(int handle, int64_t offset, int origin) {
  // Origin 1 is the current position, 2 the end, and anything else the start.
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return os::LSeek(handle, offset, whence);
}

int64_t FileTell(int handle) {
  return os::LSeek(handle, 0, SEEK_CUR);
}

// The position is put back afterwards; on a handle that cannot seek, such as a pipe, the result is
// -1.
int64_t FileSize(int handle) {
  const off_t here = os::LSeek(handle, 0, SEEK_CUR);
  if (here < 0) return -1;
  const off_t size = os::LSeek(handle, 0, SEEK_END);
  os::LSeek(handle, here, SEEK_SET);
  return size;
}

int FileGetc(int handle) {
  unsigned char c;
  // End of file and an error both give -1.
  return os::Read(handle, &c, 1) == 1 ? c : -1;
}

// Reads chunks of up to 80 bytes and seeks back over whatever follows the LF, so the handle must
// be seekable. Example: size 100, a read of 80 bytes with the LF at offset 9 gives used 10 and a
// seek of -70. A line longer than size-1 comes back in pieces without an LF.
char* FileGets(char* buffer, int size, int handle) {
  if (buffer == nullptr || size <= 0) return nullptr;
  int stored = 0;
  bool ended = false;
  while (stored < size - 1 && !ended) {
    const int want = std::min(80, size - 1 - stored);
    const ssize_t n = os::Read(handle, buffer + stored, static_cast<size_t>(want));
    if (n <= 0) break;
    const void* lf = std::memchr(buffer + stored, '\n', static_cast<size_t>(n));
    int used = static_cast<int>(n);
    if (lf != nullptr) {
      used = static_cast<int>(static_cast<const char*>(lf) - (buffer + stored)) + 1;
      os::LSeek(handle, used - n, SEEK_CUR);  // leave the offset just behind the LF
      ended = true;
    }
    stored += used;
  }
  if (stored == 0) return nullptr;
  // A CRLF ending becomes LF: "ab\r\n" (stored 4) becomes "ab\n" (stored 3).
  if (ended && stored >= 2 && buffer[stored - 2] == '\r') {
    buffer[stored - 2] = '\n';
    --stored;
  }
  buffer[stored] = '\0';
  return buffer;
}

int FileExists(const char* name) {
  const std::string path = Normal(name);
  struct stat st;
  return !path.empty() && os::Stat(path.c_str(), &st) == 0 ? 1 : 0;
}

uint32_t FileMode(const char* name) {
  if (name == nullptr) return ATTR_INVALID;
  const std::string_view view(name);
  const size_t slash = view.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? view : view.substr(slash + 1);
  // The last name is checked, so "dir/.." is invalid while "dir/" is not.
  if (view.empty() || last == "." || last == "..") return ATTR_INVALID;
  struct stat st;
  // Only ENOENT means the file does not exist; any other Stat failure is reported as invalid.
  if (os::Stat(name, &st) != 0) return errno == ENOENT ? ATTR_DOESNT_EXIST : uint32_t{ATTR_INVALID};
  return FileAttributesOf(name, st) & ATTR_MASK;
}

int FileDelete(const char* name) {
  const uint32_t mode = FileMode(name);
  // A missing, invalid or unwritable name is refused before unlinking; Unlink also fails on
  // directories.
  if (mode & (ATTR_DOESNT_EXIST | ATTR_INVALID | ATTR_RDONLY)) return -1;
  return os::Unlink(name) == 0 ? 0 : -1;
}

int FileCopy(const char* to, const char* from) {
  struct stat st;
  // Codes: 2 when the source cannot be stat'ed, 17 when the target exists, 255 when either cannot
  // be opened, -1 on a read error, and 28 on a write or close failure.
  if (from == nullptr || os::Stat(from, &st) != 0) return 2;
  if (to == nullptr || Exists(to)) return 17;
  const int in = os::Open(from, O_RDONLY);
  if (in < 0) return 255;
  // O_EXCL and O_NOFOLLOW make the open fail if the target appeared after the check or is a
  // symbolic link. The source's permission bits are copied.
  const int out = os::Open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, st.st_mode & 07777);
  if (out < 0) {
    os::Close(in);
    return 255;
  }
  int result = 0;
  char chunk[4096];
  for (;;) {
    const ssize_t n = os::Read(in, chunk, sizeof chunk);
    if (n < 0) {
      result = -1;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, chunk, static_cast<size_t>(n))) {
      result = 28;
      break;
    }
  }
  os::Close(in);
  if (os::Close(out) != 0 && result == 0) result = 28;
  if (result != 0) os::Unlink(to);  // a partial copy is worth nothing
  return result;
}

int FileMove(const char* to, const char* from) {
  if (from == nullptr || !Exists(from)) return 2;
  if (to == nullptr || Exists(to)) return 17;
  // Rename is tried first; when it fails, the file is copied and the source removed. If the source
  // cannot be removed, the copy is deleted so the file stays in one place, and 13 is returned.
  if (os::Rename(from, to) == 0) return 0;
  if (FileCopy(to, from) == 0) {
    if (os::Unlink(from) == 0) return 0;
    os::Unlink(to);
  }
  return 13;
}

int FileCreateDirs(const char* path) {
  if (path == nullptr) return -1;
  const std::string p = path;
  // Each prefix ending at a '/' or at the end is made in turn: "a/b/c" makes "a", "a/b", then
  // "a/b/c". Empty, "." and ".." components (such as the root or a doubled slash) are skipped.
  for (size_t j = 1; j <= p.size(); ++j) {
    if (j < p.size() && p[j] != '/') continue;
    const std::string prefix = p.substr(0, j);
    const size_t slash = prefix.rfind('/');
    const std::string last = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") continue;
    if (os::Mkdir(prefix.c_str(), 0777) == 0) continue;
    struct stat st;
    // An existing directory is fine; an existing file of that name fails.
    if (errno == EEXIST && os::Stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return -1;
  }
  return 0;
}

uint32_t FileTime(const char* name) {
  if (name == nullptr || FileQIsWild(name)) return 0;
  struct stat st;
  if (os::Stat(name, &st) != 0) return 0;
  struct tm t;
  if (::localtime_r(&st.st_mtime, &t) == nullptr) return 0;
  // Years before 1980 are clamped to 0.
  const int year = t.tm_year + 1900 < 1980 ? 0 : t.tm_year + 1900 - 1980;
  // The result packs the year since 1980 into bits 25-31, the month into 21-24 and the day into
  // 16-20. The low half holds the hour in bits 11-15, the minute in 5-10 and the seconds halved in
  // 0-4. Example: 05:06:08 gives 5<<11 | 6<<5 | 4 = 10436.
  const uint32_t date = static_cast<uint32_t>((year & 0x7F) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  const uint32_t time = static_cast<uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  return date << 16 | time;
}

int FileQIsDir(const char* name) {
  struct stat st;
  return name != nullptr && os::Stat(name, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int FileQIsWild(const char* name) {
  // Only '*' and '?' count, though fnmatch also honours '['.
  return name != nullptr && std::strpbrk(name, "*?") != nullptr ? 1 : 0;
}

// Returns a new string with the normalised path, and only if it exists.
char* FileFind(const char* name) {
  const std::string path = Normal(name);
  struct stat st;
  if (path.empty() || os::Stat(path.c_str(), &st) != 0) return nullptr;
  return StrNNew(path.data(), static_cast<int>(path.size()));
}

char* FileFindFirst(const char* pattern, int attributes) {
  g_find.names.clear();
  g_find.next = 0;
  if (pattern == nullptr || *pattern == '\0') return nullptr;
  const std::string_view p(pattern);
  const size_t slash = p.rfind('/');
  g_find.directory = slash == std::string_view::npos ? "."
                     : slash == 0                    ? "/"
                                                     : std::string(p.substr(0, slash));
  g_find.pattern = std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
  g_find.attributes = attributes;
  g_find.names = os::ListDirectory(g_find.directory.c_str());
  return FindNextMatch();
}

char* FileFindNext() {
  return FindNextMatch();
}
