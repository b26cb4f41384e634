// Projects: a project is a text file listing paths and shell patterns, one per line, relative to
// the project file's directory. Opening it opens every file it names and records it in the
// "PROJECTS" history, which feeds the project list menu.
#include <glob.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

std::string g_currentProject;

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Open(const std::string& path) {
  return BufEditFile(path.c_str()) != nullptr;
}

}  // namespace
}  // namespace vqstart

using namespace vqstart;

// Opens a project's files. Entries that name nothing are reported and skipped. The number of
// files opened, or -1 when the project file cannot be read.
VQSTART_EXPORT int ProjOpen(const char* name, int /*flags*/) {
  if (name == nullptr || *name == '\0') return -1;
  std::ifstream in(name);
  if (!in) {
    MsgPrintf(2, "Unable to open project %s.", name);
    return -1;
  }
  const std::string project = name;
  const size_t slash = project.rfind('/');
  const std::string base = slash == std::string::npos ? "" : project.substr(0, slash + 1);
  int opened = 0;
  int missing = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t end = line.find_last_not_of(" \t");
    std::string entry = line.substr(start, end - start + 1);
    if (entry[0] != '/') entry = base + entry;
    if (entry.find_first_of("*?[") != std::string::npos) {
      glob_t found{};
      if (glob(entry.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
          if (IsFile(found.gl_pathv[i]) && Open(found.gl_pathv[i])) ++opened;
        }
      } else {
        ++missing;
        MsgPrintf(1, "Project %s: nothing matches %s.", name, entry.c_str());
      }
      globfree(&found);
    } else if (IsFile(entry)) {
      if (Open(entry)) ++opened;
    } else {
      ++missing;
      MsgPrintf(1, "Project %s: %s not found.", name, entry.c_str());
    }
  }
  g_currentProject = project;
  if (HistFindEntry("PROJECTS", name) < 0) HistNewEntry("PROJECTS", name, 1);
  MenuUpdateList(0x500);
  if (missing == 0) MsgPrintf(0, "Project %s: %d files opened.", name, opened);
  return opened;
}

// Non-zero when the named project (none given: any project) is the one opened last.
VQSTART_EXPORT int ProjQCurrent(const char* name) {
  if (g_currentProject.empty()) return 0;
  if (name == nullptr || *name == '\0') return 1;
  return g_currentProject == name ? 1 : 0;
}

namespace vqstart {
namespace {

// A project file's name asked on the message line with the projects' history; empty when
// cancelled.
std::string AskProject(const char* prompt) {
  char* text = MsgPrompt(prompt, g_currentProject.c_str(), "PROJECTS");
  if (text == nullptr) return "";
  std::string name = text;
  StrFree(text);
  const size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

}  // namespace
}  // namespace vqstart

// Project Open: asks for a project file and opens its files.
VQSTART_EXPORT int VqProjectOpen(void) {
  const std::string name = AskProject("Project file: ");
  return name.empty() ? 0 : ProjOpen(name.c_str(), 1);
}

// Project Load Files: opens the current project's files again (asks for one when none is open).
VQSTART_EXPORT int VqProjectLoad(void) {
  if (g_currentProject.empty()) return VqProjectOpen();
  const std::string name = g_currentProject;
  return ProjOpen(name.c_str(), 1);
}

// Project New and Edit: the project file itself in a buffer, to list its paths and patterns one
// per line. New asks for the name; Edit takes the current project's.
VQSTART_EXPORT int VqProjectEdit(int askName) {
  std::string name = askName ? AskProject("New project file: ") : g_currentProject;
  if (name.empty()) {
    if (!askName) MsgMessage("No project is open.");
    return 0;
  }
  if (BufEditFile(name.c_str()) == nullptr) return -1;
  MsgMessage("One path or pattern per line; save it, then Project Open.");
  return 1;
}

// Project Close: the project is no longer current; its files stay open.
VQSTART_EXPORT int VqProjectClose(void) {
  if (g_currentProject.empty()) {
    MsgMessage("No project is open.");
    return 0;
  }
  MsgPrintf(0, "Project %s closed; its files stay open.", g_currentProject.c_str());
  g_currentProject.clear();
  return 1;
}
