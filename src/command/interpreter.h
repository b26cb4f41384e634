// Internal side of the command interpreter: the tokenizer, the parsed and cached command records,
// resolution and execution, the declaration type names, and the seam to the library table that
// extension libraries fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velquill/command.h"

namespace vq {

// ---- Tokenizer
// -----------------------------------------------------------------------------------

enum CmdTokenMode : int {
  kTokenList = 0,      // blank- or comma-separated items, quotes allowed
  kTokenName = 1,      // a function name: ends at a blank, tab, '(' or '='
  kTokenDeclName = 2,  // a declared function name (as kTokenName)
  kTokenArgument = 3,  // one argument of a command string
};

enum CmdTokenKind : int { kTokenNone = 0, kTokenPlain = 1, kTokenQuoted = 2 };

// Cuts the next token out of the writable text `text` in place (writing NUL bytes). Returns the
// kind; `*token` is the token's text and `*rest` where the next call starts. A failed call (kind
// 0) leaves `*rest` at `text`. An unclosed quote raises error 1028; if the raise returns, the
// token runs to the end of the text.
int CmdToken(char* text, int mode, char** token, char** rest);

// ---- Command records and the cache
// ---------------------------------------------------------------

// The parsed form of one command string. Records made from command strings live in the command
// cache (the record is the value area of its cache entry, which counts the references).
struct CmdRecord {
  char* name = nullptr;            // function name as written (case as given)
  uint16_t argCount = 0;           // argument-array mode: the number of values in `args`
  bool useArray = false;           // argument-array mode (values passed as they are)
  int32_t library = -1;            // -1 not yet known; k >= 1 prefix or remembered library
  char* argText = nullptr;         // everything after the name, or null when empty
  const intptr_t* args = nullptr;  // argument-array mode: the values
  int32_t builtIn = -2;            // cached built-in index of `name`: -2 not looked up, -1 none
  bool keptByExec = false;         // LibFunctionExec holds its one reference
};

// Parses a command string; returns its cached record with one more reference, or null (null or
// empty string, a name that cannot be tokenised, a library prefix naming no library file).
CmdRecord* CmdParse(const char* command);
// Gives back one reference; the record is freed when none remain.
void CmdRelease(CmdRecord* record);
// Takes one more reference to a cached record (a second binding of the same command).
void CmdRetain(CmdRecord* record);
// CmdParse for LibFunctionExec, which keeps its record cached: the first execution of a string
// keeps the parse's reference, later ones give theirs back, so the count stays bounded.
CmdRecord* ParseKept(const char* command);
// Resolves and (with `execute`) runs a record. Without `execute`: 1 when the function resolves.
intptr_t CmdExecute(CmdRecord* record, bool execute, bool bypassReplacement);
// Runs the function that `record` names with an argument array in place of its argument text
// (how event handlers run their commands).
intptr_t CmdExecuteArgs(const CmdRecord* record, int count, const intptr_t* values);

// Number of records in the command cache, and the reference count of one (0 when not cached).
size_t CmdCacheSize();
uint32_t CmdReferences(const CmdRecord* record);

// ---- Declaration type names
// ----------------------------------------------------------------------

// The type code a library declaration names ("int", "LPSTR", "HBUFFER", ...; case-insensitive),
// or -1.
int CmdDeclTypeCode(const char* name);

// ---- Built-ins
// -----------------------------------------------------------------------------------

// Index of a built-in in name-table order (case-insensitive), or -1.
int BuiltInFind(const char* name);
// Number of built-ins, and the lower-case name, result code and parameter codes of one.
size_t BuiltInCount();
const char* BuiltInName(size_t index);
uint8_t BuiltInResult(size_t index);
std::vector<uint8_t> BuiltInParams(size_t index);

// ---- The library table seam
// ----------------------------------------------------------------------

// One function declared by an extension library.
struct LibExportInfo {
  const char* name = nullptr;  // as exported (exact case)
  int count = -1;              // parameter count; -1 = known by name only (not yet declared)
  uint8_t result = ID_VOID;
  const uint8_t* codes = nullptr;  // parameter type codes (count of them)
};

// What the interpreter needs of the library table. Entry 0 is the pseudo-library "Built-Ins";
// entries 1 and up are extension libraries in the order they became known.
class LibraryTable {
 public:
  virtual ~LibraryTable() = default;
  // Number of entries, entry 0 included.
  virtual int Count() = 0;
  // The library a command-string prefix names: found by module name or registered without
  // loading. -1 when no library file has that name.
  virtual int FindOrRegister(const char* name) = 0;
  virtual bool Initialised(int index) = 0;
  // Loads and initialises the library if it is not yet (may raise 1025); its index or -1.
  virtual int Prepare(int index) = 0;
  // Looks a function up in the library's export table (case-insensitive).
  virtual bool FindExport(int index, const char* name, LibExportInfo* out) = 0;
  // The loaded library's procedure of this exact name, or null.
  virtual void* Procedure(int index, const char* exportName) = 0;
  // Raises or lowers the count of interpreter calls running in the library.
  virtual void AddBusy(int index, int delta) = 0;
  // Appends the names of the library's export table in its bucket order.
  virtual void ExportNames(int index, std::vector<std::string>& names) = 0;
};

// Installs the library table; null restores the table that holds only "Built-Ins". Returns the
// previous one (null for the default).
LibraryTable* LibSetTable(LibraryTable* table);

// ---- Start-up and shutdown
// -----------------------------------------------------------------------

// Creates the declaration type names, the command cache and the replacement table, and loads the
// built-in resources (a count that differs from the compiled table is reported, start-up goes on).
// The exported functions call it on first use when start-up has not.
void CmdInit();
// Frees the cache, the replacement table and every record (records still held elsewhere become
// invalid: shut the event core down first).
void CmdShutdown();

// ---- What the seams of lower floors are wired to (by the start-up)
// -------------------------------------------------

// Runs an event handler's command record with the event and its data as its two arguments.
intptr_t CmdRunEventCommand(void* record, uint32_t event, intptr_t data);
// Releases an event handler's command record.
void CmdReleaseEventCommand(void* record);
// BufEnumerate's command-string form: the command runs once per buffer; 0 stops the walk.
int CmdRunEnumerationCommand(const char* command);
// The names of every callable function: the built-ins in table order, then each library's exports.
void CmdCallableNames(std::vector<std::string>& names);

// True when `value` points into the argument text of the innermost call made by name: how a
// function with a parameter that takes a number or a quoted text tells the two apart, so that a
// number is never taken for a pointer.
bool CmdArgIsText(intptr_t value);

// How many arguments the innermost call made by name supplied when it invoked `function` itself;
// -1 when that call runs another function (so `function` was called from code) or none runs.
int CmdArgCountOf(const void* function);

// The call-frame depth (0 between commands).
int CmdDepth();
// Number of interpreter calls that have ended so far (each one sets ArgReturnType).
uint64_t CmdCallsEnded();
// Forgets what ArgCount learned about code addresses (code sizes, which function holds an
// address): called when a library is unloaded, since its addresses may be reused.
void CmdForgetCode();

// Runs `call`, code of an extension library. A C++ exception that escapes it is reported as an
// error of that library (`what` names the code) and the answer is false; the editor's own error
// unwinds pass through. The library stays loaded: its code may still be on the stack.
bool CmdCallLibraryCode(const std::string& what, const std::function<void()>& call);

}  // namespace vq
