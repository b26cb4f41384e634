// History lists: named, ordered lists of strings that remember what was typed into prompts.
//
// The table is a growing array of lists in order of creation; a list's number is its index and a
// name is never removed. A list's entries are absent until its first entry or a non-zero limit;
// index 0 is the oldest entry. Each entry is its own heap string, so that the pointer
// HistEntryName hands out stays valid while entries around it move, until the entry itself is
// dropped, deleted or cleared.
//
// The file keeps the table between runs, one line per item, with backslash, CR and LF escaped:
//   velquill history 1
//   list <limit> <count> <name>
//   <count entry lines>
// Anything else (a bad header, a count that runs past the end, an over-long line) makes the whole
// file damaged: it is ignored with a warning, never half read.
#include "ui/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/os_files.h"
#include "storage/rescue.h"
#include "velquill/ui.h"

namespace vq::ui {
namespace {

// Holds a list's entries and its limit; a limit of 0 means no limit, since Append only drops an
// entry when the limit is above 0.
struct Entries {
  int limit = 0;
  std::vector<std::unique_ptr<std::string>> items;  // oldest first
};

// A null entries pointer stands for both no entries and a limit of 0, so lists that were never
// given either cost only their name.
struct List {
  std::string name;
  std::unique_ptr<Entries> entries;  // null: no entry list yet
};

// A list's number is its index here, so lists are only ever appended, never removed or reordered,
// except when HistReset or a loaded file replaces the whole table.
std::vector<List>& Table() {
  static std::vector<List> table;
  return table;
}

// The first line of the file must equal this exactly; any other first line makes the file damaged.
constexpr const char* kHeader = "velquill history 1";
// Bounds that a sound file never reaches; a file past them is taken as damaged.
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr size_t kMaxLineBytes = 64u << 10;
// Parse refuses a file once it has already built this many lists, before taking another.
constexpr long kMaxLists = 100000;

// Linear search by exact name; with duplicate names (HistAddName does not check) the first list in
// creation order wins.
int Find(const char* name) {
  if (name == nullptr) return -1;
  const std::vector<List>& t = Table();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Looks up without creating; GetList below goes through HistGetName and adds a missing name.
List* ListNamed(const char* name) {
  const int index = Find(name);
  return index < 0 ? nullptr : &Table()[static_cast<size_t>(index)];
}

List* GetList(const char* name) {
  const int index = HistGetName(name);
  return index < 0 ? nullptr : &Table()[static_cast<size_t>(index)];
}

int Count(const List& list) {
  return list.entries ? static_cast<int>(list.entries->items.size()) : 0;
}

// Appends as the newest entry, dropping the oldest when the limit is reached; the count before.
int Append(List& list, const char* text) {
  if (!list.entries) list.entries = std::make_unique<Entries>();
  Entries& e = *list.entries;
  const int before = static_cast<int>(e.items.size());
  if (e.limit > 0 && before >= e.limit) e.items.erase(e.items.begin());
  e.items.push_back(std::make_unique<std::string>(text));
  return before;
}

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// A lone trailing backslash or any escape other than \\, \n and \r gives nullopt, which Parse
// turns into a damaged file.
std::optional<std::string> Unescape(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    switch (line[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Splits the file into lines; false when a line is too long or the text does not end a line.
bool SplitLines(const std::string& text, std::vector<std::string>& lines) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos || end - start > kMaxLineBytes) return false;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// Needs at least one digit and stops as soon as the value passes max, so the long cannot overflow;
// p is left on the first non-digit.
bool ParseNumber(const char*& p, long max, long& out) {
  if (*p < '0' || *p > '9') return false;
  long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > max) return false;
  }
  out = value;
  return true;
}

// Parses the whole text into a new table; nullopt when anything is out of place.
std::optional<std::vector<List>> Parse(const std::string& text) {
  std::vector<std::string> lines;
  if (!SplitLines(text, lines) || lines.empty() || lines[0] != kHeader) return std::nullopt;
  std::vector<List> table;
  size_t i = 1;
  while (i < lines.size()) {
    const std::string& head = lines[i++];
    if (head.compare(0, 5, "list ") != 0) return std::nullopt;
    const char* p = head.c_str() + 5;
    long limit = 0, count = 0;
    if (!ParseNumber(p, 0x7FFFFFFF, limit) || *p++ != ' ') return std::nullopt;
    // Bounding the count by the lines still left keeps the entry loop below from reading past the
    // end.
    if (!ParseNumber(p, static_cast<long>(lines.size() - i), count) || *p++ != ' ') {
      return std::nullopt;
    }
    // More entries than the limit allows cannot come from Serialise, so the file is taken as
    // damaged.
    if (limit > 0 && count > limit) return std::nullopt;
    List list;
    // The name is the rest of the line and may contain spaces, since Escape leaves them alone.
    const std::optional<std::string> name = Unescape(p);
    if (!name || name->empty() || static_cast<long>(table.size()) >= kMaxLists) {
      return std::nullopt;
    }
    list.name = *name;
    // Mirrors the in-memory rule: an entry list exists only with entries or a non-zero limit, so a
    // list saved by HistSetLimit with no entries gets its limit back.
    if (count > 0 || limit > 0) {
      list.entries = std::make_unique<Entries>();
      list.entries->limit = static_cast<int>(limit);
    }
    for (long k = 0; k < count; ++k) {
      const std::optional<std::string> entry = Unescape(lines[i++]);
      if (!entry) return std::nullopt;
      list.entries->items.push_back(std::make_unique<std::string>(*entry));
    }
    table.push_back(std::move(list));
  }
  return table;
}

// A list without an entry list is written as limit 0 and count 0.
std::string Serialise() {
  std::string out = kHeader;
  out += '\n';
  for (const List& list : Table()) {
    out += "list " + std::to_string(list.entries ? list.entries->limit : 0) + ' ' +
           std::to_string(Count(list)) + ' ' + Escape(list.name) + '\n';
    if (!list.entries) continue;
    for (const auto& item : list.entries->items) out += Escape(*item) + '\n';
  }
  return out;
}

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Loops over short writes; a zero-byte write sets EIO so the caller's strerror message has a
// cause.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = os::Write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Failures are ignored here; an unusable directory shows up when the temporary file cannot be
// created.
void MakeDirectories(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') os::Mkdir(dir.substr(0, i).c_str(), 0700);
  }
}

}  // namespace

void HistReset() {
  Table().clear();
}

std::vector<std::string> HistNewestFirst(const char* name) {
  std::vector<std::string> out;
  const List* list = ListNamed(name);
  if (list == nullptr || !list->entries) return out;
  for (auto it = list->entries->items.rbegin(); it != list->entries->items.rend(); ++it) {
    out.push_back(**it);
  }
  return out;
}

std::string HistFilePath() {
  const std::string state = StateDirectory();
  return state.empty() ? state : state + "/history";
}

// A missing file is not an error and keeps the current table; the table is replaced only when the
// whole file parses.
bool HistLoadFile(const std::string& path, std::string& warning) {
  const int fd = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    warning = SystemError("The history file " + path + " could not be read", errno);
    return false;
  }
  std::string text;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = os::Read(fd, chunk, sizeof chunk);
    if (n < 0) {
      warning = SystemError("The history file " + path + " could not be read", errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
    // Reading stops once past the bound, and the size check below then treats the file as damaged
    // instead of parsing a truncated text.
    if (text.size() > kMaxFileBytes) break;
  }
  os::Close(fd);
  if (!ok) return false;
  std::optional<std::vector<List>> table;
  if (text.size() <= kMaxFileBytes) table = Parse(text);
  if (!table) {
    warning = "The history file " + path + " is damaged and was ignored.";
    return false;
  }
  Table() = std::move(*table);
  return true;
}

// Writes a uniquely named temporary file, syncs it and renames it over the path, so the old file
// stays whole if anything fails; the temporary is unlinked on every failure after it is created.
bool HistSaveFile(const std::string& path, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (slash != std::string::npos && slash > 0) MakeDirectories(dir);
  const std::string text = Serialise();
  std::string temp;
  int fd = -1;
  // The name carries the process id and an attempt number, and O_EXCL skips names already taken,
  // up to 100 tries.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(attempt);
    fd = os::Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = SystemError("The history could not be saved in " + dir, errno);
    return false;
  }
  const bool written = WriteAll(fd, text) && os::FSync(fd) == 0;
  // Kept before Close can overwrite errno, so the message reports the write or sync failure rather
  // than the close's.
  const int writeError = errno;
  if (os::Close(fd) != 0 || !written) {
    os::Unlink(temp.c_str());
    error =
        SystemError("The history could not be written to " + temp, written ? errno : writeError);
    return false;
  }
  if (os::Rename(temp.c_str(), path.c_str()) != 0) {
    error = SystemError("The history could not be put in place as " + path, errno);
    os::Unlink(temp.c_str());
    return false;
  }
  // Syncing the directory makes the rename itself durable; a failure here no longer affects the
  // result.
  const int dirFd = os::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    os::FSync(dirFd);
    os::Close(dirFd);
  }
  return true;
}

}  // namespace vq::ui

using namespace vq::ui;

// Always adds a new list, even when the name already exists; the new number is the table's last
// index.
int HistAddName(const char* name) {
  if (name == nullptr) return -1;
  std::vector<List>& t = Table();
  t.push_back(List{name, nullptr});
  return static_cast<int>(t.size() - 1);
}

int HistFindName(const char* name) {
  return Find(name);
}

// Find or create: the usual way to get a list number by name.
int HistGetName(const char* name) {
  const int index = Find(name);
  return index >= 0 ? index : HistAddName(name);
}

int HistNumEntries(int list) {
  const std::vector<List>& t = Table();
  if (list < 0 || static_cast<size_t>(list) >= t.size()) return 0;
  return Count(t[static_cast<size_t>(list)]);
}

// Index 0 is the oldest entry; null for an unknown list or an index out of range.
const char* HistEntryName(int list, int index) {
  const std::vector<List>& t = Table();
  if (list < 0 || static_cast<size_t>(list) >= t.size()) return nullptr;
  const List& l = t[static_cast<size_t>(list)];
  if (index < 0 || index >= Count(l)) return nullptr;
  return l.entries->items[static_cast<size_t>(index)]->c_str();
}

// Unlike HistNewEntry, the list must already exist; returns Append's count before adding.
int HistAddEntry(const char* name, const char* text) {
  List* list = ListNamed(name);
  if (list == nullptr || text == nullptr) return -1;
  return Append(*list, text);
}

// With noRepeat set, text equal to the newest entry is not added again and -1 is returned; the
// list is created if missing.
int HistNewEntry(const char* name, const char* text, int noRepeat) {
  List* list = GetList(name);
  if (list == nullptr || text == nullptr) return -1;
  if (noRepeat != 0 && Count(*list) > 0 && *list->entries->items.back() == text) return -1;
  return Append(*list, text);
}

// Going through GetList, a lookup in an unknown list creates it empty.
int HistFindEntry(const char* name, const char* text) {
  List* list = GetList(name);
  if (list == nullptr || text == nullptr || !list->entries) return -1;
  const auto& items = list->entries->items;
  for (size_t i = 0; i < items.size(); ++i) {
    if (*items[i] == text) return static_cast<int>(i);
  }
  return -1;
}

int HistGetEntry(const char* name, const char* text) {
  if (HistFindEntry(name, text) < 0) return -1;
  return HistAddEntry(name, text);
}

// Entries after the deleted one shift down by one index.
int HistDelEntry(const char* name, int index) {
  List* list = ListNamed(name);
  if (list == nullptr || index < 0 || index >= Count(*list)) return -1;
  auto& items = list->entries->items;
  items.erase(items.begin() + index);
  // The last entry takes the entry list with it, limit and all.
  if (items.empty()) list->entries.reset();
  return 0;
}

// Indexes are taken after the entry is removed; a target past the end is clamped to the last
// place, so with 4 entries moving 0 to 9 makes the oldest entry the newest.
int HistMoveEntry(const char* name, int to, int from) {
  List* list = ListNamed(name);
  if (list == nullptr || to < 0 || from < 0) return -1;
  const int count = Count(*list);
  if (count == 0 || from >= count) return -1;
  if (to >= count) to = count - 1;
  if (to == from) return 0;
  auto& items = list->entries->items;
  std::unique_ptr<std::string> moving = std::move(items[static_cast<size_t>(from)]);
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, std::move(moving));
  return 0;
}

// Resetting the entry list drops the limit too; HistQLimit then reports 0.
int HistClear(const char* name) {
  List* list = ListNamed(name);
  if (list == nullptr) return -1;
  list->entries.reset();
  return 0;
}

// -1 for an unknown list, 0 for no limit.
int HistQLimit(const char* name) {
  const List* list = ListNamed(name);
  if (list == nullptr) return -1;
  return list->entries ? list->entries->limit : 0;
}

// A negative limit counts as none; lowering it below the count drops the oldest, so 5 entries with
// limit 2 keep only the two newest.
int HistSetLimit(const char* name, int limit) {
  List* list = ListNamed(name);
  if (list == nullptr) return -1;
  if (limit < 0) limit = 0;
  if (!list->entries) {
    if (limit == 0) return 0;
    list->entries = std::make_unique<Entries>();
  }
  auto& items = list->entries->items;
  if (limit > 0 && static_cast<int>(items.size()) > limit) {
    items.erase(items.begin(), items.end() - limit);
  }
  list->entries->limit = limit;
  return 0;
}
