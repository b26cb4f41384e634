// Swap files: where evicted dirty blocks go.
//
// The candidate directories are, in order, $VQTMP, $TMPDIR, $TMP, $TEMP and the editor's state
// directory ($XDG_STATE_HOME/velquill/swap, default ~/.local/state/velquill/swap); unset or empty
// entries are skipped, and each entry is used at most once per run. Inside a candidate the editor
// makes a private directory "velquill.<pid>" (mode 0700, checked to be a real directory of ours
// that nobody else can enter) and creates "tmpfile.000" ... "tmpfile.998" in it with O_EXCL and
// mode 0600. A swap file is a plain sequence of 8192-byte slots with no header; without the
// descriptors it means nothing, so it is deleted at exit together with the private directory. At
// start-up, private directories left behind by editors whose process is gone are removed.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ground/errors.h"
#include "platform/os_files.h"
#include "store/store_internal.h"

namespace vq {

std::string VmPrivateSwapDirName() {
  return "velquill." + std::to_string(getpid());
}

namespace store {
namespace {

constexpr int kMaxSwapNames = 999;  // tmpfile.000 ... tmpfile.998

std::string StateSwapDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/velquill/swap";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return "";
  return std::string(home) + "/.local/state/velquill/swap";
}

// Creates every missing directory of an absolute path with mode 0700.
bool MakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string prefix = path.substr(0, i);
    if (os::Mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return os::Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory that is ours alone: not a link, owned by us, no access for group or others.
bool IsPrivateDirectory(const std::string& path) {
  struct stat st;
  if (os::LStat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool IsSwapName(const std::string& name) {
  if (name.size() != 11 || name.compare(0, 8, "tmpfile.") != 0) return false;
  for (size_t i = 8; i < 11; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The process id in a private directory name "velquill.<pid>", or 0.
pid_t PrivateDirectoryPid(const std::string& name) {
  const std::string prefix = "velquill.";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  long pid = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return static_cast<pid_t>(pid);
}

void RemoveSwapDirectory(const std::string& dir) {
  for (const std::string& name : os::ListDirectory(dir.c_str())) {
    if (IsSwapName(name)) os::Unlink((dir + "/" + name).c_str());
  }
  os::Rmdir(dir.c_str());
}

// Removes the private directories in `base` whose editor process no longer exists.
void RemoveStaleDirectories(const std::string& base) {
  for (const std::string& name : os::ListDirectory(base.c_str())) {
    const pid_t pid = PrivateDirectoryPid(name);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string dir = base + "/" + name;
    if (IsPrivateDirectory(dir)) RemoveSwapDirectory(dir);
  }
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Creates a swap file in the private directory inside `base`; kNoSlot when this directory
// cannot take one.
uint8_t CreateIn(const std::string& base, bool isStateDirectory) {
  StoreState& s = S();
  if (isStateDirectory) {
    if (!MakeDirectories(base)) return kNoSlot;
  } else {
    struct stat st;
    if (os::Stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kNoSlot;
  }
  const std::string dir = (base == "/" ? "" : base) + "/" + VmPrivateSwapDirName();
  if (os::Mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return kNoSlot;
  if (!IsPrivateDirectory(dir)) return kNoSlot;
  bool known = false;
  for (const std::string& d : s.privateDirs) known = known || d == dir;
  if (!known) s.privateDirs.push_back(dir);
  for (int n = 0; n < kMaxSwapNames; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s.%03d", "tmpfile", n);
    const std::string path = dir + "/" + name;
    const int fd = os::Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return kNoSlot;
    }
    os::Close(fd);
    const uint8_t slot = FileSlotOpen(path.c_str(), kSlotSwap);
    if (slot == kNoSlot) {
      os::Unlink(path.c_str());
      return kNoSlot;
    }
    FileSlot* rec = SlotRecord(slot);
    rec->nextSwapFile = s.swapChainHead;
    rec->swapEnd = 0;
    s.swapChainHead = slot;
    return slot;
  }
  return kNoSlot;
}

}  // namespace

uint8_t NewSwapFile() {
  StoreState& s = S();
  if (!s.tempDirListBuilt) VmBuildTempDirList();
  while (s.tempDirCursor < s.tempDirs.size()) {
    const size_t entry = s.tempDirCursor++;
    const std::string base = WithoutTrailingSlash(s.tempDirs[entry]);
    if (base.empty()) continue;
    const uint8_t slot = CreateIn(base, entry + 1 == s.tempDirs.size());
    if (slot != kNoSlot) return slot;
  }
  // Out of swap space: the dirty blocks stay in memory, so this is a warning, shown once.
  if (!s.swapExhaustedWarned) {
    s.swapExhaustedWarned = true;
    ErrReportText(ReportKind::kWarning, nullptr, ErrMessage(ERR_SWAP_NO_DISK));
  }
  return kNoSlot;
}

uint8_t CurrentSwapFile() {
  const uint8_t current = S().swapChainHead;
  return current != kNoSlot ? current : NewSwapFile();
}

void ResetSwapFiles() {
  StoreState& s = S();
  VmDeleteSwapFiles();
  s.tempDirs.clear();
  s.tempDirCursor = 0;
  s.tempDirListBuilt = false;
}

}  // namespace store

using namespace store;

void VmBuildTempDirList() {
  StoreState& s = S();
  s.tempDirs.clear();
  s.tempDirCursor = 0;
  for (const char* variable : {"VQTMP", "TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(variable);
    s.tempDirs.emplace_back(value ? value : "");
  }
  s.tempDirs.push_back(StateSwapDirectory());
  s.tempDirListBuilt = true;
  bool any = false;
  for (size_t i = 0; i < s.tempDirs.size(); ++i) {
    const std::string base = WithoutTrailingSlash(s.tempDirs[i]);
    if (base.empty()) continue;
    any = true;
    RemoveStaleDirectories(base);
  }
  if (!any) ErrRaise(ERR_SWAP_NO_DISK);
}

void VmDeleteSwapFiles() {
  StoreState& s = S();
  CloseAllHandles();
  for (uint8_t slot = s.swapChainHead; slot != kNoSlot;) {
    FileSlot* rec = SlotRecord(slot);
    if (!rec) break;
    const uint8_t next = rec->nextSwapFile;
    os::Unlink(rec->name.c_str());
    FileSlotFree(slot);
    slot = next;
  }
  s.swapChainHead = kNoSlot;
  // The recycled slots named the files just deleted.
  while (s.freeSwapHead != kNoBlock) {
    BlockDesc& d = VmDesc(s.freeSwapHead);
    const BlockId id = s.freeSwapHead;
    s.freeSwapHead = d.next;
    d.fileSlot = kSlotNone;
    d.fileOffset = 0;
    d.next = s.freeDescHead;
    s.freeDescHead = id;
    --s.freeSwaps;
    ++s.freeDescs;
  }
  for (const std::string& dir : s.privateDirs) os::Rmdir(dir.c_str());
  s.privateDirs.clear();
}

}  // namespace vq
