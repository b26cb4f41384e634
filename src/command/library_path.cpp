// The library search path: where extension libraries are looked for, read from the program's
// directory, the profile's "dllpath" value and the VQLIB environment variable, and how a library
// name becomes the path of its file. Directories and files that another user could write to are
// refused, so that the search path cannot be used to make the editor run someone else's code.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "command/library.h"
#include "ground/errors.h"
#include "platform/path.h"

namespace vq {
namespace {

// Strips spaces, tabs, CR and LF from both ends, so profile lines ending in CRLF compare cleanly;
// an empty or all-blank string gives an empty one, e.g. "  a b \r" becomes "a b".
std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Strings of different length never match; each byte is lowered as an unsigned char, because
// tolower on a negative char value is undefined.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// An unset variable gives nothing, while a set but empty one gives an empty string; callers tell
// the two apart.
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Reports a warning and returns, so the caller goes on with the next entry or file.
void Warn(const std::string& text) {
  ErrReportText(ReportKind::kWarning, "Warning", text.c_str());
}

// stat follows symbolic links, so a link to a regular file counts; a missing path or a directory
// does not.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The last path component has no '.'.
bool LacksExtension(const std::string& path) {
  // Only the text after the last '/' is searched, so "/opt/v1.2/ext" lacks an extension and later
  // gets ".so", while "ext.tar" keeps its name.
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.find('.', start) == std::string::npos;
}

}  // namespace

// Reads line by line and returns the first matching key of a matching section; a section header
// switches matching on or off for the lines after it, so a key is found in whichever matching
// section comes first.
std::optional<std::string> IniReadValue(const std::string& file, const std::string& section,
                                        const std::string& key) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A '[' line without ']' switches matching off; for "[ Velquill ]" the text between the
      // brackets is " Velquill ", trimmed before comparing.
      inSection =
          close != std::string::npos && EqualNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The value is everything after the first '=', so it may itself contain '='; lines without '='
    // were skipped above.
    if (EqualNoCase(Trim(line.substr(0, equals)), key)) return Trim(line.substr(equals + 1));
  }
  return std::nullopt;
}

LibPathSources LibPathSourcesOfProcess() {
  LibPathSources sources;
  char exe[4096];
  // readlink does not add a terminating nul and returns the length, which is why the string is
  // built from `n`; on failure programDir stays empty and is later skipped.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    const std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // For an executable in the root, "/vq" has its slash at 0, giving "/" rather than an empty
    // string.
    if (slash != std::string::npos) sources.programDir = slash == 0 ? "/" : path.substr(0, slash);
  }
  std::string config;
  const std::optional<std::string> xdg = Env("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise HOME plus "/.config", and
  // with neither no profile is read.
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') {
    config = *xdg;
  } else if (const std::optional<std::string> home = Env("HOME"); home && !home->empty()) {
    config = *home + "/.config";
  }
  if (!config.empty()) {
    sources.dllpath = IniReadValue(config + "/velquill/velquill.ini", "Velquill", "dllpath");
    // An empty "dllpath" value counts as absent, so VQLIB then applies.
    if (sources.dllpath && sources.dllpath->empty()) sources.dllpath.reset();
  }
  sources.vqlib = Env("VQLIB");
  return sources;
}

bool LibWritableByOthers(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Any owner other than the caller or root counts as writable by others, whatever the mode bits;
  // a path that cannot be stat'ed counts as not writable.
  if (st.st_uid != ::getuid() && st.st_uid != 0) return true;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
  // A sticky directory such as one with mode 01777 owned by root passes; mode 0775 on a file or
  // non-sticky directory fails.
  return !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX));
}

std::vector<std::string> LibBuildSearchPath(const LibPathSources& sources) {
  std::vector<std::string> dirs;
  // Checks run in order: empty skipped, relative warned, normalised, must be a directory, must not
  // be writable by others, then duplicates dropped; an entry NormalizePath rejects is dropped
  // silently.
  auto add = [&](const std::string& entry, bool quietWhenMissing) {
    if (entry.empty()) return;
    if (entry[0] != '/') {
      Warn("Library path entry \"" + entry + "\" ignored: not an absolute path.");
      return;
    }
    const std::optional<std::string> full = NormalizePath(entry);
    if (!full) return;
    struct stat st {};
    if (::stat(full->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (!quietWhenMissing) Warn("Library path entry \"" + *full + "\" ignored: not a directory.");
      return;
    }
    if (LibWritableByOthers(*full)) {
      Warn("Library directory \"" + *full + "\" ignored: other users may write to it.");
      return;
    }
    // Duplicates are compared after normalisation, so the first occurrence keeps its place in the
    // search order.
    for (const std::string& known : dirs) {
      if (known == *full) return;
    }
    dirs.push_back(*full);
  };
  add(sources.programDir, true);

  std::string list;
  // A "dllpath" value replaces VQLIB entirely; VQLIB is read only when the profile has none.
  // "$VQDIRS" reads the list from VQDIRS, and an unset variable gives an empty list.
  if (sources.dllpath) {
    list = *sources.dllpath;
    if (!list.empty() && list[0] == '$') {
      const std::optional<std::string> value = Env(Trim(list.substr(1)).c_str());
      list = value ? *value : std::string();
    }
  } else if (sources.vqlib) {
    list = *sources.vqlib;
  }
  size_t start = 0;
  // The `<=` visits a trailing empty segment: "/a;;/b:" gives "/a", "", "/b", "", and the empty
  // ones are skipped by add. Since ':' also separates, a directory name containing ':' cannot be
  // listed.
  while (start <= list.size()) {
    size_t end = list.find_first_of(";:", start);
    if (end == std::string::npos) end = list.size();
    add(Trim(list.substr(start, end - start)), true);
    start = end + 1;
  }
  return dirs;
}

std::optional<std::string> LibResolveName(const std::string& name,
                                          const std::vector<std::string>& searchPath) {
  const std::string trimmed = Trim(name);
  if (trimmed.empty()) return std::nullopt;
  // A name with a '/' bypasses the search path, so both its directory and the file itself must
  // pass the writability check here.
  if (trimmed.find('/') != std::string::npos) {
    std::optional<std::string> full = NormalizePath(trimmed);
    if (!full) return std::nullopt;
    if (LacksExtension(*full)) *full += ".so";
    if (!IsRegularFile(*full)) return std::nullopt;
    // Named by its path, a library passes the same checks as one found on the search path.
    const size_t slash = full->rfind('/');
    // A file directly in the root has its slash at 0, so its directory is "/".
    const std::string dir = slash == 0 ? "/" : full->substr(0, slash);
    if (LibWritableByOthers(dir)) {
      Warn("Library \"" + *full + "\" ignored: other users may write to its directory.");
      return std::nullopt;
    }
    if (LibWritableByOthers(*full)) {
      Warn("Library \"" + *full + "\" ignored: other users may write to it.");
      return std::nullopt;
    }
    return full;
  }
  std::string file = trimmed;
  // ".so" is added only when the name has no '.' at all: "spell" becomes "spell.so", "spell.v2"
  // stays as is.
  if (file.find('.') == std::string::npos) file += ".so";
  // Directories are tried in search-path order; a file others may write to is skipped with a
  // warning and the search goes on, so a later directory may still supply the library.
  for (const std::string& dir : searchPath) {
    // Avoids "//file" when the directory is the root.
    const std::string path = dir == "/" ? "/" + file : dir + "/" + file;
    if (!IsRegularFile(path)) continue;
    if (LibWritableByOthers(path)) {
      Warn("Library \"" + path + "\" ignored: other users may write to it.");
      continue;
    }
    return path;
  }
  return std::nullopt;
}

}  // namespace vq
