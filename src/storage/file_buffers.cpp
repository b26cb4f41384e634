// Files and buffers: BufEditFile, BufWrite, BufWriteFile, BufReread, the backup handler, the
// invalid-name handler, and the check of a buffer's file against changes by other programs.
//
// Saving goes through the safe-save engine: the text is written to a temporary file first, then
// EVENT_READY_TO_WRITE runs (the backup handler links the old file to its backup name, so the
// target is never missing), then the temporary file replaces the target. A failure anywhere
// leaves the target and the buffer as they were, and says why.
#include "storage/file_buffers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ground/errors.h"
#include "ground/system_flags.h"
#include "platform/os_files.h"
#include "platform/path.h"
#include "storage/buffer.h"
#include "storage/file_names.h"
#include "storage/position.h"
#include "storage/safe_save.h"
#include "storage/text_change.h"
#include "storage/undo.h"
#include "store/seams.h"
#include "store/store_internal.h"
#include "util/str.h"
#include "velquill/files.h"

namespace vq::files {
namespace {

constexpr const char* kAppName = "Velquill";

uint32_t SysFlags() {
  return QSystemFlags();
}

// Says why an operation failed, and counts the failure.
void Failure(const std::string& text) {
  ErrNoteFailure();
  g_storageSeams.ask(Ask::kError, kAppName, text.c_str());
}

std::string Format(const char* format, const std::string& a, const std::string& b = "") {
  std::vector<char> out(std::strlen(format) + a.size() + b.size() + 64);
  std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str());
  return out.data();
}

bool Exists(const std::string& path) {
  struct stat st;
  return os::Stat(path.c_str(), &st) == 0;
}

// A name is a valid short name when its name part has at most 8 characters before its first '.'
// and at most 3 after it.
bool ValidShortName(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string part = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = part.find('.');
  if (dot == std::string::npos) return part.size() <= 8;
  return dot <= 8 && part.size() - dot - 1 <= 3;
}

// Offers an invalid name to EVENT_INVALID_FILENAME; `substituted` tells whether a handler
// replaced it.
std::string Substitute(const std::string& name, int saving, bool& substituted) {
  substituted = false;
  if (ValidShortName(name)) return name;
  InvalidNameArgs args{0, StrNew(name.c_str()), saving};
  TriggerEvent(EVENT_INVALID_FILENAME, reinterpret_cast<intptr_t>(&args));
  std::string out = args.name ? args.name : "";
  StrFree(args.name);
  substituted = out != name;
  return out.empty() ? name : out;
}

// Another buffer (system buffers included) that has this file.
HBUFFER OtherHolder(const std::string& path, HBUFFER self) {
  HBUFFER start = BufQCurrentBuffer() ? BufQCurrentBuffer() : BufQList();
  if (start == nullptr) return nullptr;
  HBUFFER b = start;
  do {
    if (b != self && b->fileName != nullptr && path == b->fileName) return b;
    b = b->next;
  } while (b != start);
  return nullptr;
}

// The read-only question; false when the user says No or the attribute cannot be cleared.
bool ReadOnlyTargetAccepted(const std::string& target) {
  if (!Exists(target) || !(FileMode(target.c_str()) & ATTR_RDONLY)) return true;
  const std::string question = Format("Output file \"%s\" is read-only.  Overwrite?", target);
  if (!g_storageSeams.ask(Ask::kYesNo, kAppName, question.c_str())) return false;
  struct stat st;
  return os::Stat(target.c_str(), &st) == 0 && os::Chmod(target.c_str(), st.st_mode | S_IWUSR) == 0;
}

// The normalised form, or empty.
std::string Normal(const std::string& name) {
  return NormalizePath(name).value_or(std::string());
}

// The identity of the file the buffer's text was read from, when it is known.
std::optional<store::FileIdentity> IdentityRead(HBUFFER buffer) {
  const store::FileSlot* rec =
      buffer->fileSlot == 255 ? nullptr : store::SlotRecord(buffer->fileSlot);
  if (rec == nullptr || rec->mode != kSlotSource || !rec->identityKnown) return std::nullopt;
  return rec->identity;
}

// Reports a failed save with the engine's reason.
void ReportSaveFailure(const std::string& target, const std::string& why) {
  Failure("\"" + target + "\" was not saved. " + why);
}

// True when the first line of a chain ends with CR LF. The blocks are read through the store
// (the first 512 KiB at most), so they are read from the file once; a block that cannot be read
// is reported and ends the look.
bool FirstLineEndsWithCrLf(BlockId first) {
  bool result = false;
  ErrActivation self;
  ErrTry(self, ERR_CLASS_FILE | ERR_CLASS_COMMAND, ErrReportAndUnwind, [&] {
    char previous = 0;
    BlockId b = first;
    for (int i = 0; i < 64 && b != kNoBlock; ++i, b = VmDesc(b).next) {
      const size_t n = static_cast<size_t>(VmDesc(b).length);
      if (n == 0) continue;
      const char* data = reinterpret_cast<const char*>(VmLockBlock(b));
      const void* lf = std::memchr(data, '\n', n);
      const char last = data[n - 1];
      size_t at = 0;
      if (lf != nullptr) at = static_cast<size_t>(static_cast<const char*>(lf) - data);
      const char beforeLf = lf != nullptr && at > 0 ? data[at - 1] : previous;
      VmUnlockBlock(b);
      if (lf != nullptr) {
        result = beforeLf == '\r';
        return;
      }
      previous = last;
    }
  });
  return result;
}

// A chain of blocks in memory holding `bytes` (one empty block for none).
BlockId ChainOf(const std::string& bytes) {
  const BlockId first = VmNewBlock();
  BlockId last = first;
  for (size_t at = 0; at < bytes.size(); at += BLOCK_SIZE) {
    const size_t n = std::min(bytes.size() - at, static_cast<size_t>(BLOCK_SIZE));
    BlockId b = last;
    if (at > 0) {
      b = VmNewBlock();
      VmDesc(b).prev = last;
      VmDesc(last).next = b;
    }
    VmBlockForWrite(b);
    std::memcpy(VmBlockData(b), bytes.data() + at, n);
    VmDesc(b).length = static_cast<int16_t>(n);
    VmDesc(b).newlineCount =
        static_cast<int16_t>(CountNewlines(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n));
    last = b;
  }
  return first;
}

// The registry's loader: a chain of descriptors over the file, read block by block on demand. A
// file that does not exist gives an empty buffer; a first line ending with CR LF makes the lines
// the editor adds end the same way. A file that exists but cannot be read, and a directory, are
// refused with the reason: an empty buffer in their place could be saved over them. A FIFO or a
// device gives what it has now, in memory.
BlockId LoadFile(HBUFFER buffer) {
  struct stat st {};
  const std::string name = buffer->fileName;
  if (os::Stat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return VmNewBlock();
    Failure("Unable to open \"" + name + "\": " + std::strerror(errno) + ".");
    return kNoBlock;
  }
  if (S_ISDIR(st.st_mode)) {
    Failure("\"" + name + "\" is a directory.");
    return kNoBlock;
  }
  if (os::Access(name.c_str(), R_OK) != 0) {
    Failure("Unable to open \"" + name + "\": " + std::strerror(errno) + ".");
    return kNoBlock;
  }
  if (!S_ISREG(st.st_mode)) return ChainOf(ReadSpecialFile(buffer->fileName, st));
  const uint8_t slot = FileSlotOpen(buffer->fileName, kSlotSource);
  if (slot == 255) return kNoBlock;
  buffer->fileSlot = slot;
  if (FileMode(buffer->fileName) & ATTR_RDONLY) buffer->state.sysFlags |= BUFFER_READ_ONLY;
  const BlockId first = VmNewChain(slot, st.st_size);
  if (FirstLineEndsWithCrLf(first)) buffer->state.sysFlags &= ~uint32_t{BUFFER_UNIX_EOL};
  return first;
}

// Opens one name into a buffer (or finds the buffer that has it). `isNew` is set when the buffer
// was made for a file that does not exist yet.
HBUFFER OpenOne(const std::string& given, bool* isNew = nullptr) {
  bool substituted = false;
  const std::string name = Normal(Substitute(given, 0, substituted));
  if (name.empty()) return nullptr;
  if (HBUFFER existing = BufFindBuffer(name.c_str(), 0, 0)) return existing;
  HBUFFER made = BufCreate(name.c_str(), name.c_str(), 0);
  // A name that still names nothing once its buffer is made was not read from a file.
  if (isNew != nullptr) *isNew = made != nullptr && !Exists(name);
  return made;
}

// Warns when a new file's directory is missing: otherwise that shows only when the save fails. A
// plain new file says nothing, so that scripts that make files run quietly.
void WarnMissingDirectory(const std::string& given, HBUFFER buffer) {
  const std::string full = buffer->fileName ? buffer->fileName : "";
  const size_t cut = full.rfind('/');
  if (cut == std::string::npos || cut == 0 || Exists(full.substr(0, cut))) return;
  // The directory as the user wrote it, where the name has one.
  const size_t slash = given.rfind('/');
  const std::string dir =
      slash != std::string::npos && slash > 0 ? given.substr(0, slash) : full.substr(0, cut);
  const std::string text = "New file; the directory " + dir + " does not exist.";
  ErrReportText(ReportKind::kMessage, kAppName, text.c_str());
}

}  // namespace

std::string ReadSpecialFile(const std::string& path, const struct stat& st) {
  const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "not a regular file";
  std::string bytes;
  std::string what;
  if (S_ISFIFO(st.st_mode)) {
    const int fd = os::Open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
      what = std::string("it cannot be read: ") + std::strerror(errno) + ".";
    } else {
      char chunk[BLOCK_SIZE];
      ssize_t n;
      while ((n = os::Read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(n));
      os::Close(fd);
      what = "what was waiting in it has been read (" + std::to_string(bytes.size()) +
             " bytes); it cannot be read again.";
    }
  } else {
    what = "nothing is read from it.";
  }
  const std::string text = "\"" + path + "\" is " + kind + ": " + what;
  ErrReportText(ReportKind::kMessage, kAppName, text.c_str());
  return bytes;
}

BlockId LoadBufferFile(HBUFFER buffer) {
  return LoadFile(buffer);
}

int CheckBufferFile(HBUFFER buffer, bool interactive) {
  if (buffer == nullptr || buffer->fileSlot == 255) return 0;
  store::FileSlot* rec = store::SlotRecord(buffer->fileSlot);
  if (rec == nullptr || rec->mode != kSlotSource) return 0;
  const store::FileIdentity before = rec->identity;
  const bool knew = rec->identityKnown;
  const bool altered = rec->altered;
  // Reopening compares the file with the identity stored when it was registered.
  FileSlotClose(buffer->fileSlot);
  ErrActivation self;
  int code = ErrTry(self, ERR_CLASS_FILE | ERR_CLASS_COMMAND, ErrUnwindQuietly,
                    [&] { store::FileSlotHandle(buffer->fileSlot); });
  if (code != ERR_OPEN_FILE && code != ERR_FILE_ALTERED) code = 0;
  if (code == 0) return 0;
  if (code == ERR_FILE_ALTERED && rec->declinedKnown && rec->declined == rec->identity) {
    // The version the user already chose not to reload: the text stays as it was kept.
    rec->identity = before;
    return 0;
  }
  if (!interactive) {
    FileSlotClose(buffer->fileSlot);
    rec->identity = before;  // the stamp is replaced only when the user is told
    rec->identityKnown = knew;
    rec->altered = altered;
    return code;
  }
  const std::string file = buffer->fileName && *buffer->fileName ? buffer->fileName : "<Untitled>";
  if (code == ERR_OPEN_FILE) {
    const bool modified = StateOf(buffer).sysFlags & BUFFER_MODIFIED;
    const std::string text = Format(
        "%s:\n\n%.40s\n\nPortions of the buffer may have been lost.\nDelete the buffer?",
        Exists(buffer->fileName) ? "Unable to open original file" : "File does not exist", file);
    bool remove;
    if (SysFlags() & SYSFLAG_SUPPRESS_RELOAD_PROMPT) {
      // Without asking, a buffer holding changes is never thrown away.
      remove = !modified;
    } else {
      remove = g_storageSeams.ask(Ask::kYesNo, kAppName, text.c_str()) != 0;
    }
    if (remove) {
      BufDelBuffer(buffer);
      return ERR_OPEN_FILE;
    }
    return 0;
  }
  // Altered by another program. A buffer that holds changes may keep its text instead: reloading
  // would throw the changes away.
  const bool modified = StateOf(buffer).sysFlags & BUFFER_MODIFIED;
  if (modified && !(SysFlags() & SYSFLAG_SUPPRESS_RELOAD_PROMPT)) {
    const std::string text = Format(
        "File has been overwritten by another task:\n\n%.40s\n\nReload it and lose the "
        "changes made in the buffer, or keep the buffer's text?",
        file);
    const size_t slash = file.rfind('/');
    const std::string line = Format("Reload (r) or keep (k) %s, changed on disk? ",
                                    slash == std::string::npos ? file : file.substr(slash + 1));
    if (g_storageSeams.ask(Ask::kReloadOrKeep, line.c_str(), text.c_str()) == kAnswerKeep) {
      // Nothing more is read from the new version (the slot stays altered); what is resident of
      // the old one is kept as changed blocks; the next save compares the file with the version
      // the text was read from and asks before it overwrites the other program's change.
      rec->declined = rec->identity;
      rec->declinedKnown = true;
      rec->identity = before;
      rec->identityKnown = knew;
      VmDetachResident(buffer->fileSlot);
      FileSlotClose(buffer->fileSlot);
      return 0;
    }
  }
  if (!(SysFlags() & SYSFLAG_SUPPRESS_RELOAD_PROMPT) && !modified) {
    const std::string text =
        Format("File has been overwritten by another task and will be reloaded:\n\n%.40s.", file);
    g_storageSeams.ask(Ask::kOk, kAppName, text.c_str());
  }
  HBUFFER previous = BufSwitchBuffer(buffer);
  BufReread();
  if (previous != buffer) BufSwitchBuffer(previous);
  return 0;
}

int CheckAllBufferFiles(bool interactive) {
  // Checking may delete or reload buffers: collect the handles first, re-check each one.
  std::vector<HBUFFER> buffers;
  if (HBUFFER start = BufQList()) {
    HBUFFER b = start;
    do {
      if (!BufQIsSystem(b)) buffers.push_back(b);
      b = b->next;
    } while (b != start);
  }
  int failed = 0;
  for (HBUFFER b : buffers) {
    if (BufQIsValidHandle(b) && CheckBufferFile(b, interactive) != 0) ++failed;
  }
  return failed;
}

}  // namespace vq::files

namespace vq {

using namespace files;

intptr_t bufBackup(uint32_t, intptr_t data) {
  const char* targetName = reinterpret_cast<const char*>(data);
  if (targetName == nullptr || !Exists(targetName) || !HaveCurrent()) return 0;
  const std::string target = targetName;
  HBUFFER b = CurBuffer();
  const char* spec = b->backupSpec ? b->backupSpec : GlobalBackupSpec();
  if (!(CurState().sysFlags & BUFFER_BACKUP) || spec == nullptr || *spec == '\0') return 0;
  const std::string expanded = TransformName(target, spec);
  if (expanded.empty()) return 0;
  const std::string backup = Normal(expanded);
  std::string failure;
  if (backup.empty()) {
    failure = "Invalid backup specification.";
  } else if (backup == target || backup == Normal(target)) {
    failure = Format("The backup file cannot have the same name as the file being saved, \"%s\".",
                     target);
  } else if (OtherHolder(backup, nullptr) != nullptr) {
    failure = Format("Can't use backup file \"%s\" because it is being edited.", backup);
  } else if (Exists(backup) && (FileMode(backup.c_str()) & (ATTR_RDONLY | ATTR_SUBDIR))) {
    failure = Format("Can't delete the existing backup file \"%s\".", backup);
  } else if (FileCreateDirs(TransformName(backup, "%v%d").c_str()) != 0) {
    failure = Format("Can't create directories for backup file \"%s\".", backup);
  } else {
    // The old file is linked (or copied) to the backup name; it stays in place until the new
    // text replaces it, so there is no moment without the file.
    SafeSave* save = ActiveSaveFor(target);
    std::string why;
    const bool ok = save ? save->Backup(backup) : MakeBackup(target, backup, true, why);
    if (!ok) {
      failure = Format("Can't copy/move file \"%s\" to backup file \"%s\".", target, backup) +
                "\n" + (save ? save->error() : why);
    }
  }
  if (failure.empty()) return 0;
  Failure(failure);
  return -1;
}

intptr_t bufInvalidFilename(uint32_t, intptr_t data) {
  auto* args = reinterpret_cast<InvalidNameArgs*>(data);
  if (args == nullptr || args->name == nullptr) return 0;
  if (QSystemFlags() & SYSFLAG_NON_DOS_FILENAMES) return 0;
  const std::string name = args->name;
  const NameParts p = SplitName(name);
  const std::string part = name.substr(p.nameStart);
  const size_t dot = part.find('.');
  const std::string root = part.substr(0, std::min<size_t>(dot, 8));
  const std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1, 3);
  const std::string format = "%v%p" + root + (dot == std::string::npos ? "" : ".") + ext;
  // The pieces are text, not directives: a '%' in them stands for itself.
  std::string escaped;
  for (char c : format.substr(4)) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  char* rebuilt = TransformFilename(name.c_str(), ("%v%p" + escaped).c_str());
  StrFree(args->name);
  args->name = rebuilt;
  return 0;
}

}  // namespace vq

using namespace vq;
using namespace vq::files;

HBUFFER BufEditFile(const char* fileName) {
  std::string name = fileName ? fileName : "";
  if (name.empty()) {
    char* answer = g_storageSeams.prompt("File: ", "EDITFILE");
    if (answer == nullptr) return nullptr;
    name = answer;
    StrFree(answer);
    if (name.empty()) return nullptr;
  }
  HBUFFER first = nullptr;
  bool isNew = false;
  const std::string part = TransformName(name, "%f");
  if (part.find_first_of("*?") != std::string::npos) {
    const std::string dir = TransformName(name, "%v%p");
    for (char* match = FileFindFirst(name.c_str(), ATTR_RDONLY | ATTR_ARCH); match != nullptr;
         match = FileFindNext()) {
      const std::string path = dir + match;
      StrFree(match);
      HBUFFER b = OpenOne(path);
      if (first == nullptr) first = b;
    }
  } else {
    first = OpenOne(name, &isNew);
  }
  if (first == nullptr) return nullptr;
  // The window step: the buffer is shown in a window (or made current where no windows run).
  g_storageSeams.showEditedBuffer(first);
  if (!IsOnRing(first)) return nullptr;
  if (isNew) WarnMissingDirectory(name, first);
  TriggerEvent(EVENT_NEW_EDITFILE, reinterpret_cast<intptr_t>(first));
  return first;
}

namespace {

// What a write to a file needs from the current buffer.
SaveOptions OptionsFor(const std::string& target, bool repoint) {
  SaveOptions options;
  options.target = target;
  options.first = CurState().firstBlock;
  options.ownSlot = CurBuffer()->fileSlot;
  options.appendCtrlZ = CurState().sysFlags & BUFFER_WRITE_CTRL_Z;
  options.stopsAtCtrlZ = CurState().sysFlags & BUFFER_CTRL_Z_EOF;
  options.tempDir = SaveTempDir();
  options.repoint = repoint;
  return options;
}

// A save that does not happen counts as a failure, whatever the reason: a refusal, a cancelled
// prompt, a veto, a write that failed.
int Counted(int result) {
  if (result != 0) ErrNoteFailure();
  return result;
}

int Write() {
  WaitCursor wait;
  if (!HaveCurrent()) return -1;
  HBUFFER b = CurBuffer();
  if (!(CurState().sysFlags & BUFFER_MODIFIED)) return 0;
  if (!BufNotify(kNoteAboutToWrite, b)) return -1;

  std::string target;
  bool ownName = false;
  if (b->outputName != nullptr && *b->outputName != '\0') {
    target = b->outputName;
  } else if (b->fileName != nullptr && *b->fileName != '\0') {
    target = b->fileName;
    ownName = true;
  } else {
    char* answer = g_storageSeams.prompt("Output filename: ", "EDITFILE");
    if (answer == nullptr) return -1;
    target = answer;
    StrFree(answer);
  }
  bool substituted = false;
  target = Normal(Substitute(target, 1, substituted));
  if (target.empty()) return -1;
  if (SysFlags() & SYSFLAG_CREATE_DIRS) FileCreateDirs(TransformName(target, "%v%d").c_str());
  TriggerEvent(EVENT_SAVE_BUFFER, reinterpret_cast<intptr_t>(b));
  if (!ReadOnlyTargetAccepted(target)) return -1;
  if (OtherHolder(target, b) != nullptr) {
    ReportSaveFailure(target, "Another buffer has this file.");
    return -1;
  }

  // A file that another program replaced or rewrote since it was read is overwritten only when
  // the user agrees.
  SaveOptions options = OptionsFor(target, true);
  if (ownName) options.expected = IdentityRead(b);
  std::optional<SafeSave> written(std::in_place, options);
  if (!written->Write() && written->changedOnDisk()) {
    const std::string question =
        Format("\"%s\" was changed by another program after it was read.  Overwrite it?", target);
    if (g_storageSeams.ask(Ask::kYesNo, kAppName, question.c_str())) {
      options.expected.reset();
      written.emplace(options);
      written->Write();
    }
  }
  SafeSave& save = *written;
  if (!save.error().empty()) {
    ReportSaveFailure(target, save.error());
    return -1;
  }
  FileSlotClose(b->fileSlot);  // the old file may now be linked to its backup or replaced
  if (TriggerEvent(EVENT_READY_TO_WRITE, reinterpret_cast<intptr_t>(target.c_str())) != 0)
    return -1;  // the handler said why; the temporary file goes with `save`
  if (!HaveCurrent() || CurBuffer() != b) return -1;
  if (!save.Commit()) {
    ReportSaveFailure(target, save.error());
    return -1;
  }

  b->fileSlot = save.slot();
  const bool renamed = !ownName && !substituted;
  if (renamed) {
    StrFree(b->fileName);
    b->fileName = StrNew(target.c_str());
    StrFree(b->outputName);
    b->outputName = nullptr;
    BufNotify(kNoteOutputName, b);
  }
  uint32_t clear = BUFFER_MODIFIED | BUFFER_NOT_SAVED;
  if (renamed) clear |= BUFFER_READ_ONLY;
  const uint32_t cleared = CurState().sysFlags & clear;
  CurState().sysFlags &= ~clear;
  if (cleared != 0) BufNotify(kNoteSysFlags, b, static_cast<int32_t>(cleared));
  UndoBufferSaved();  // a save point in the undo log, or (without SYSFLAG_UNDO_PAST_SAVE) none left
  TriggerEvent(EVENT_BUFFER_SAVED, reinterpret_cast<intptr_t>(b));
  // A FIFO or device written directly is not reopened: opening a FIFO to read could block.
  if (save.strategy() != SafeSave::Strategy::kDirect) FileSlotOpen(target.c_str(), kSlotSource);
  TriggerEvent(EVENT_BUFFER_SAVE_REOPENED, reinterpret_cast<intptr_t>(b));
  if (!save.warning().empty())
    ErrReportText(ReportKind::kMessage, kAppName, save.warning().c_str());
  return 0;
}

int WriteTo(const char* fileName, int veto) {
  WaitCursor wait;
  if (!HaveCurrent()) return -1;
  HBUFFER b = CurBuffer();
  std::string target = fileName ? fileName : "";
  if (target.empty()) {
    char* answer = g_storageSeams.prompt("Output filename: ", "EDITFILE");
    if (answer == nullptr) return -1;
    target = answer;
    StrFree(answer);
  }
  target = OutputFileName(target);
  if (target.empty()) return -1;
  TriggerEvent(EVENT_SAVE_BUFFER, reinterpret_cast<intptr_t>(b));
  if (OtherHolder(target, b) != nullptr) {
    ReportSaveFailure(target, "Another buffer has this file.");
    return -1;
  }
  if (!ReadOnlyTargetAccepted(target)) return -1;
  CreateOutputDirs(target);
  // Written safely like a save, but the buffer keeps its file, name and modified state.
  SafeSave save(OptionsFor(target, false));
  if (!save.Write()) {
    ReportSaveFailure(target, save.error());
    return -1;
  }
  if (veto && TriggerEvent(EVENT_READY_TO_WRITE, reinterpret_cast<intptr_t>(target.c_str())) != 0)
    return -1;
  if (!save.Commit()) {
    ReportSaveFailure(target, save.error());
    return -1;
  }
  return 0;
}

}  // namespace

std::string vq::files::OutputFileName(const std::string& given) {
  bool substituted = false;
  return Normal(Substitute(given, 1, substituted));
}

void vq::files::CreateOutputDirs(const std::string& target) {
  if (SysFlags() & SYSFLAG_CREATE_DIRS) FileCreateDirs(TransformName(target, "%v%p").c_str());
}

int BufWrite() {
  return Counted(Write());
}

int BufWriteFile(const char* fileName, int veto) {
  return Counted(WriteTo(fileName, veto));
}

int BufReread() {
  WaitCursor wait;
  if (!HaveCurrent()) return -1;
  HBUFFER b = CurBuffer();
  const int line = CurState().line;
  const int column = CurState().column;
  const std::string name = b->fileName ? b->fileName : "";
  // Without a file that can be read there is nothing to reload from: emptying the buffer would
  // only throw its text away, so it is refused and the buffer kept as it is.
  const int probe = name.empty() ? -1 : os::Open(name.c_str(), O_RDONLY | O_NONBLOCK);
  if (probe < 0) {
    const std::string text =
        name.empty() ? std::string("The buffer has no file to reload from; its text is kept.")
                     : "Cannot read \"" + name + "\" (" + std::strerror(errno) +
                           "); the buffer is kept as it is.";
    ErrReportFailure(ReportKind::kWarning, nullptr, text.c_str());
    return -1;
  }
  os::Close(probe);
  // The text is replaced even in a read-only buffer.
  CurState().sysFlags &= ~uint32_t{BUFFER_READ_ONLY};
  BufClear();
  int result = 0;
  {
    // The slot takes the file as it is now; nothing of the buffer reads from it any more.
    if (b->fileSlot != 255) {
      VmDetachFileExcept(b->fileSlot, kNoBlock);
      FileSlotReplace(b->fileSlot, name.c_str());
    }
    // Inserted as BufInsertFile does, without its events.
    const auto savedTrigger = g_storeSeams.triggerEvent;
    g_storeSeams.triggerEvent = [](int, intptr_t) { return 0; };
    result = BufInsertFile(name.c_str());
    g_storeSeams.triggerEvent = savedTrigger;
    if (result == 0 && VmDesc(CurState().firstBlock).length > 0)
      CurState().sysFlags &= ~uint32_t{BUFFER_PAST_EOLN};
  }
  CurState().sysFlags &= ~uint32_t{BUFFER_MODIFIED | BUFFER_NOT_SAVED | BUFFER_READ_ONLY};
  if (FileMode(name.c_str()) & ATTR_RDONLY) CurState().sysFlags |= BUFFER_READ_ONLY;
  BufNotify(kNoteSysFlags, b, static_cast<int32_t>(BUFFER_MODIFIED | BUFFER_NOT_SAVED));
  // The cursor goes back to its line and column (or as near as the new text allows).
  PosSeek(MakeTextPos(CurState().firstBlock, 0));
  if (line > 1) PosLineMove(line - 1);
  PosToColumn(std::max(column, 1));
  CursorSetPos(PosCurrent(), false);
  UndoRelease(b);
  BufNotify(kNoteReread, b);
  TriggerEvent(EVENT_BUFFER_RELOADED, reinterpret_cast<intptr_t>(b));
  return result == 0 ? 0 : -1;
}
