// Shared between the library table and the declaration parser: the entries of the table and their
// export tables.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vq {

inline constexpr int kMaxDeclaredParams = 79;
inline constexpr size_t kExportBuckets = 201;

// One function in a library's export table. Entries are never freed while the table lives, and
// the parameter codes are a fixed array, so what the interpreter reads stays valid during a call
// even if the function is declared again meanwhile.
struct ExportEntry {
  const char* name = nullptr;  // spelling as declared (owned by the library's name store)
  int count = -1;              // -1: entered by auto-load, not yet declared
  uint8_t result = 0;
  std::array<uint8_t, kMaxDeclaredParams> codes{};
};

struct LibEntry {
  std::string module;  // file name without directory and extension
  std::string path;    // full path of the file
  int busy = 0;        // interpreter calls running in it, plus one while vq_init runs
  void* handle = nullptr;
  bool initialised = false;
  bool hasExports = false;  // the export table has been created
  std::vector<std::vector<std::unique_ptr<ExportEntry>>> buckets;
  std::deque<std::string> names;  // every spelling stored, so name pointers stay valid

  ExportEntry* Find(const char* name);
  // The entry of `name`, created (with the name stored) when there is none. `created` says which.
  ExportEntry* Get(const char* name, bool* created);
  const char* Store(const char* name);
};

// The entry at `index` (1 and up), or null.
LibEntry* LibAt(int index);
// Finds by module name or registers, then loads and initialises with the given flag.
int LibFindOrRegisterPrepare(const char* name, bool initialise);
// Splits a leading "library:" prefix off `text` (a writable string): returns the library name and
// moves `*text` past the colon and the blanks after it, or returns an empty name and leaves it.
std::string LibSplitPrefix(char** text);
// When `name` names no library that is known or can be found, reports "library 'name' not found
// in: ..." with the directories searched (a failure) and answers true.
bool LibReportIfMissing(const std::string& name);

}  // namespace vq
