// The backing-file table: the source files blocks are read from and the swap files they are
// written to, with a cache that keeps at most two of them open (unless file locking keeps every
// one open). A source file's identity (device, inode, size, modification and status-change times)
// is stored when it is registered and compared whenever it is opened or read, so a file changed by
// another program is noticed (error 1036) instead of being read as if it were the old one.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "ground/errors.h"
#include "platform/os_files.h"
#include "platform/path.h"
#include "store/store_internal.h"
#include "velquill/api.h"

namespace vq {
namespace store {

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

namespace {

// The attribute bits of a file: read-only 0x01 (the user may not write it), hidden 0x02 (name
// starts with "."), directory 0x10, archive 0x20 (a regular file); bit 31 when it does not exist.
uint32_t Attributes(const std::string& path, bool exists, const struct stat& st) {
  if (!exists) return 0x80000000u;
  uint32_t attributes = 0;
  if (os::Access(path.c_str(), W_OK) != 0) attributes |= 0x01;
  const size_t slash = path.rfind('/');
  if (path.compare(slash + 1, 1, ".") == 0) attributes |= 0x02;
  if (S_ISDIR(st.st_mode)) attributes |= 0x10;
  if (S_ISREG(st.st_mode)) attributes |= 0x20;
  return attributes;
}

void CloseHandle(FileSlot& rec) {
  StoreState& s = S();
  if (rec.handle >= 0) os::Close(rec.handle);
  rec.handle = -1;
  for (uint8_t& cached : s.cached) {
    if (cached == rec.number) cached = kNoSlot;
  }
}

// Takes a free slot number, growing the table; when 254 slots are in use the lowest source-file
// slot is detached (its blocks pulled into memory) and freed. kNoSlot after 516.
uint8_t TakeSlot() {
  StoreState& s = S();
  // Records never move, so pointers to them stay valid while the table grows.
  s.slots.reserve(kMaxFileSlots);
  if (s.freeSlotHead == kNoSlot && s.slots.size() < static_cast<size_t>(kMaxFileSlots)) {
    FileSlot rec;
    rec.number = static_cast<uint8_t>(s.slots.size());
    s.slots.push_back(rec);
    s.freeSlotHead = rec.number;
  }
  if (s.freeSlotHead == kNoSlot) {
    // Detaching writes blocks to swap, which may itself need a slot: never pick the same victim
    // twice on the way down.
    static std::vector<uint8_t> detaching;
    for (FileSlot& rec : s.slots) {
      if (!rec.used || rec.mode == kSlotSwap) continue;
      const uint8_t victim = rec.number;
      if (std::find(detaching.begin(), detaching.end(), victim) != detaching.end()) continue;
      detaching.push_back(victim);
      struct Pop {
        ~Pop() { detaching.pop_back(); }
      } pop;
      VmDetachFile(victim);
      FileSlotFree(victim);
      break;
    }
    if (s.freeSlotHead == kNoSlot) {
      ErrRaise(ERR_TOO_MANY_FILES);
      return kNoSlot;
    }
  }
  const uint8_t slot = s.freeSlotHead;
  s.freeSlotHead = s.slots[slot].nextFree;
  return slot;
}

}  // namespace

FileSlot* SlotRecord(uint8_t slot) {
  StoreState& s = S();
  if (slot >= s.slots.size() || !s.slots[slot].used) return nullptr;
  return &s.slots[slot];
}

bool ReadIdentity(int fd, FileIdentity& out) {
  struct stat st;
  if (os::FStat(fd, &st) != 0) return false;
  out = IdentityOf(st);
  return true;
}

void CheckSourceIdentity(FileSlot& rec) {
  FileIdentity now;
  if (rec.handle < 0 || !ReadIdentity(rec.handle, now)) return;
  if (!rec.identityKnown) {
    rec.identity = now;
    rec.identityKnown = true;
    return;
  }
  if (now == rec.identity) return;
  rec.identity = now;
  rec.altered = true;
  ErrRaise(ERR_FILE_ALTERED);
}

FileSlot* FileSlotHandle(uint8_t slot) {
  StoreState& s = S();
  FileSlot* rec = SlotRecord(slot);
  if (!rec) return nullptr;
  if (rec->handle >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (s.cached[i] == slot) s.cachedCurrent = i;
    }
    return rec;
  }
  int place = -1;
  if (!s.fileLocking) {
    if (s.cached[0] == kNoSlot)
      place = 0;
    else if (s.cached[1] == kNoSlot)
      place = 1;
    else {
      place = 1 - s.cachedCurrent;
      if (FileSlot* other = SlotRecord(s.cached[place])) CloseHandle(*other);
      s.cached[place] = kNoSlot;
    }
  }
  const int flags = rec->mode == kSlotSwap ? O_RDWR | O_NOFOLLOW : O_RDONLY;
  const int fd = os::Open(rec->name.c_str(), flags);
  if (fd < 0) {
    ErrRaise(rec->mode == kSlotSwap ? ERR_SWAP_REOPEN : ERR_OPEN_FILE);
    return nullptr;
  }
  rec->handle = fd;
  if (place >= 0) {
    s.cached[place] = slot;
    s.cachedCurrent = place;
  }
  if (rec->mode == kSlotSource) CheckSourceIdentity(*rec);
  return rec;
}

void CloseAllHandles() {
  for (FileSlot& rec : S().slots) {
    if (rec.used) CloseHandle(rec);
  }
}

void ResetFileSlots() {
  StoreState& s = S();
  CloseAllHandles();
  ForgetSwapCopies(kNoSlot);
  s.slots.clear();
  s.freeSlotHead = kNoSlot;
  s.slotsInUse = 0;
  s.cached[0] = s.cached[1] = kNoSlot;
  s.cachedCurrent = 0;
  s.fileLocking = false;
}

}  // namespace store

using namespace store;

uint8_t FileSlotOpen(const char* name, int mode) {
  StoreState& s = S();
  const std::optional<std::string> normal = NormalizePath(name ? name : "");
  if (!normal) return kNoSlot;
  const std::string& path = *normal;
  for (const FileSlot& rec : s.slots) {
    if (!rec.used || rec.name != path) continue;
    if (mode == kSlotSwap) {
      ErrRaise(ERR_SWAP_TWICE);
      return kNoSlot;
    }
    return rec.number;
  }
  struct stat st;
  const bool exists = os::Stat(path.c_str(), &st) == 0;
  const uint32_t attributes = Attributes(path, exists, st);
  const uint8_t slot = TakeSlot();
  if (slot == kNoSlot) return kNoSlot;
  ForgetSwapCopies(slot);
  FileSlot& rec = s.slots[slot];
  rec = FileSlot{};
  rec.used = true;
  rec.number = slot;
  rec.mode = static_cast<uint8_t>(mode);
  rec.attributes = attributes;
  rec.identityKnown = exists;
  if (exists) rec.identity = IdentityOf(st);
  rec.name = path;
  ++s.slotsInUse;
  if (mode == kSlotSwap && exists && (attributes & 0x01)) {
    FileSlotFree(slot);
    ErrRaise(ERR_SWAP_READ_ONLY);
    return kNoSlot;
  }
  // Open it now; a file that cannot be opened is not registered.
  bool opened = false;
  ErrActivation outer;
  ErrTry(outer, ERR_SWAP_REOPEN, ErrUnwindQuietly, [&] {
    ErrActivation inner;
    ErrTry(inner, ERR_OPEN_FILE, ErrUnwindQuietly,
           [&] { opened = FileSlotHandle(slot) != nullptr; });
  });
  if (!opened) {
    FileSlotFree(slot);
    return kNoSlot;
  }
  return slot;
}

void FileSlotFree(uint8_t slot) {
  StoreState& s = S();
  FileSlot* rec = SlotRecord(slot);
  if (!rec) return;
  ForgetSwapCopies(slot);
  CloseHandle(*rec);
  *rec = FileSlot{};
  rec->number = slot;
  rec->nextFree = s.freeSlotHead;
  s.freeSlotHead = slot;
  --s.slotsInUse;
}

void FileSlotCloseCached() {
  StoreState& s = S();
  if (s.fileLocking) return;
  for (uint8_t cached : s.cached) {
    if (FileSlot* rec = SlotRecord(cached)) CloseHandle(*rec);
  }
}

uint8_t FileSlotFind(const char* name) {
  const std::optional<std::string> normal = NormalizePath(name ? name : "");
  if (!normal) return kNoSlot;
  for (const FileSlot& rec : S().slots) {
    if (rec.used && rec.name == *normal) return rec.number;
  }
  return kNoSlot;
}

void FileSlotReplace(uint8_t slot, const char* name) {
  FileSlot* rec = SlotRecord(slot);
  const std::optional<std::string> normal = NormalizePath(name ? name : "");
  if (!rec || !normal) return;
  CloseHandle(*rec);
  struct stat st;
  const bool exists = os::Stat(normal->c_str(), &st) == 0;
  rec->name = *normal;
  rec->attributes = Attributes(rec->name, exists, st);
  rec->identityKnown = exists;
  rec->altered = false;
  rec->declinedKnown = false;
  if (exists) rec->identity = IdentityOf(st);
}

void FileSlotClose(uint8_t slot) {
  if (FileSlot* rec = SlotRecord(slot)) CloseHandle(*rec);
}

const char* FileSlotName(uint8_t slot) {
  const FileSlot* rec = SlotRecord(slot);
  return rec ? rec->name.c_str() : nullptr;
}

int FileSlotQMode(uint8_t slot) {
  const FileSlot* rec = SlotRecord(slot);
  return rec ? rec->mode : 0;
}

int FileSlotQOpenHandles() {
  int open = 0;
  for (const FileSlot& rec : S().slots) open += rec.used && rec.handle >= 0;
  return open;
}

}  // namespace vq

VQ_API int SysSetFileLocking(int count) {
  using namespace vq::store;
  StoreState& s = S();
  CloseAllHandles();
  if (count == 0) {
    s.fileLocking = false;
    return 0;
  }
  // The handle limit is only ever raised: lowering it could starve the rest of the editor.
  struct rlimit limit;
  if (count > 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
      static_cast<rlim_t>(count) > limit.rlim_cur) {
    limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(count), limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  s.fileLocking = true;
  return 0;
}
