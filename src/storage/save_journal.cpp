// Notes of saves in progress, checked at the next start.
#include "storage/save_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "ground/errors.h"
#include "storage/rescue.h"

namespace vq {
namespace {

std::string JournalDirectory() {
  const std::string state = StateDirectory();
  return state.empty() ? state : state + "/saves";
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The process that wrote a note is still running (or cannot be asked about).
bool WriterRunning(const std::string& name) {
  const long pid = std::strtol(name.c_str(), nullptr, 10);
  if (pid <= 0) return false;
  if (pid == ::getpid()) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void Warn(const std::string& text) {
  ErrReportText(ReportKind::kWarning, "Interrupted save", text.c_str());
}

}  // namespace

std::string SaveJournalBegin(SaveNoteKind kind, const std::string& target,
                             const std::string& file) {
  static std::atomic<int> counter{0};
  const std::string dir = JournalDirectory();
  if (dir.empty()) return {};
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
  }
  const std::string note =
      dir + "/" + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".save";
  const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const std::string text = std::string(kind == SaveNoteKind::kTemporary ? "temporary" : "restore") +
                           "\n" + target + "\n" + file + "\n";
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!ok) {
    ::unlink(note.c_str());
    return {};
  }
  return note;
}

void SaveJournalEnd(const std::string& note) {
  if (!note.empty()) ::unlink(note.c_str());
}

void SaveJournalCheck() {
  const std::string dir = JournalDirectory();
  if (dir.empty()) return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 5 && name.ends_with(".save")) names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    if (WriterRunning(name)) continue;
    const std::string note = dir + "/" + name;
    std::ifstream in(note);
    std::string kind, target, file;
    std::getline(in, kind);
    std::getline(in, target);
    std::getline(in, file);
    if (file.empty() || !Exists(file)) {
      ::unlink(note.c_str());  // the save finished, or the file was dealt with
      continue;
    }
    if (kind == "temporary") {
      // The target was never touched by this save: the unfinished copy is worth nothing.
      ::unlink(file.c_str());
      ::unlink(note.c_str());
      Warn("A save of \"" + target + "\" was cut short; its unfinished temporary file \"" + file +
           "\" was removed. \"" + target + "\" holds its text from before or after that save.");
    } else {
      // Reported at every start until the copy is gone: it may be the only good text.
      Warn("A save of \"" + target + "\" that wrote over the file in place was cut short: \"" +
           target + "\" may hold part new and part old text. Its old text is in \"" + file +
           "\": compare the two, keep the right one, then delete \"" + file + "\".");
    }
  }
}

}  // namespace vq
