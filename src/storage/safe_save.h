// The safe-save engine: writes a chain of blocks (a buffer's text) to a file so that at every
// moment the file on disk is either the old one or the complete new one.
//
// The usual way: the text goes to a temporary file next to the final target (O_EXCL|O_NOFOLLOW,
// mode 0600), which gets the old file's owner, group, mode and extended attributes through its
// descriptor, is fsync'ed, and is renamed over the target; then the directory is fsync'ed. A
// symbolic link is saved through to the file it points at. A backup is a hard link of the old
// file renamed to the backup name (a fsync'ed copy where links are impossible), so the target
// never goes missing.
//
// A target with several hard links, an owner this process cannot give a new file, or a directory
// that cannot be written is overwritten in place instead: every block still read from it is
// pulled into memory or swap first, space is reserved, and a restorable copy of the old contents
// is kept until the new text is on disk. FIFOs and character devices are written directly.
//
// Any failure removes the temporary file, leaves the target as it was and says why, with the
// system's error text. Text that could not be read from its file (the read-failure filler) is
// never written: the save fails instead.
//
// After a successful save the chain is pointed at the written file at the running byte offsets,
// so that the buffer reads from it; the old backing file is released when nothing refers to it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "store/block_store.h"
#include "store/store_internal.h"

namespace vq {

struct SaveOptions {
  std::string target;         // the name to save to (normalised)
  BlockId first = kNoBlock;   // the chain to write
  uint8_t ownSlot = 255;      // the backing file the chain was loaded from (255: none)
  bool appendCtrlZ = false;   // append 0x1A unless the text already ends with one
  bool stopsAtCtrlZ = false;  // the text ends at the first 0x1A of a file block: read each block
  std::string tempDir;        // where to put the temporary file (empty: next to the target)
  bool repoint = true;        // afterwards, read the chain from the written file
  // The identity of the target when the text was read from it: a regular target that differs
  // (another program replaced or rewrote it) is not written.
  std::optional<store::FileIdentity> expected;
};

class SafeSave {
 public:
  enum class Strategy { kReplace, kInPlace, kDirect };

  explicit SafeSave(SaveOptions options);
  // Removes the temporary file (or restores an in-place target) unless Commit succeeded.
  ~SafeSave();
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;

  // Resolves links, chooses the strategy, refuses text that could not be read, and writes the
  // text: to the temporary file, or (in place) pulls the target's blocks in, keeps a restorable
  // copy and reserves space. False with error() set on failure.
  bool Write();
  // Makes a backup of the existing target under `backup` without the target ever missing.
  bool Backup(const std::string& backup);
  // Puts the text in place (rename, or overwrite in place), fsyncs, and points the chain at the
  // written file. False with error() set when the target could not be replaced; it is then as
  // it was.
  bool Commit();

  const std::string& error() const { return error_; }
  // Write refused because the target is no longer the file that was read.
  bool changedOnDisk() const { return changedOnDisk_; }
  // A warning after success (e.g. the directory could not be fsync'ed); empty when none.
  const std::string& warning() const { return warning_; }
  const std::string& target() const { return options_.target; }
  const std::string& finalPath() const { return final_; }  // the target with links resolved
  const std::string& tempPath() const { return temp_; }
  Strategy strategy() const { return strategy_; }
  uint8_t slot() const { return slot_; }  // after Commit: the file now backing the chain
  int64_t bytesWritten() const { return bytes_; }

 private:
  bool Fail(const std::string& what, int error = 0);
  bool CheckReadable();
  bool CreateTemp();
  bool WriteChain(int fd);
  bool CopyMetadata();
  bool PrepareInPlace();
  bool WriteInPlace();
  bool RestoreInPlace();
  void Repoint();

  SaveOptions options_;
  Strategy strategy_ = Strategy::kReplace;
  std::string final_;
  std::string temp_;
  std::string restoreCopy_;  // in place: the old contents, until the new text is safe
  bool targetExists_ = false;
  struct stat old_ {};
  int tempFd_ = -1;
  bool written_ = false;
  bool committed_ = false;
  bool inPlaceStarted_ = false;
  bool changedOnDisk_ = false;
  uint8_t slot_ = 255;
  int64_t bytes_ = 0;
  int64_t total_ = 0;
  std::string error_;
  std::string warning_;
};

// The temporary name for `index` (0 ... 0x9FF): everything of `base` from its stem position on is
// replaced by ".%03x" of the index.
std::string TempNameFor(const std::string& base, int index);

// Makes `backup` a copy of the existing file `target` without `target` ever missing: a hard link
// (when `allowLink`) or a fsync'ed copy under a temporary name, renamed to `backup`. False with
// `error` set (the system's error text included).
bool MakeBackup(const std::string& target, const std::string& backup, bool allowLink,
                std::string& error);

// The in-progress save whose target is `path` (a backup handler asks it how to back up), or null.
SafeSave* ActiveSaveFor(const std::string& path);

}  // namespace vq
