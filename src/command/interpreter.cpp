// The command interpreter: parsing command strings into cached records, resolving a function name
// (replacement table, built-ins by binary search, extension libraries newest to oldest), converting
// the arguments by the declared parameter types, and calling the function under a trap for file
// errors with a call frame that ArgCount reads.
//
// Invariants:
//  1. A record made from a command string is the value area of its entry in the command cache;
//     the entry's reference count is the number of holders. Nothing else frees cached records.
//  2. Frame 0 is never used: depth 0 means no interpreter call is running, and the call at depth d
//     owns frames[d] until it returns (also when an error unwinds through it).
//  3. The built-in lookup uses the smaller of the compiled count and the resource's count, so a
//     disagreement is reported but never reads outside either table.
#include "command/interpreter.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "command/builtin_table.h"
#include "command/event.h"
#include "command/hash.h"
#include "command/seams.h"
#include "ground/errors.h"
#include "resources/builtins.h"
#include "storage/buffer.h"
#include "util/str.h"

namespace vq {
namespace {

constexpr int kFrames = 20;  // frame 0 unused: at most 19 nested calls
constexpr uint32_t kCacheBuckets = 701;
constexpr uint32_t kReplacementBuckets = 11;
constexpr uint32_t kDeclTypeBuckets = 31;
constexpr size_t kMaxSlots = 256;  // more than any declaration may have

struct CallFrame {
  int supplied = 0;
  const void* entry = nullptr;  // the function invoked: the identity ArgCount compares
  size_t entrySize = 0;         // its code size when known (0: unknown)
  const char* name = nullptr;
  int library = 0;
  uint8_t result = ID_VOID;
  const char* text = nullptr;  // the private copy of the argument text (text mode)
  size_t textSize = 0;
};

struct Replacement {
  char* name;
  char* replacement;
};

// The built-in name and parameter tables as loaded from their resources.
struct BuiltInTables {
  size_t count = 0;  // entries usable for lookups
  std::vector<uint16_t> nameOffsets;
  std::vector<char> names;
  std::vector<uint16_t> parmOffsets;
  std::vector<uint8_t> parms;
};

// The library table while no extension library support is installed: only "Built-Ins".
class BuiltInsOnly final : public LibraryTable {
 public:
  int Count() override { return 1; }
  int FindOrRegister(const char*) override { return -1; }
  bool Initialised(int) override { return true; }
  int Prepare(int index) override { return index; }
  bool FindExport(int, const char*, LibExportInfo*) override { return false; }
  void* Procedure(int, const char*) override { return nullptr; }
  void AddBusy(int, int) override {}
  void ExportNames(int, std::vector<std::string>&) override {}
};

// A command string recently parsed from this address, and its record. A hit is confirmed by
// comparing the text with the record's cache key, so a reused address cannot return a stale
// record; it saves hashing the whole string on repeated LibFunctionExec calls.
struct Recent {
  const char* text = nullptr;
  CmdRecord* record = nullptr;
};
constexpr size_t kRecent = 64;

size_t RecentSlot(const char* text) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> 58);
}

struct Interpreter {
  bool ready = false;
  std::array<Recent, kRecent> recent{};
  std::vector<size_t> builtInSizes;  // code size per built-in, SIZE_MAX until looked up
  HHASHTABLE cache = nullptr;
  HHASHTABLE replacements = nullptr;
  HHASHTABLE declTypes = nullptr;
  BuiltInTables builtIns;
  std::array<CallFrame, kFrames> frames{};
  int depth = 0;
  uint8_t lastReturn = ID_VOID;
  uint64_t callsEnded = 0;
  LibraryTable* libs = nullptr;
  std::unordered_map<const void*, size_t> codeSizes;
  // Return address of an ArgCount call -> start of the exported C function holding it (0: none,
  // i.e. a helper of whatever function runs).
  std::unordered_map<uintptr_t, uintptr_t> askers;
  // What the buffer layer used before the interpreter connected itself.
};

Interpreter& St() {
  static Interpreter s;
  return s;
}

BuiltInsOnly& DefaultLibs() {
  static BuiltInsOnly table;
  return table;
}

LibraryTable& Libs() {
  return St().libs ? *St().libs : DefaultLibs();
}

Interpreter& Ready() {
  Interpreter& s = St();
  if (!s.ready) CmdInit();
  return s;
}

char* Dup(const char* s) {
  const size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, s, n);
  return copy;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

unsigned Read16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}

// Copies the offsets and area of an indexed table (count, area size, offsets, area).
template <class T>
size_t LoadIndexed(const unsigned char* data, size_t size, std::vector<uint16_t>& offsets,
                   std::vector<T>& area) {
  if (!data || size < 4) return 0;
  const size_t n = Read16(data);
  const size_t areaSize = Read16(data + 2);
  if (4 + 2 * n + areaSize > size) return 0;
  offsets.resize(n);
  for (size_t i = 0; i < n; ++i) offsets[i] = static_cast<uint16_t>(Read16(data + 4 + 2 * i));
  area.assign(data + 4 + 2 * n, data + 4 + 2 * n + areaSize);
  area.push_back(0);  // a terminator even for a damaged last entry
  return n;
}

void FreeRecord(void* value) {
  auto* rec = static_cast<CmdRecord*>(value);
  for (Recent& r : St().recent)
    if (r.record == rec) r = Recent{};
  std::free(rec->name);
  std::free(rec->argText);
  rec->~CmdRecord();
}

void FreeReplacement(void* value) {
  auto* r = static_cast<Replacement*>(value);
  std::free(r->name);
  std::free(r->replacement);
}

const Replacement* FindReplacement(const char* name) {
  Interpreter& s = St();
  if (HashCount(s.replacements) == 0 || !name || !*name) return nullptr;
  return static_cast<const Replacement*>(
      HashFindEntry(s.replacements, name, static_cast<uint32_t>(std::strlen(name))));
}

// Code size of a function, from the dynamic symbol table; 0 when it is not there.
size_t CodeSize(const void* entry) {
  auto& sizes = St().codeSizes;
  auto it = sizes.find(entry);
  if (it != sizes.end()) return it->second;
  size_t size = 0;
  Dl_info info{};
  void* symbol = nullptr;
  if (dladdr1(entry, &info, &symbol, RTLD_DL_SYMENT) && symbol && info.dli_saddr == entry)
    size = static_cast<const ElfW(Sym)*>(symbol)->st_size;
  sizes.emplace(entry, size);
  return size;
}

// The exported C function (a callable editor or library function; C++ helpers have mangled
// names) whose code holds `address`, or 0.
uintptr_t ExportedFunctionAt(uintptr_t address) {
  auto& askers = St().askers;
  auto it = askers.find(address);
  if (it != askers.end()) return it->second;
  uintptr_t start = 0;
  Dl_info info{};
  void* symbol = nullptr;
  if (dladdr1(reinterpret_cast<void*>(address), &info, &symbol, RTLD_DL_SYMENT) && symbol &&
      info.dli_saddr && info.dli_sname && std::strncmp(info.dli_sname, "_Z", 2) != 0) {
    const auto* sym = static_cast<const ElfW(Sym)*>(symbol);
    const auto from = reinterpret_cast<uintptr_t>(info.dli_saddr);
    if (ELF64_ST_TYPE(sym->st_info) == STT_FUNC && address > from && address <= from + sym->st_size)
      start = from;
  }
  askers.emplace(address, start);
  return start;
}

void NotFound(const char* name) {
  std::string text = "Function `";
  text += name;
  text += "' not found.";
  ErrReportFailure(ReportKind::kMessage, nullptr, text.c_str());
}

// Calls a library procedure of any declared arity with the first N slots (extra slots are zero
// and ignored by a procedure that takes fewer).
template <size_t N>
intptr_t CallProcedure(void* proc, const intptr_t* slots) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    using Fn = intptr_t (*)(decltype((void)I, intptr_t{})...);
    return reinterpret_cast<Fn>(proc)(slots[I]...);
  }
  (std::make_index_sequence<N>());
}

// Narrows a library procedure's raw return register to its declared result type.
intptr_t NarrowResult(intptr_t raw, uint8_t code) {
  switch (code) {
    case ID_VOID:
      return 0;
    case ID_DWORD:
      return static_cast<intptr_t>(static_cast<uint32_t>(raw));
    case ID_WORD:
      return static_cast<intptr_t>(static_cast<uint16_t>(raw));
    case ID_SHORT:
      return static_cast<intptr_t>(static_cast<int16_t>(raw));
    case ID_LONG:
    case ID_INT:
    case ID_BOOL:
    case ID_ERRCODE:
      return static_cast<intptr_t>(static_cast<int32_t>(raw));
    default:
      return raw;  // text and handles: full pointers
  }
}

// Widens an evaluated 32-bit argument into a slot: signed types sign-extended, the rest
// zero-extended.
intptr_t WidenNumber(int32_t value, uint8_t code) {
  switch (code) {
    case ID_LONG:
    case ID_INT:
    case ID_SHORT:
    case ID_BOOL:
    case ID_ERRCODE:
      return static_cast<intptr_t>(value);
    default:
      return static_cast<intptr_t>(static_cast<uint32_t>(value));
  }
}

int32_t Evaluate(const char* text) {
  // The commonest argument, a decimal number, without starting the evaluator (same result: digits
  // only are decimal, arithmetic wraps, a leading '-' negates).
  const char* p = text + (*text == '-');
  if (*p >= '0' && *p <= '9') {
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    if (*p == '\0') return static_cast<int32_t>(*text == '-' ? 0u - v : v);
  }
  // A lone name (a constant such as MARK_GLOBAL): its variable's value, 0 when undefined.
  if (std::isalpha(static_cast<unsigned char>(*text)) || *text == '_') {
    const char* q = text;
    while (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_') ++q;
    if (*q == '\0') return EvalQStrValue(text);
  }
  int32_t value = 0;
  EvalExpression(text, &value);  // the code is ignored: a failed expression passes 0
  return value;
}

// Fills the slots from the argument text (converted by type) and returns how many arguments the
// text supplied. `work` is the private, writable copy of the argument text.
int ConvertText(char* work, int count, const uint8_t* codes, intptr_t* slots) {
  int supplied = 0;
  char* cursor = work;
  for (int i = 0; i < count; ++i) {
    const uint8_t code = codes[i];
    if (code == ID_ONESTRING) {
      while (IsWhite(*cursor)) ++cursor;
      if (*cursor) {
        slots[i] = reinterpret_cast<intptr_t>(cursor);
        ++supplied;
        cursor += std::strlen(cursor);
      } else {
        slots[i] = reinterpret_cast<intptr_t>(g_emptyString);
      }
      continue;
    }
    char* token = nullptr;
    char* rest = nullptr;
    const int kind = CmdToken(cursor, kTokenArgument, &token, &rest);
    if (kind != kTokenNone) {
      ++supplied;
    } else {
      token = g_emptyString;
    }
    cursor = rest;
    switch (code) {
      case ID_DWORD:
      case ID_LONG:
        slots[i] = kind == kTokenQuoted ? reinterpret_cast<intptr_t>(token)
                                        : WidenNumber(Evaluate(token), code);
        break;
      case ID_STRING:
        slots[i] = reinterpret_cast<intptr_t>(token);
        break;
      case ID_LSTRING:
      case ID_WORD:
      case ID_LPVOID:
      case ID_INT:
      case ID_SHORT:
      case ID_KMAP:
      case ID_LPLONG:
      case ID_WIN:
      case ID_BUF:
      case ID_BOOL:
      case ID_ERRCODE:
        slots[i] = WidenNumber(Evaluate(token), code);
        break;
      default:
        slots[i] = 0;
        ErrRaise(ERR_UNKNOWN_PARAMETER_TYPE);
        break;
    }
  }
  return supplied;
}

// Where a call's arguments come from.
struct ArgSource {
  const char* text = nullptr;        // argument text (text mode)
  bool useArray = false;             // argument-array mode
  int count = 0;                     // array mode: number of values
  const intptr_t* values = nullptr;  // array mode: the values
};

// Resolution and execution of one function name. `remember` receives a library index found by
// the library search (the cached record); `builtInCache` keeps the built-in lookup of the
// record's own name.
intptr_t Run(const char* recordName, int32_t recordLibrary, int32_t* builtInCache,
             CmdRecord* remember, bool execute, bool bypass, const ArgSource& args) {
  Interpreter& s = Ready();
  const char* name = recordName;
  int library = recordLibrary;
  bool replaced = false;
  if (!bypass) {
    if (const Replacement* r = FindReplacement(name)) {
      name = r->replacement;
      library = -1;
      replaced = true;
    }
  }

  int builtIn = -1;
  if (library == -1) {
    if (replaced || !builtInCache) {
      builtIn = BuiltInFind(name);
    } else {
      if (*builtInCache == -2) *builtInCache = BuiltInFind(name);
      builtIn = *builtInCache;
    }
    if (builtIn >= 0) library = 0;
  }

  LibraryTable& libs = Libs();
  LibExportInfo info;
  if (library != 0) {
    int start = library;
    if (library >= 1) {
      if (!libs.Initialised(library)) libs.Prepare(library);
    } else {
      start = libs.Count() - 1;
    }
    library = -1;
    for (int j = start; j >= 1; --j) {
      if (libs.FindExport(j, name, &info)) {
        library = j;
        if (!replaced && remember) remember->library = j;
        if (info.name) name = info.name;
        break;
      }
    }
  }

  if (!execute) return library != -1;
  if (library == -1) {
    NotFound(name);
    return 0;
  }

  // The entry point, its result and parameter types.
  const void* entry = nullptr;
  BuiltInThunk thunk = nullptr;
  uint8_t result = ID_VOID;
  int paramCount = 0;
  const uint8_t* codes = nullptr;
  std::vector<uint8_t> builtInCodes;
  if (library == 0) {
    thunk = kBuiltInTable[builtIn].thunk;
    entry = kBuiltInTable[builtIn].entry;
    const uint8_t* p = s.builtIns.parms.data() + s.builtIns.parmOffsets[builtIn];
    result = p[0];
    paramCount = p[1];
    codes = p + 2;
  } else {
    if (libs.Prepare(library) < 0) return 0;
    if (!libs.FindExport(library, name, &info)) info.count = -1;
    if (info.count >= 0) entry = libs.Procedure(library, info.name ? info.name : name);
    if (!entry) {
      NotFound(name);
      return 0;
    }
    result = info.result;
    paramCount = std::min<int>(info.count, kMaxSlots);
    codes = info.codes;
  }

  if (s.depth + 1 >= kFrames) {
    ErrReportFailure(ReportKind::kMessage, nullptr, "Commands are nested too deeply.");
    return 0;
  }

  // Call set-up; the guard tears the frame down on every way out, also when an error that the
  // trap below does not catch unwinds through here.
  struct Frame {
    Interpreter& s;
    LibraryTable& libs;
    int library;
    uint8_t result;
    ~Frame() {
      if (library >= 1) libs.AddBusy(library, -1);
      s.lastReturn = result;
      ++s.callsEnded;
      --s.depth;
    }
  } guard{s, libs, library, result};
  CallFrame& frame = s.frames[++s.depth];
  if (library >= 1) libs.AddBusy(library, 1);
  frame = CallFrame{};
  frame.library = library;
  frame.result = result;
  frame.name = name;

  std::array<intptr_t, kMaxSlots> slots;
  char local[256];
  std::unique_ptr<char[]> heap;
  intptr_t value = 0;
  ErrActivation self;
  ErrTry(self, ERR_CLASS_FILE, ErrReportAndUnwind, [&] {
    int supplied = 0;
    if (args.useArray) {
      for (int i = 0; i < paramCount; ++i) slots[i] = i < args.count ? args.values[i] : 0;
      supplied = std::min(args.count, paramCount);
    } else {
      const char* text = args.text ? args.text : "";
      const size_t n = std::strlen(text) + 1;
      char* work = local;
      if (n > sizeof local) {
        heap.reset(new char[n]);
        work = heap.get();
      }
      std::memcpy(work, text, n);
      frame.text = work;
      frame.textSize = n;
      supplied = ConvertText(work, paramCount, codes, slots.data());
    }
    frame.supplied = supplied;
    frame.entry = entry;
    if (library == 0) {
      size_t& size = s.builtInSizes[builtIn];
      if (size == SIZE_MAX) size = CodeSize(entry);
      frame.entrySize = size;
    } else {
      frame.entrySize = CodeSize(entry);
    }
    // The keymaps' busy flag is up while the function runs, and back as it was on every way out.
    struct Busy {
      int previous = g_commandSeams.keymapBusy(1);
      ~Busy() { g_commandSeams.keymapBusy(previous); }
    } busy;
    if (thunk) {
      value = thunk(slots.data());
    } else {
      std::fill(slots.begin() + paramCount, slots.end(), 0);
      void* proc = const_cast<void*>(entry);
      intptr_t raw = 0;
      CmdCallLibraryCode("Function \"" + std::string(name) + "\"", [&] {
        raw = paramCount <= 16 ? CallProcedure<16>(proc, slots.data())
                               : CallProcedure<80>(proc, slots.data());
      });
      value = NarrowResult(raw, result);
    }
  });
  return value;
}

intptr_t RunRecord(CmdRecord* rec, bool execute, bool bypass) {
  if (!rec) return 0;
  ArgSource args;
  if (rec->useArray) {
    args.useArray = true;
    args.count = rec->argCount;
    args.values = rec->args;
  } else {
    args.text = rec->argText;
  }
  return Run(rec->name, rec->library, &rec->builtIn, rec, execute, bypass, args);
}

// Declaration type names, in the order they are entered.
constexpr std::pair<const char*, uint8_t> kDeclTypes[] = {
    {"void", 0},     {"BOOL", 7},    {"BOOLEAN", 7},    {"DWORD", 1},     {"LPSTR", 2},
    {"string", 2},   {"LPSTR*", 3},  {"WORD", 4},       {"LPVOID", 5},    {"long", 6},
    {"int", 7},      {"short", 8},   {"HKEYMAP", 9},    {"LPLONG", 10},   {"HWINDOW", 11},
    {"HBUFFER", 12}, {"ERRCODE", 7}, {"onestring", 15}, {"HINSTANCE", 7}, {"UINT", 7},
    {"HWND", 7},     {"HMENU", 7},   {"HANDLE", 7},     {"HFONT", 7},
};

}  // namespace

// ---- What the seams of lower floors are wired to
// -------------------------------------------------------------

intptr_t CmdRunEventCommand(void* record, uint32_t event, intptr_t data) {
  const intptr_t values[2] = {static_cast<intptr_t>(event), data};
  return CmdExecuteArgs(static_cast<const CmdRecord*>(record), 2, values);
}

// BufEnumerate's command-string form: the command runs once per buffer; 0 stops the walk.
int CmdRunEnumerationCommand(const char* command) {
  CmdRecord* rec = CmdParse(command);
  if (!rec) return 0;
  const intptr_t result = CmdExecute(rec, true, false);
  CmdRelease(rec);
  return result != 0;
}

void CmdReleaseEventCommand(void* record) {
  CmdRelease(static_cast<CmdRecord*>(record));
}

void CmdCallableNames(std::vector<std::string>& names) {
  Interpreter& s = Ready();
  for (size_t i = 0; i < s.builtIns.count; ++i) names.emplace_back(BuiltInName(i));
  LibraryTable& libs = Libs();
  for (int j = 1; j < libs.Count(); ++j) libs.ExportNames(j, names);
}

// ---- Start-up
// ------------------------------------------------------------------------------------

void CmdInit() {
  Interpreter& s = St();
  if (s.ready) CmdShutdown();
  s.ready = true;
  s.declTypes = HashCreate(kDeclTypeBuckets, sizeof(uint8_t), HASH_IGN_CASE);
  for (const auto& [name, code] : kDeclTypes) {
    auto* slot = static_cast<uint8_t*>(
        HashGetEntry(s.declTypes, name, static_cast<uint32_t>(std::strlen(name))));
    *slot = code;
  }
  s.cache = HashCreate(kCacheBuckets, sizeof(CmdRecord), 0);
  s.replacements = HashCreate(kReplacementBuckets, sizeof(Replacement), HASH_IGN_CASE);

  BuiltInTables& t = s.builtIns;
  const size_t named = LoadIndexed(resources::kBuiltInNameTable, resources::kBuiltInNameTableSize,
                                   t.nameOffsets, t.names);
  if (named != kBuiltInTableCount)
    ErrReportText(ReportKind::kWarning, "Warning", "Built-in table size mismatch.");
  const size_t parms = LoadIndexed(resources::kBuiltInParmTable, resources::kBuiltInParmTableSize,
                                   t.parmOffsets, t.parms);
  t.count = std::min({named, parms, kBuiltInTableCount});
  s.builtInSizes.assign(t.count, SIZE_MAX);
}

void CmdShutdown() {
  Interpreter& s = St();
  if (!s.ready) return;
  HashDeleteTable(s.cache, FreeRecord);
  HashDeleteTable(s.replacements, FreeReplacement);
  HashDeleteTable(s.declTypes, nullptr);
  s.cache = s.replacements = s.declTypes = nullptr;
  s.builtIns = BuiltInTables{};
  s.builtInSizes.clear();
  s.recent.fill(Recent{});
  CmdForgetCode();
  s.depth = 0;
  s.lastReturn = ID_VOID;
  s.ready = false;
}

LibraryTable* LibSetTable(LibraryTable* table) {
  LibraryTable* previous = St().libs;
  St().libs = table;
  return previous;
}

int CmdArgCountOf(const void* function) {
  const Interpreter& s = St();
  if (s.depth == 0 || function == nullptr) return -1;
  const CallFrame& frame = s.frames[s.depth];
  return frame.entry == function ? frame.supplied : -1;
}

int CmdDepth() {
  return St().depth;
}

uint64_t CmdCallsEnded() {
  return St().callsEnded;
}

void CmdForgetCode() {
  St().codeSizes.clear();
  St().askers.clear();
}

// ---- Built-ins
// -----------------------------------------------------------------------------------

size_t BuiltInCount() {
  return Ready().builtIns.count;
}

const char* BuiltInName(size_t index) {
  const BuiltInTables& t = Ready().builtIns;
  return index < t.count ? t.names.data() + t.nameOffsets[index] : nullptr;
}

uint8_t BuiltInResult(size_t index) {
  const BuiltInTables& t = Ready().builtIns;
  return index < t.count ? t.parms[t.parmOffsets[index]] : uint8_t{ID_VOID};
}

std::vector<uint8_t> BuiltInParams(size_t index) {
  const BuiltInTables& t = Ready().builtIns;
  if (index >= t.count) return {};
  const uint8_t* p = t.parms.data() + t.parmOffsets[index];
  return std::vector<uint8_t>(p + 2, p + 2 + p[1]);
}

int BuiltInFind(const char* name) {
  if (!name) return -1;
  const BuiltInTables& t = Ready().builtIns;
  size_t lo = 0;
  size_t hi = t.count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* b =
        reinterpret_cast<const unsigned char*>(t.names.data() + t.nameOffsets[mid]);
    int diff = 0;
    for (;; ++a, ++b) {
      diff = std::tolower(*a) - *b;
      if (diff != 0 || *b == 0) break;
    }
    if (diff == 0) return static_cast<int>(mid);
    if (diff < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

int CmdDeclTypeCode(const char* name) {
  if (!name || !*name) return -1;
  const void* slot =
      HashFindEntry(Ready().declTypes, name, static_cast<uint32_t>(std::strlen(name)));
  return slot ? *static_cast<const uint8_t*>(slot) : -1;
}

// ---- Records
// -------------------------------------------------------------------------------------

CmdRecord* CmdParse(const char* command) {
  if (!command || !*command) return nullptr;
  Interpreter& s = Ready();
  Recent& recent = s.recent[RecentSlot(command)];
  if (recent.text == command && std::strcmp(HashEntryKey(recent.record), command) == 0) {
    HashAddReference(recent.record);
    return recent.record;
  }
  const uint32_t length = static_cast<uint32_t>(std::strlen(command));
  auto* rec = static_cast<CmdRecord*>(HashGetEntry(s.cache, command, length));
  if (!rec) return nullptr;
  if (rec->name) {  // cached: as first parsed
    recent = Recent{command, rec};
    return rec;
  }

  // A new entry: parse into it, or take it out again.
  struct Undo {
    CmdRecord* rec;
    ~Undo() {
      if (rec) HashDeleteEntry(St().cache, rec, FreeRecord);
    }
  } undo{rec};
  new (rec) CmdRecord{};
  std::string copy(command);
  char* p = copy.data();
  while (IsBlank(*p)) ++p;
  char* delimiter = p;
  while (*delimiter && !std::strchr(":, =)(\t", *delimiter)) ++delimiter;
  char* after = delimiter;
  while (IsBlank(*after)) ++after;
  int library = -1;
  if (*after == ':') {
    const std::string libraryName(p, delimiter);
    library = Libs().FindOrRegister(libraryName.c_str());
    if (library < 1) return nullptr;
    p = after + 1;
    while (IsBlank(*p)) ++p;
  }
  char* name = nullptr;
  char* rest = nullptr;
  if (CmdToken(p, kTokenName, &name, &rest) == kTokenNone) return nullptr;
  rec->name = Dup(name);
  rec->argText = *rest ? Dup(rest) : nullptr;
  rec->library = library;
  undo.rec = nullptr;
  recent = Recent{command, rec};
  return rec;
}

void CmdRelease(CmdRecord* record) {
  if (record && St().cache) HashDeleteEntry(St().cache, record, FreeRecord);
}

void CmdRetain(CmdRecord* record) {
  if (record && St().cache) HashAddReference(record);
}

intptr_t CmdExecute(CmdRecord* record, bool execute, bool bypassReplacement) {
  return RunRecord(record, execute, bypassReplacement);
}

intptr_t CmdExecuteArgs(const CmdRecord* record, int count, const intptr_t* values) {
  if (!record) return 0;
  ArgSource args;
  args.useArray = true;
  args.count = count;
  args.values = values;
  // The record is the one the handler holds: a library found here is remembered in it.
  auto* rec = const_cast<CmdRecord*>(record);
  return Run(rec->name, rec->library, &rec->builtIn, rec, true, false, args);
}

CmdRecord* ParseKept(const char* command) {
  CmdRecord* rec = CmdParse(command);
  if (rec && rec->keptByExec) {
    CmdRelease(rec);  // the one kept reference remains
  } else if (rec) {
    rec->keptByExec = true;
  }
  return rec;
}

size_t CmdCacheSize() {
  return HashCount(St().cache);
}

uint32_t CmdReferences(const CmdRecord* record) {
  return HashReferences(record);
}

bool CmdCallLibraryCode(const std::string& what, const std::function<void()>& call) {
  std::string why;
  try {
    call();
    return true;
  } catch (const ErrUnwind&) {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "an exception that is not a std::exception";
  }
  const std::string text = what + " of an extension library ended with an exception: " + why;
  ErrReportFailure(ReportKind::kFatal, "Library error", text.c_str());
  return false;
}

bool CmdArgIsText(intptr_t value) {
  const Interpreter& s = St();
  if (s.depth == 0) return false;
  const CallFrame& frame = s.frames[s.depth];
  const auto begin = reinterpret_cast<uintptr_t>(frame.text);
  const auto at = static_cast<uintptr_t>(value);
  return frame.text != nullptr && at >= begin && at < begin + frame.textSize;
}

}  // namespace vq

using namespace vq;

// ---- Exported functions
// --------------------------------------------------------------------------

extern "C" {

intptr_t LibFunctionExec(const char* command) {
  return CmdExecute(ParseKept(command), true, false);
}

intptr_t LibFunctionExecOrig(const char* command) {
  return CmdExecute(ParseKept(command), true, true);
}

intptr_t LibFunctionExecArgs(const char* name, int count, const intptr_t* values) {
  if (!name) return 0;
  ArgSource args;
  args.useArray = true;
  args.count = std::max(count, 0);
  args.values = values;
  if (!values) args.count = 0;
  return Run(name, -1, nullptr, nullptr, true, false, args);
}

int LibFunctionExists(const char* command) {
  CmdRecord* rec = CmdParse(command);
  if (!rec) return 0;
  const intptr_t found = CmdExecute(rec, false, false);
  CmdRelease(rec);
  return found != 0;
}

int LibFunctionReplace(const char* name, const char* replacement) {
  if (!name || !replacement || !*name) return 0;
  Interpreter& s = Ready();
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  auto* r = static_cast<Replacement*>(HashFindEntry(s.replacements, name, length));
  if (!r) r = static_cast<Replacement*>(HashGetEntry(s.replacements, name, length));
  if (!r) return 0;
  FreeReplacement(r);
  r->name = Dup(name);
  r->replacement = Dup(replacement);
  return 1;
}

const char* LibQReplacement(const char* name) {
  if (ArgCount() == 0) return nullptr;
  Ready();
  const Replacement* r = FindReplacement(name);
  return r ? r->replacement : nullptr;
}

__attribute__((noinline)) int ArgCount(void) {
  const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  const Interpreter& s = St();
  if (s.depth == 0) return -1;
  const CallFrame& frame = s.frames[s.depth];
  const auto entry = reinterpret_cast<uintptr_t>(frame.entry);
  if (!entry) return -1;  // arguments still being converted: nothing has been invoked yet
  // Asked from the invoked function's own code: the common case, decided without a lookup.
  if (caller > entry && caller <= entry + frame.entrySize) return frame.supplied;
  // Asked from inside another exported function that the invoked one called directly: that one's
  // arguments are all real. Asked from a helper (an inlined-away or static function, a C++
  // function such as an argument-checking wrapper), the helper works for the invoked function.
  const uintptr_t asker = ExportedFunctionAt(caller);
  return asker == 0 || asker == entry ? frame.supplied : -1;
}

int ArgReturnType(void) {
  return static_cast<int>(St().lastReturn);
}

HEVENT EventRegister(uint32_t event, uint32_t flags, const char* command) {
  CmdRecord* rec = CmdParse(command);
  if (!rec) return nullptr;
  HEVENT handler = EventRegisterCommand(event, flags, rec);
  if (!handler) CmdRelease(rec);
  return handler;
}

}  // extern "C"
