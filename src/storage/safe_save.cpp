// The safe-save engine (see safe_save.h for the strategy and its guarantees).
#include "storage/safe_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ground/errors.h"
#include "platform/os_files.h"
#include "platform/path.h"
#include "storage/file_names.h"
#include "storage/save_journal.h"
#include "store/store_internal.h"
#include "velquill/files.h"

namespace vq {
namespace {

constexpr size_t kWriteChunk = 1 << 20;  // text is gathered and written a mebibyte at a time
constexpr int kMaxTempNames = 0xA00;     // .000 ... .9ff

SafeSave* g_active = nullptr;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links of the last component until a name that is not a link (or does not
// exist): saving through a link writes the file it points at, so the link stays a link.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (os::LStat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    const ssize_t n = os::ReadLink(current.c_str(), target.data(), target.size());
    if (n <= 0) return current;
    std::string next(target.data(), static_cast<size_t>(n));
    if (next[0] != '/') next = DirectoryOf(current) + "/" + next;
    current = NormalizePath(next).value_or(next);
  }
  return current;
}

// Appends the text of a block that is not resident from its swap slot; false when it cannot be
// read whole (nothing is appended then).
bool ReadSwapBlock(const BlockDesc& d, std::vector<uint8_t>& out) {
  const store::FileSlot* rec = store::FileSlotHandle(d.fileSlot);
  if (rec == nullptr || rec->handle < 0) return false;
  const size_t length = static_cast<size_t>(std::clamp<int>(d.length, 0, BLOCK_SIZE));
  const size_t at = out.size();
  out.resize(at + length);
  for (size_t got = 0; got < length;) {
    const ssize_t n = os::PRead(rec->handle, out.data() + at + got, length - got,
                                static_cast<off_t>(d.fileOffset) + static_cast<off_t>(got));
    if (n <= 0) {
      out.resize(at);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size, int& error) {
  while (size > 0) {
    const ssize_t n = os::Write(fd, data, size);
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) {
      error = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies a whole open file into another from their current offsets; false with `error` set.
bool CopyFd(int in, int out, int& error) {
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t n = os::Read(in, chunk.data(), chunk.size());
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(out, chunk.data(), static_cast<size_t>(n), error)) return false;
  }
}

void FsyncDirectory(const std::string& dir, std::string& warning) {
  const int fd = os::Open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || os::FSync(fd) != 0) {
    if (warning.empty())
      warning = "The directory \"" + dir + "\" could not be synced: " + std::strerror(errno);
  }
  if (fd >= 0) os::Close(fd);
}

// Creates a new file under the first free temporary name of `base`; -1 with errno when none.
int CreateExclusive(const std::string& base, const std::string& avoid, std::string& name) {
  for (int i = 0; i < kMaxTempNames; ++i) {
    const std::string candidate = TempNameFor(base, i);
    if (candidate == avoid) continue;
    const int fd = os::Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string TempNameFor(const std::string& base, int index) {
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%03x", index & 0xFFF);
  return base.substr(0, TempNameStem(base)) + suffix;
}

SafeSave* ActiveSaveFor(const std::string& path) {
  if (g_active == nullptr) return nullptr;
  return path == g_active->target() || path == g_active->finalPath() ? g_active : nullptr;
}

SafeSave::SafeSave(SaveOptions options) : options_(std::move(options)) {
  final_ = options_.target;
  slot_ = options_.ownSlot;
  g_active = this;
}

SafeSave::~SafeSave() {
  if (tempFd_ >= 0) os::Close(tempFd_);
  if (!committed_ && !temp_.empty()) os::Unlink(temp_.c_str());
  if (!restoreCopy_.empty()) os::Unlink(restoreCopy_.c_str());
  SaveJournalEnd(note_);
  if (g_active == this) g_active = nullptr;
}

bool SafeSave::Fail(const std::string& what, int error) {
  error_ = what;
  if (error != 0) {
    error_ += ": ";
    error_ += std::strerror(error);
  }
  error_ += '.';
  return false;
}

bool SafeSave::CheckReadable() {
  for (BlockId b = options_.first; b != kNoBlock; b = VmDesc(b).next) {
    if (VmBlockUnreadable(b))
      return Fail(
          "Part of the text could not be read from its file, and blanks stand in its "
          "place; \"" +
          options_.target + "\" was not written");
  }
  return true;
}

bool SafeSave::Write() {
  if (!CheckReadable()) return false;
  final_ = ResolveLinks(options_.target);
  targetExists_ = os::Stat(final_.c_str(), &old_) == 0;
  if (targetExists_) {
    if (S_ISDIR(old_.st_mode)) return Fail("\"" + final_ + "\" is a directory");
    if (S_ISSOCK(old_.st_mode)) return Fail("\"" + final_ + "\" is a socket");
    if (!S_ISREG(old_.st_mode)) {
      strategy_ = Strategy::kDirect;  // FIFOs and devices take the text as it comes
      return true;
    }
    if (options_.expected && !(store::IdentityOf(old_) == *options_.expected)) {
      changedOnDisk_ = true;
      return Fail("Another program changed it after it was read");
    }
    const bool foreignOwner = ::geteuid() != 0 && old_.st_uid != ::geteuid();
    if (old_.st_nlink > 1 || foreignOwner ||
        os::Access(DirectoryOf(final_).c_str(), W_OK | X_OK) != 0)
      strategy_ = Strategy::kInPlace;
  }
  for (BlockId b = options_.first; b != kNoBlock; b = VmDesc(b).next) total_ += VmDesc(b).length;
  if (strategy_ == Strategy::kReplace && !CreateTemp()) {
    const int error = errno;
    // A directory we may not write in: the target itself can still be overwritten in place.
    if (!targetExists_ || (error != EACCES && error != EPERM))
      return Fail("Can't create a temporary file for \"" + final_ + "\"", error);
    strategy_ = Strategy::kInPlace;
    error_.clear();
  }
  if (strategy_ == Strategy::kInPlace) return PrepareInPlace();

  if (os::FAllocate(tempFd_, FALLOC_FL_KEEP_SIZE, 0, std::max<int64_t>(total_, 1)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
    return Fail("Not enough space to write \"" + temp_ + "\"", errno);
  if (!WriteChain(tempFd_)) return false;
  if (!CopyMetadata()) return false;
  if (os::FSync(tempFd_) != 0) return Fail("Can't sync \"" + temp_ + "\" to disk", errno);
  const int fd = tempFd_;
  tempFd_ = -1;
  if (os::Close(fd) != 0) return Fail("Can't close \"" + temp_ + "\"", errno);
  written_ = true;
  return true;
}

bool SafeSave::CreateTemp() {
  std::string base = final_;
  if (!options_.tempDir.empty()) {
    // The temporary file must end up on the target's file system, or the final rename fails.
    FileCreateDirs(options_.tempDir.c_str());
    struct stat dir, target;
    if (os::Stat(options_.tempDir.c_str(), &dir) == 0 &&
        os::Stat(DirectoryOf(final_).c_str(), &target) == 0 && dir.st_dev == target.st_dev)
      base = options_.tempDir + "/tempfile";
  }
  tempFd_ = CreateExclusive(base, final_, temp_);
  if (tempFd_ >= 0) note_ = SaveJournalBegin(SaveNoteKind::kTemporary, final_, temp_);
  return tempFd_ >= 0;
}

bool SafeSave::WriteChain(int fd) {
  std::vector<uint8_t> buffer;
  buffer.reserve(kWriteChunk);
  int lastByte = -1;
  bool copyInKernel = true;
  int error = 0;
  std::string failure;

  // A run of blocks not in memory that lie back to back in one source file: copied file to file.
  struct Run {
    uint8_t slot = 255;
    int64_t start = 0;
    int64_t length = 0;
  } run;

  const auto flushBuffer = [&]() -> bool {
    if (buffer.empty()) return true;
    if (!WriteAll(fd, buffer.data(), buffer.size(), error)) {
      failure = "Can't write \"" + (temp_.empty() ? final_ : temp_) + "\"";
      return false;
    }
    bytes_ += static_cast<int64_t>(buffer.size());
    buffer.clear();
    return true;
  };

  const auto flushRun = [&]() -> bool {
    if (run.length == 0) return true;
    store::FileSlot* rec = store::FileSlotHandle(run.slot);
    if (rec == nullptr || rec->handle < 0) {
      failure = "Can't read \"" +
                std::string(FileSlotName(run.slot) ? FileSlotName(run.slot) : "") + "\"";
      return false;
    }
    store::CheckSourceIdentity(*rec);  // raises 1036 when another program changed the file
    if (rec->altered) {
      // Text still to be read from a file that has changed since: never a mix of two versions.
      failure = "Part of the text was still to be read from \"" + rec->name +
                "\", which another program has changed since it was opened";
      return false;
    }
    off_t offset = run.start;
    int64_t left = run.length;
    while (left > 0) {
      ssize_t n = -1;
      if (copyInKernel) {
        n = os::CopyFileRange(rec->handle, &offset, fd, static_cast<size_t>(left));
        if (n < 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
          copyInKernel = false;
          continue;
        }
        if (n < 0) {
          error = errno;
          failure = "Can't write \"" + (temp_.empty() ? final_ : temp_) + "\"";
          return false;
        }
      } else {
        uint8_t chunk[1 << 16];
        n = os::PRead(rec->handle, chunk,
                      static_cast<size_t>(std::min<int64_t>(left, sizeof chunk)), offset);
        if (n > 0 && !WriteAll(fd, chunk, static_cast<size_t>(n), error)) {
          failure = "Can't write \"" + (temp_.empty() ? final_ : temp_) + "\"";
          return false;
        }
        if (n > 0) offset += n;
      }
      if (n <= 0) {
        error = n < 0 ? errno : 0;
        failure = "Can't read \"" + rec->name + "\" (it has changed or shrunk)";
        return false;
      }
      left -= n;
      bytes_ += n;
    }
    if (options_.appendCtrlZ) {
      uint8_t last = 0;
      if (os::PRead(rec->handle, &last, 1, run.start + run.length - 1) == 1) lastByte = last;
    }
    run = Run{};
    return true;
  };

  bool ok = true;
  ErrActivation self;
  const int code = ErrTry(self, ERR_CLASS_FILE | ERR_CLASS_COMMAND, ErrUnwindQuietly, [&] {
    for (BlockId b = options_.first; b != kNoBlock && ok;) {
      BlockDesc& d = VmDesc(b);
      const bool fromFile = !options_.stopsAtCtrlZ && d.frame == kNoFrame &&
                            d.fileSlot < kSlotNone && FileSlotQMode(d.fileSlot) == kSlotSource;
      if (fromFile && d.length > 0) {
        if (run.length > 0 && run.slot == d.fileSlot && run.start + run.length == d.fileOffset) {
          run.length += d.length;
        } else {
          ok = flushRun() && flushBuffer();
          run = Run{d.fileSlot, d.fileOffset, d.length};
        }
        b = d.next;
        continue;
      }
      if (!flushRun()) {
        ok = false;
        break;
      }
      // A block that waits in swap is read from its slot straight into the text to write: a save
      // needs no frame, so it still works when every frame holds text that swap cannot take.
      if (d.frame == kNoFrame && d.fileSlot < kSlotNone && d.length > 0 &&
          FileSlotQMode(d.fileSlot) == kSlotSwap) {
        if (buffer.size() + static_cast<size_t>(d.length) > kWriteChunk && !flushBuffer()) {
          ok = false;
          break;
        }
        if (!ReadSwapBlock(d, buffer)) {
          failure = "Part of the text could not be read back from the swap file";
          ok = false;
          break;
        }
        lastByte = buffer.back();
        b = d.next;
        continue;
      }
      const uint8_t* data = VmBlockData(b);
      const BlockDesc& now = VmDesc(b);  // a first read may have shortened the chain
      const size_t length = static_cast<size_t>(std::max<int16_t>(now.length, 0));
      if (VmBlockUnreadable(b)) {
        failure = "Part of the text could not be read from its file; \"" + options_.target +
                  "\" was not written";
        ok = false;
        break;
      }
      if (buffer.size() + length > kWriteChunk && !flushBuffer()) {
        ok = false;
        break;
      }
      if (length > 0) {
        buffer.insert(buffer.end(), data, data + length);
        lastByte = data[length - 1];
      }
      b = now.next;
    }
    if (ok) ok = flushRun() && flushBuffer();
    if (ok && options_.appendCtrlZ && lastByte != 0x1A) {
      buffer.push_back(0x1A);
      ok = flushBuffer();
    }
  });
  if (code != 0) {
    const char* message = ErrMessage(static_cast<uint16_t>(code));
    return Fail(std::string(message[0] ? message : "The text could not be read") + " \"" +
                options_.target + "\" was not written");
  }
  if (!ok) return Fail(failure, error);
  return true;
}

bool SafeSave::CopyMetadata() {
  mode_t mode = 0;
  if (targetExists_) {
    mode = old_.st_mode & 07777;
    if (os::FChown(tempFd_, old_.st_uid, old_.st_gid) != 0) {
      // The group cannot be given: keep the group out rather than hand it to another group.
      if (os::FChown(tempFd_, static_cast<uid_t>(-1), old_.st_gid) != 0) mode &= ~07070u;
    }
  } else {
    mode = 0666 & ~CurrentUmask();
  }
  // After fchown, which clears set-id bits.
  if (os::FChmod(tempFd_, mode) != 0)
    return Fail("Can't set the permissions of \"" + temp_ + "\"", errno);
  if (!targetExists_) return true;

  const int oldFd = os::Open(final_.c_str(), O_RDONLY | O_NOFOLLOW);
  if (oldFd < 0) return true;
  std::vector<char> names(4096);
  ssize_t n = os::FListXattr(oldFd, names.data(), names.size());
  if (n < 0 && errno == ERANGE) {
    n = os::FListXattr(oldFd, nullptr, 0);
    if (n > 0) {
      names.resize(static_cast<size_t>(n));
      n = os::FListXattr(oldFd, names.data(), names.size());
    }
  }
  bool lost = n < 0 && errno != ENOTSUP;
  for (ssize_t i = 0; i < n;) {
    const char* name = names.data() + i;
    i += static_cast<ssize_t>(std::strlen(name)) + 1;
    const ssize_t size = os::FGetXattr(oldFd, name, nullptr, 0);
    std::vector<char> value(static_cast<size_t>(std::max<ssize_t>(size, 0)) + 1);
    const ssize_t got = size < 0 ? -1 : os::FGetXattr(oldFd, name, value.data(), value.size());
    if (got < 0 || os::FSetXattr(tempFd_, name, value.data(), static_cast<size_t>(got)) != 0)
      lost = true;
  }
  os::Close(oldFd);
  if (lost) warning_ = "Some extended attributes of \"" + final_ + "\" could not be kept.";
  return true;
}

bool SafeSave::PrepareInPlace() {
  // Every block still read from this file (under any of its names) comes into memory or swap
  // first: the file's old bytes are about to be overwritten.
  bool ok = true;
  ErrActivation self;
  const int code = ErrTry(self, ERR_CLASS_FILE | ERR_CLASS_COMMAND, ErrUnwindQuietly, [&] {
    for (store::FileSlot& rec : store::S().slots) {
      if (!rec.used || rec.mode != kSlotSource) continue;
      const bool sameFile = rec.name == final_ || rec.name == options_.target ||
                            (rec.identityKnown && rec.identity.device == old_.st_dev &&
                             rec.identity.inode == old_.st_ino);
      if (sameFile) VmDetachFile(rec.number);
    }
  });
  if (code != 0)
    return Fail(std::string(ErrMessage(static_cast<uint16_t>(code))) + " \"" + final_ +
                "\" was not written");
  if (!ok || !CheckReadable()) return false;

  // A restorable copy of the old contents: next to the file, else in a temporary directory.
  const int in = os::Open(final_.c_str(), O_RDONLY);
  if (in < 0) return Fail("Can't read \"" + final_ + "\"", errno);
  int copy = CreateExclusive(final_, final_, restoreCopy_);
  if (copy < 0) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/velquill-restore-" +
                             std::to_string(::getpid());
    copy = CreateExclusive(base, final_, restoreCopy_);
  }
  if (copy < 0) {
    const int error = errno;
    os::Close(in);
    return Fail("Can't make a copy of \"" + final_ + "\" to restore it from", error);
  }
  note_ = SaveJournalBegin(SaveNoteKind::kRestore, final_, restoreCopy_);
  int error = 0;
  const bool copied = CopyFd(in, copy, error) && (os::FSync(copy) == 0 || (error = errno, false));
  os::Close(in);
  os::Close(copy);
  if (!copied) return Fail("Can't make a copy of \"" + final_ + "\" to restore it from", error);

  tempFd_ = os::Open(final_.c_str(), O_WRONLY);
  if (tempFd_ < 0) return Fail("Can't open \"" + final_ + "\" for writing", errno);
  if (os::FAllocate(tempFd_, FALLOC_FL_KEEP_SIZE, 0, std::max<int64_t>(total_, 1)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    const int e = errno;
    os::FTruncate(tempFd_, old_.st_size);  // give back what the failed reservation took
    return Fail("Not enough space to write \"" + final_ + "\"", e);
  }
  written_ = true;
  return true;
}

bool SafeSave::RestoreInPlace() {
  const int in = os::Open(restoreCopy_.c_str(), O_RDONLY);
  if (in < 0) return false;
  int error = 0;
  const bool ok = os::LSeek(tempFd_, 0, SEEK_SET) == 0 && CopyFd(in, tempFd_, error) &&
                  os::FTruncate(tempFd_, old_.st_size) == 0 && os::FSync(tempFd_) == 0;
  os::Close(in);
  return ok;
}

bool SafeSave::WriteInPlace() {
  if (WriteChain(tempFd_)) {
    if (os::FTruncate(tempFd_, bytes_) != 0)
      Fail("Can't set the length of \"" + final_ + "\"", errno);
    else if (os::FSync(tempFd_) != 0)
      Fail("Can't sync \"" + final_ + "\" to disk", errno);
    else
      return true;
  }
  if (RestoreInPlace()) {
    error_ += " The file was restored.";
  } else {
    error_ += " The old contents are kept in \"" + restoreCopy_ + "\".";
    restoreCopy_.clear();  // never delete the only good copy
    note_.clear();         // and let the next start remind of it
  }
  return false;
}

bool MakeBackup(const std::string& target, const std::string& backup, bool allowLink,
                std::string& error) {
  const auto fail = [&](const std::string& what, int e) {
    error = what + ": " + std::strerror(e) + ".";
    return false;
  };
  std::string staged;
  bool linked = false;
  if (allowLink) {
    for (int i = 0; i < kMaxTempNames && !linked; ++i) {
      staged = TempNameFor(backup, i);
      if (staged == backup || staged == target) continue;
      if (os::Link(target.c_str(), staged.c_str()) == 0) {
        linked = true;
      } else if (errno != EEXIST) {
        break;  // links impossible here (another file system, no link support): copy instead
      }
    }
  }
  if (!linked) {
    struct stat st {};
    const int in = os::Open(target.c_str(), O_RDONLY);
    if (in < 0 || os::FStat(in, &st) != 0) {
      const int e = errno;
      if (in >= 0) os::Close(in);
      return fail("Can't read \"" + target + "\"", e);
    }
    const int out = CreateExclusive(backup, target, staged);
    if (out < 0) {
      const int e = errno;
      os::Close(in);
      return fail("Can't create the backup file \"" + backup + "\"", e);
    }
    int e = 0;
    const bool ok = CopyFd(in, out, e) &&
                    (os::FChmod(out, st.st_mode & 0777) == 0 || (e = errno, false)) &&
                    (os::FSync(out) == 0 || (e = errno, false));
    os::Close(in);
    os::Close(out);
    if (!ok) {
      os::Unlink(staged.c_str());
      return fail("Can't copy \"" + target + "\" to the backup file \"" + backup + "\"", e);
    }
  }
  if (os::Rename(staged.c_str(), backup.c_str()) != 0) {
    const int e = errno;
    os::Unlink(staged.c_str());
    return fail("Can't move \"" + target + "\" to the backup file \"" + backup + "\"", e);
  }
  std::string warning;
  FsyncDirectory(DirectoryOf(backup), warning);
  return true;
}

bool SafeSave::Backup(const std::string& backup) {
  if (!targetExists_ || strategy_ == Strategy::kDirect) return true;
  if (backup == final_ || backup == options_.target)
    return Fail("The backup cannot be the file being saved");
  // A link would share the very inode an in-place save overwrites: then only a copy will do.
  std::string error;
  if (!MakeBackup(final_, backup, strategy_ == Strategy::kReplace, error)) {
    error_ = error;
    return false;
  }
  return true;
}

bool SafeSave::Commit() {
  if (!written_ && strategy_ != Strategy::kDirect) return Fail("Nothing was written");
  if (strategy_ == Strategy::kDirect) {
    const int fd = os::Open(final_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
      return Fail(errno == ENXIO ? "No program reads from \"" + final_ + "\""
                                 : "Can't open \"" + final_ + "\" for writing",
                  errno == ENXIO ? 0 : errno);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    tempFd_ = fd;
    const bool ok = WriteChain(fd);
    os::FSync(fd);  // devices and pipes may not support it; nothing to complain about
    tempFd_ = -1;
    os::Close(fd);
    committed_ = ok;
    slot_ = options_.ownSlot;
    return ok;
  }
  if (strategy_ == Strategy::kInPlace) {
    if (!WriteInPlace()) return false;
    const int fd = tempFd_;
    tempFd_ = -1;
    if (os::Close(fd) != 0) {
      // The data was fsync'ed already; a late close error changes nothing on disk.
      warning_ = "Closing \"" + final_ + "\" reported: " + std::strerror(errno);
    }
    committed_ = true;
    if (options_.repoint) Repoint();
    return true;
  }

  // Blocks of other buffers that still read from the old file come into memory first: once the
  // new file has its name, the old one can no longer be reopened.
  {
    ErrActivation self;
    const int code = ErrTry(self, ERR_CLASS_FILE | ERR_CLASS_COMMAND, ErrUnwindQuietly, [&] {
      for (store::FileSlot& rec : store::S().slots) {
        if (!rec.used || rec.mode != kSlotSource) continue;
        const bool sameFile =
            rec.name == final_ || rec.name == options_.target ||
            (targetExists_ && rec.identityKnown && rec.identity.device == old_.st_dev &&
             rec.identity.inode == old_.st_ino);
        if (sameFile) VmDetachFileExcept(rec.number, options_.repoint ? options_.first : kNoBlock);
      }
    });
    if (code != 0)
      return Fail(std::string(ErrMessage(static_cast<uint16_t>(code))) + " \"" + final_ +
                  "\" was not replaced");
  }
  if (os::Rename(temp_.c_str(), final_.c_str()) != 0)
    return Fail("Can't rename \"" + temp_ + "\" to \"" + final_ + "\"", errno);
  committed_ = true;
  temp_.clear();
  FsyncDirectory(DirectoryOf(final_), warning_);
  if (options_.repoint) Repoint();
  return true;
}

void SafeSave::Repoint() {
  if (bytes_ > INT32_MAX) return;
  // Every other reader of the old file has been detached: its slot may take the new file.
  uint8_t slot = FileSlotFind(options_.target.c_str());
  if (slot != 255 && FileSlotQMode(slot) == kSlotSource) {
    FileSlotReplace(slot, options_.target.c_str());
  } else {
    ErrActivation self;
    ErrTry(self, ERR_CLASS_FILE | ERR_CLASS_COMMAND, ErrUnwindQuietly,
           [&] { slot = FileSlotOpen(options_.target.c_str(), kSlotSource); });
  }
  if (const uint8_t alias = FileSlotFind(final_.c_str());
      alias != 255 && alias != slot && FileSlotQMode(alias) == kSlotSource)
    FileSlotReplace(alias, final_.c_str());
  if (slot == 255) return;  // the blocks stay where they are: still correct, just not re-pointed
  slot_ = slot;
  int64_t offset = 0;
  for (BlockId b = options_.first; b != kNoBlock; b = VmDesc(b).next) {
    VmRepointBlock(b, slot, static_cast<int32_t>(offset));
    offset += VmDesc(b).length;
  }
  const uint8_t own = options_.ownSlot;
  if (own != 255 && own != slot && FileSlotQMode(own) == kSlotSource && !VmSlotReferenced(own))
    FileSlotFree(own);
}

}  // namespace vq
