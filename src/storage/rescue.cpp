// Rescue files for the text of modified buffers, written from signal handlers. Everything the
// handler uses was prepared beforehand (the directory name) or is plain data (the buffer ring,
// the block descriptors, resident frames); blocks that are not in memory are read from their
// backing file with pread. No allocation, no error raising, no store calls that could evict.
#include "storage/rescue.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os_files.h"
#include "storage/buffer.h"
#include "store/store_internal.h"

namespace vq {
namespace {

char g_directory[PATH_MAX] = {};

void Say(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w <= 0 && errno != EINTR) return;
    if (w > 0) {
      text += w;
      n -= static_cast<size_t>(w);
    }
  }
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Makes the directory and its missing parents (mode 0700).
void MakeDirectories(const char* path) {
  char prefix[PATH_MAX];
  const size_t n = std::strlen(path);
  for (size_t i = 1; i <= n; ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    std::memcpy(prefix, path, i);
    prefix[i] = '\0';
    ::mkdir(prefix, 0700);
  }
}

// The descriptor of a block, or null for an id the store does not have.
const BlockDesc* Descriptor(BlockId id) {
  const store::StoreState& s = store::S();
  if (id == kNoBlock || id >= s.descCount) return nullptr;
  const size_t page = id >> store::kPageShift;
  if (page >= s.pages.size() || s.pages[page] == nullptr) return nullptr;
  return &s.pages[page][id & (store::kPageSize - 1)];
}

// Writes a chain's text: resident blocks from their frames, the others from their backing file.
bool WriteChain(int fd, BlockId first) {
  const store::StoreState& s = store::S();
  uint8_t chunk[BLOCK_SIZE];
  // A chain visits each descriptor once at most: more steps mean a damaged chain.
  BlockId steps = 0;
  for (BlockId id = first; id != kNoBlock; ++steps) {
    if (steps > s.descCount) return false;
    const BlockDesc* d = Descriptor(id);
    if (d == nullptr) return false;
    const size_t length = d->length > 0 ? static_cast<size_t>(d->length) : 0;
    if (length > BLOCK_SIZE) return false;
    if (d->frame != kNoFrame && d->frame < s.frameCapacity && s.frames[d->frame].data) {
      if (!WriteAll(fd, s.frames[d->frame].data, length)) return false;
    } else if (length > 0 && d->fileSlot < store::kMaxFileSlots && d->fileSlot < s.slots.size() &&
               s.slots[d->fileSlot].used) {
      const store::FileSlot& rec = s.slots[d->fileSlot];
      const int in = rec.handle >= 0 ? rec.handle : ::open(rec.name.c_str(), O_RDONLY | O_NONBLOCK);
      const ssize_t got = in < 0 ? -1 : ::pread(in, chunk, length, d->fileOffset);
      if (in >= 0 && in != rec.handle) ::close(in);
      if (got != static_cast<ssize_t>(length)) return false;
      if (!WriteAll(fd, chunk, length)) return false;
    }
    id = d->next;
  }
  return true;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

std::string StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/velquill";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/velquill";
  return {};
}

std::string RescueDirectory() {
  const std::string state = StateDirectory();
  return state.empty() ? state : state + "/rescue";
}

void RescuePrepare() {
  const std::string dir = RescueDirectory();
  if (dir.size() + 64 >= sizeof g_directory) return;
  std::memcpy(g_directory, dir.c_str(), dir.size() + 1);
}

int RescueModifiedBuffers() {
  if (g_directory[0] == '\0') return 0;
  HBUFFER start = BufQList();
  if (start == nullptr) return 0;
  bool madeDirectory = false;
  int written = 0;
  int steps = 0;
  HBUFFER b = start;
  do {
    const BufferState& state = StateOf(b);
    const bool user =
        b->kind != kBufferModel && b->kind != kBufferScrap && !(state.sysFlags & BUFFER_SYSTEM);
    if (user && (state.sysFlags & BUFFER_MODIFIED)) {
      if (!madeDirectory) {
        MakeDirectories(g_directory);
        madeDirectory = true;
      }
      const char* source = b->fileName && *b->fileName ? b->fileName : nullptr;
      const char* base = source ? BaseName(source) : (b->name && *b->name ? b->name : "untitled");
      char path[sizeof g_directory + 256];  // room for the longest name the formats make
      int fd = -1;
      for (int n = 0; n < 100 && fd < 0; ++n) {
        // A name that does not fit is not cut short: no rescue file is made under it.
        const int length = n == 0
                               ? std::snprintf(path, sizeof path, "%s/%.120s.%d.rescue",
                                               g_directory, base, static_cast<int>(::getpid()))
                               : std::snprintf(path, sizeof path, "%s/%.120s.%d-%d.rescue",
                                               g_directory, base, static_cast<int>(::getpid()), n);
        if (length < 0 || length >= static_cast<int>(sizeof path)) break;
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
      }
      if (fd >= 0) {
        const bool whole = WriteChain(fd, state.firstBlock);
        ::fsync(fd);
        ::close(fd);
        Say("velquill: the modified text of ");
        Say(source ? source : base);
        Say(whole ? " was rescued to " : " was rescued in part to ");
        Say(path);
        Say("\n");
        ++written;
      }
    }
    b = b->next;
  } while (b != nullptr && b != start && ++steps < 100000);
  return written;
}

std::vector<std::string> RescueFilesPresent() {
  std::vector<std::string> found;
  const std::string dir = RescueDirectory();
  if (dir.empty()) return found;
  for (const std::string& name : os::ListDirectory(dir.c_str())) {
    if (name.size() > 7 && name.ends_with(".rescue")) found.push_back(name);
  }
  return found;
}

}  // namespace vq
