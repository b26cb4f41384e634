// Internal side of the extension libraries: the library search path, the library table that the
// command interpreter reads through its LibraryTable seam, and start-up and exit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "command/interpreter.h"

namespace vq {

// ---- Search path
// ---------------------------------------------------------------------------------

// Where the search path comes from. Empty fields are not set.
struct LibPathSources {
  std::string programDir;              // the program's directory (first entry)
  std::optional<std::string> dllpath;  // the profile's "dllpath" value, if it has one
  std::optional<std::string> vqlib;    // the VQLIB environment variable, if set
};

// The sources of this process: the directory of /proc/self/exe, "dllpath" of section "Velquill"
// in $XDG_CONFIG_HOME/velquill/velquill.ini (default ~/.config/velquill/velquill.ini), VQLIB.
LibPathSources LibPathSourcesOfProcess();

// Reads one key of one section of an INI file (names compared without regard to case; the value
// trimmed of blanks). Nothing when the file, section or key is missing.
std::optional<std::string> IniReadValue(const std::string& file, const std::string& section,
                                        const std::string& key);

// Builds the directory list: the program's directory, then the "dllpath" list (a value starting
// with '$' names an environment variable holding the list), or without one the VQLIB list. Lists
// separate entries with ';' or ':'. An entry is kept only if it is an absolute path naming an
// existing directory that no other user may write to; the others are dropped, with a warning for
// all but a missing directory. Never contains the current directory.
std::vector<std::string> LibBuildSearchPath(const LibPathSources& sources);

// True when a user other than the caller (and root) may change the file or directory: it is
// writable by its group or by everyone (a directory with the sticky bit excepted) or owned by
// another user.
bool LibWritableByOthers(const std::string& path);

// Resolves a library name to the full path of its file: a name containing '/' is a path (made
// absolute; ".so" added when its last component has no '.'), loaded as given; any other name gets
// ".so" when it has no '.' and is looked up in the directories of `searchPath` in order, skipping
// (with a warning) files that other users may write to. Nothing when no file is found.
std::optional<std::string> LibResolveName(const std::string& name,
                                          const std::vector<std::string>& searchPath);

// ---- The library table
// ---------------------------------------------------------------------------

// Creates the library table (entry 0 "Built-Ins"), builds the search path from `sources` and
// installs the table in the interpreter. Any table that exists already is shut down first.
void LibInit(const LibPathSources& sources);
// As LibInit with the sources of this process.
void LibInit();
// Frees every loaded library and the table, and gives the interpreter back its built-ins-only
// table.
void LibShutdown();

// The search path in use (empty before LibInit).
const std::vector<std::string>& LibSearchPath();

// Finds or registers "vqstart" and loads and initialises it. Its absence is not an error. True
// when the start-up library is loaded.
bool LibLoadStartup();
// When a command string has a library prefix that names no library that is known or can be
// found, reports "library 'name' not found in: ..." with the directories searched (a failure) and
// answers true. Running such a command fails without a word; batch mode asks why.
bool LibReportMissingPrefix(const char* command);

// Internal operations (indices are those of the interpreter's seam; -1 means none).
int LibFindByModule(const char* name);
int LibRegister(const char* name);
int LibLoadAndInit(int index, bool initialise);

// Inspection for tests: the number of entries (entry 0 included), the table's capacity, an
// entry's module name and path, busy count, whether it is loaded, and the library whose vq_init
// runs (0 when none).
int LibCount();
size_t LibCapacity();
std::string LibModuleName(int index);
std::string LibPath(int index);
int LibBusy(int index);
bool LibLoaded(int index);
int LibInitialising();

}  // namespace vq
