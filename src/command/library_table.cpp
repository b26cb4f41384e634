// The library table: entry 0 the pseudo-library "Built-Ins", then every extension library in the
// order it became known. Registering, loading with dlopen and initialising through the library's
// vq_init, unloading, enumeration, the start-up library and freeing everything at exit. The
// interpreter reaches the table through its LibraryTable seam.
//
// Invariants:
//  1. An entry never leaves the table, and entries keep their addresses (the table holds
//     pointers), so indices and export entries that the interpreter holds stay valid.
//  2. A library is registered once per full path.
//  3. `initialising` is saved and restored around every vq_init, also when an error unwinds.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "command/hash.h"
#include "command/library.h"
#include "command/library_internal.h"
#include "ground/errors.h"
#include "velquill/command.h"
#include "velquill/library.h"

namespace vq {
namespace {

// Capacity starts at 25 entries, Built-Ins included, and grows by 10; the entries are unique_ptrs,
// so growing the vector never moves a LibEntry.
constexpr size_t kInitialCapacity = 25;
constexpr size_t kCapacityStep = 10;

// The one process-wide state. `ready` is false before LibInit and after LibShutdown;
// `initialising` holds the index whose vq_init is running, 0 for none.
struct Libraries {
  bool ready = false;
  std::vector<std::unique_ptr<LibEntry>> entries;  // [0] is "Built-Ins"
  size_t capacity = 0;
  std::vector<std::string> searchPath;
  int initialising = 0;
  int enumeration = 0;  // LibQNext's next index
};

Libraries& L() {
  static Libraries s;
  return s;
}

// Stops when either string ends; they are equal only when both end together, so "spell" does not
// match "spells".
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == *b;
}

// Get and Find both choose the bucket this way, so an entry is always looked up in the bucket it
// was stored in.
size_t BucketOf(const char* name) {
  return HashKey(name, static_cast<uint32_t>(std::strlen(name)), true) % kExportBuckets;
}

// "/usr/lib/vq/spell.so" gives "spell", "a.b.so" gives "a.b"; a leading dot is not treated as an
// extension, so ".x" stays whole.
std::string ModuleOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

// Only the handle and `initialised` are cleared; the entry, its export table and its busy count
// stay, so a later Prepare loads the file again and runs vq_init once more.
void Free(LibEntry& e) {
  if (e.handle) dlclose(e.handle);
  e.handle = nullptr;
  e.initialised = false;
}

// The interpreter's view of the table.
class Seam final : public LibraryTable {
 public:
  int Count() override { return static_cast<int>(L().entries.size()); }
  // Registers but neither loads nor initialises; loading happens later through Prepare.
  int FindOrRegister(const char* name) override { return LibFindOrRegisterPrepare(name, false); }
  bool Initialised(int index) override {
    // Entry 0 has no LibEntry behind LibAt, so Built-Ins is answered here as always initialised.
    if (index == 0) return true;
    const LibEntry* e = LibAt(index);
    return e && e->initialised;
  }
  int Prepare(int index) override { return LibLoadAndInit(index, true); }
  bool FindExport(int index, const char* name, LibExportInfo* out) override {
    LibEntry* e = LibAt(index);
    const ExportEntry* x = e ? e->Find(name) : nullptr;
    if (!x) return false;
    // The name and code pointers point into the ExportEntry, which is never freed while the table
    // lives.
    out->name = x->name;
    out->count = x->count;
    out->result = x->result;
    out->codes = x->codes.data();
    return true;
  }
  void* Procedure(int index, const char* exportName) override {
    const LibEntry* e = LibAt(index);
    // An unloaded library gives null rather than searching other objects.
    return e && e->handle ? dlsym(e->handle, exportName) : nullptr;
  }
  void AddBusy(int index, int delta) override {
    if (LibEntry* e = LibAt(index)) e->busy += delta;
  }
  // Names come out in bucket order, not the order they were declared in.
  void ExportNames(int index, std::vector<std::string>& names) override {
    const LibEntry* e = LibAt(index);
    if (!e) return;
    for (const auto& bucket : e->buckets) {
      for (const auto& x : bucket) names.emplace_back(x->name);
    }
  }
};

Seam& TheSeam() {
  // A single instance; LibInit installs its address in the interpreter and LibShutdown removes it.
  static Seam seam;
  return seam;
}

// Raises the busy count and makes the library the initialising one for the life of the guard.
struct InitGuard {
  LibEntry& entry;
  int saved;
  InitGuard(LibEntry& e, int index) : entry(e), saved(L().initialising) {
    L().initialising = index;
    ++entry.busy;
  }
  ~InitGuard() {
    --entry.busy;
    L().initialising = saved;
  }
  InitGuard(const InitGuard&) = delete;
  InitGuard& operator=(const InitGuard&) = delete;
};

}  // namespace

// ---- Export tables
// -------------------------------------------------------------------------------

ExportEntry* LibEntry::Find(const char* name) {
  // Before the export table exists every lookup fails; the compare is case-blind, so "Check" finds
  // an entry stored as "check".
  if (!hasExports || !name) return nullptr;
  for (const auto& x : buckets[BucketOf(name)]) {
    if (EqualNoCase(x->name, name)) return x.get();
  }
  return nullptr;
}

const char* LibEntry::Store(const char* name) {
  // A deque keeps its existing elements in place when one is appended, so every name pointer
  // handed out earlier stays valid.
  names.emplace_back(name);
  return names.back().c_str();
}

ExportEntry* LibEntry::Get(const char* name, bool* created) {
  // The table is created on first use, so a declaration can arrive before LibLoadAndInit has
  // created it.
  if (!hasExports) {
    buckets.resize(kExportBuckets);
    hasExports = true;
  }
  // An existing entry is returned as it is, keeping its stored spelling; LibExport decides whether
  // to replace it.
  if (ExportEntry* x = Find(name)) {
    *created = false;
    return x;
  }
  auto entry = std::make_unique<ExportEntry>();
  entry->name = Store(name);
  ExportEntry* x = entry.get();
  buckets[BucketOf(name)].push_back(std::move(entry));
  *created = true;
  return x;
}

// ---- The table
// -----------------------------------------------------------------------------------

LibEntry* LibAt(int index) {
  Libraries& s = L();
  // Index 0 gives null on purpose: Built-Ins has no export table or handle, and callers handle 0
  // themselves.
  if (index < 1 || static_cast<size_t>(index) >= s.entries.size()) return nullptr;
  return s.entries[static_cast<size_t>(index)].get();
}

void LibInit(const LibPathSources& sources) {
  // LibShutdown returns at once when nothing is set up, so LibInit can be called again at any
  // time.
  LibShutdown();
  Libraries& s = L();
  s.capacity = kInitialCapacity;
  s.entries.reserve(s.capacity);
  auto builtIns = std::make_unique<LibEntry>();
  builtIns->module = "Built-Ins";
  builtIns->initialised = true;
  s.entries.push_back(std::move(builtIns));
  s.searchPath = LibBuildSearchPath(sources);
  s.initialising = 0;
  s.enumeration = 0;
  s.ready = true;
  // Installed last, so the interpreter never sees a table without Built-Ins or without a search
  // path.
  LibSetTable(&TheSeam());
}

void LibInit() {
  LibInit(LibPathSourcesOfProcess());
}

void LibShutdown() {
  Libraries& s = L();
  if (!s.ready) return;
  // The interpreter is detached before any library is closed, so it cannot reach a half-freed
  // table.
  LibSetTable(nullptr);
  for (auto& e : s.entries) Free(*e);
  // Called after every handle is closed and before the entries are destroyed.
  CmdForgetCode();
  s.entries.clear();
  s.entries.shrink_to_fit();
  s.capacity = 0;
  s.searchPath.clear();
  s.initialising = 0;
  s.enumeration = 0;
  s.ready = false;
}

const std::vector<std::string>& LibSearchPath() {
  return L().searchPath;
}

int LibFindByModule(const char* name) {
  // A name containing '/' or '.' is a path or file name, never a module name, so it goes on to
  // LibRegister; otherwise the first registered match wins, compared without case.
  if (!name || std::strpbrk(name, "/.")) return -1;
  Libraries& s = L();
  for (size_t i = 1; i < s.entries.size(); ++i) {
    if (EqualNoCase(s.entries[i]->module.c_str(), name)) return static_cast<int>(i);
  }
  return -1;
}

int LibRegister(const char* name) {
  Libraries& s = L();
  if (!s.ready || !name) return -1;
  // Resolving comes first, so two spellings of the same file end in one entry; the table is
  // searched by full path.
  const std::optional<std::string> path = LibResolveName(name, s.searchPath);
  if (!path) return -1;
  for (size_t i = 1; i < s.entries.size(); ++i) {
    if (s.entries[i]->path == *path) return static_cast<int>(i);
  }
  // At 25 entries the reserve grows to 35; LibCapacity reports this count, not the vector's own.
  if (s.entries.size() == s.capacity) {
    s.capacity += kCapacityStep;
    s.entries.reserve(s.capacity);
  }
  auto entry = std::make_unique<LibEntry>();
  entry->module = ModuleOf(*path);
  entry->path = *path;
  s.entries.push_back(std::move(entry));
  return static_cast<int>(s.entries.size() - 1);
}

int LibLoadAndInit(int index, bool initialise) {
  LibEntry* e = LibAt(index);
  // Index 0 is valid only while the table is ready and needs no loading.
  if (!e) return index == 0 && L().ready ? 0 : -1;
  // A file that has gone missing is not loaded and raises no error here; the entry is then marked
  // initialised without a vq_init running.
  if (initialise && !e->handle && access(e->path.c_str(), F_OK) == 0) {
    // Clears any earlier error so the dlerror below describes this dlopen only.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
    // this library's symbols from resolving references in libraries loaded later.
    e->handle = dlopen(e->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!e->handle) {
      const char* why = dlerror();
      // The system's reason names the file already.
      const std::string text = why ? why : e->path + ": not a loadable library";
      ErrReportText(ReportKind::kMessage, nullptr, text.c_str());
      ErrRaise(ERR_LOAD_LIBRARY);
      return -1;
    }
  }
  // The export table is created even when nothing is loaded, so auto-load and declarations can
  // fill it first.
  if (!e->hasExports) {
    e->buckets.resize(kExportBuckets);
    e->hasExports = true;
  }
  if (initialise && !e->initialised) {
    // Set before vq_init runs, so a reentrant Prepare from inside vq_init does not run it a second
    // time; it stays set even when vq_init raises an error.
    e->initialised = true;
    InitGuard guard(*e, index);
    ErrActivation self;
    ErrTry(self, ERR_CLASS_FILE, ErrReportAndUnwind, [&] {
      if (!e->handle) return;
      if (auto init = reinterpret_cast<LibInitProc>(dlsym(e->handle, "vq_init")))
        CmdCallLibraryCode("vq_init of \"" + e->path + "\"", init);
    });
  }
  return index;
}

int LibFindOrRegisterPrepare(const char* name, bool initialise) {
  int index = LibFindByModule(name);
  // A known module name is used directly without looking at the search path again.
  if (index < 0) index = LibRegister(name);
  if (index < 0) return -1;
  return LibLoadAndInit(index, initialise);
}

std::string LibSplitPrefix(char** text) {
  char* p = *text;
  while (*p == ' ' || *p == '\t') ++p;
  char* delimiter = p;
  while (*delimiter && !std::strchr(":, =)(\t", *delimiter)) ++delimiter;
  char* after = delimiter;
  while (*after == ' ' || *after == '\t') ++after;
  if (*after != ':') return {};
  std::string library(p, delimiter);
  p = after + 1;
  while (*p == ' ' || *p == '\t') ++p;
  *text = p;
  return library;
}

bool LibReportIfMissing(const std::string& name) {
  Libraries& s = L();
  // Nothing is reported before LibInit, for a registered module, or for a name that resolves to a
  // file.
  if (!s.ready || LibFindByModule(name.c_str()) >= 0 || LibResolveName(name, s.searchPath))
    return false;
  std::string text = "library '" + name + "' not found";
  // A name with '/' is a path, so the directories are not listed; with none, "(no directories)" is
  // appended instead.
  if (name.find('/') == std::string::npos) {
    text += " in: ";
    for (size_t i = 0; i < s.searchPath.size(); ++i) text += (i ? ", " : "") + s.searchPath[i];
    if (s.searchPath.empty()) text += "(no directories)";
  }
  ErrReportFailure(ReportKind::kMessage, nullptr, text.c_str());
  return true;
}

bool LibReportMissingPrefix(const char* command) {
  if (!command) return false;
  std::string copy(command);
  // The command is copied because LibSplitPrefix needs a writable string.
  char* p = copy.data();
  const std::string library = LibSplitPrefix(&p);
  return !library.empty() && LibReportIfMissing(library);
}

bool LibLoadStartup() {
  if (!L().ready) return false;
  const int index = LibFindOrRegisterPrepare("vqstart", true);
  const LibEntry* e = LibAt(index);
  // True only with a handle: a "vqstart" that is not found, or whose file is missing, gives false.
  return e && e->handle;
}

int LibCount() {
  return static_cast<int>(L().entries.size());
}
size_t LibCapacity() {
  return L().capacity;
}
std::string LibModuleName(int index) {
  if (index == 0 && L().ready) return L().entries[0]->module;
  const LibEntry* e = LibAt(index);
  return e ? e->module : std::string();
}
std::string LibPath(int index) {
  const LibEntry* e = LibAt(index);
  return e ? e->path : std::string();
}
int LibBusy(int index) {
  const LibEntry* e = LibAt(index);
  return e ? e->busy : 0;
}
bool LibLoaded(int index) {
  const LibEntry* e = LibAt(index);
  return e && e->handle;
}
int LibInitialising() {
  return L().initialising;
}

}  // namespace vq

// ---- Exported functions
// --------------------------------------------------------------------------

using namespace vq;

int LibPreLoad(const char* name) {
  // A missing library is reported first and gives -1; an error caught by ErrTry gives 0; otherwise
  // the library's index.
  if (!name || LibReportIfMissing(name)) return -1;
  int index = -1;
  ErrActivation self;
  const int caught = ErrTry(self, ERR_CLASS_FILE, ErrReportAndUnwind,
                            [&] { index = LibFindOrRegisterPrepare(name, true); });
  return caught ? 0 : index;
}

void LibAutoLoad(const char* text) {
  if (!text) return;
  std::string copy(text);
  char* p = copy.data();
  const std::string library = LibSplitPrefix(&p);
  if (library.empty()) return;
  ErrActivation self;
  ErrTry(self, ERR_CLASS_FILE, ErrReportAndUnwind, [&] {
    // Only a library not yet initialised takes auto-load names; the remaining text after the
    // prefix is a list of function names.
    LibEntry* e = LibAt(LibFindOrRegisterPrepare(library.c_str(), false));
    if (!e || e->initialised) return;
    char* token = nullptr;
    char* rest = nullptr;
    while (CmdToken(p, kTokenList, &token, &rest) != kTokenNone) {
      p = rest;
      if (!*token) continue;
      bool created = false;
      ExportEntry* x = e->Get(token, &created);
      // An entry that already exists is reset to undeclared, so a later LibExport fills in its
      // types.
      x->count = -1;
      x->result = ID_VOID;
      x->codes.fill(0);
    }
  });
}

int LibUnLoad(const char* name) {
  if (!name) return 0;
  int result = 0;
  ErrActivation self;
  ErrTry(self, ERR_CLASS_FILE, ErrReportAndUnwind, [&] {
    Libraries& s = L();
    // Found by resolving to a full path, not by module name; an unregistered or busy library gives
    // 0.
    const std::optional<std::string> path = LibResolveName(name, s.searchPath);
    if (!path) return;
    LibEntry* e = nullptr;
    for (size_t i = 1; i < s.entries.size() && !e; ++i) {
      if (s.entries[i]->path == *path) e = s.entries[i].get();
    }
    if (!e || e->busy != 0) return;
    // A library registered but never initialised counts as unloaded, without the event.
    if (!e->initialised) {
      result = 1;
      return;
    }
    // The handlers get their own copy: the entry's text must not be changed through the event.
    const std::string text = e->path;
    // A nonzero answer from the event's handlers keeps the library loaded.
    if (EventTrigger(EVENT_UNLOAD_DLL, reinterpret_cast<intptr_t>(text.c_str())) != 0) return;
    if (e->busy != 0) return;  // a handler started running one of its functions
    // The entry stays in the table (invariant 1), so its index remains valid and it can be loaded
    // again.
    Free(*e);
    CmdForgetCode();
    result = 1;
  });
  return result;
}

const char* LibQFirst(void) {
  // One cursor shared by all callers; starting at 1 skips Built-Ins, so only extension libraries'
  // paths are returned.
  L().enumeration = 1;
  return LibQNext();
}

const char* LibQNext(void) {
  Libraries& s = L();
  // Returns null once past the last entry, and also before LibQFirst has set the cursor.
  if (s.enumeration < 1 || static_cast<size_t>(s.enumeration) >= s.entries.size()) return nullptr;
  return s.entries[static_cast<size_t>(s.enumeration++)]->path.c_str();
}
