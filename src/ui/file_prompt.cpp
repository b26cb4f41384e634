// The file-name prompt of the file commands ("File: ", "Output filename: "): a line prompt with
// its history and completion of file names on Tab.
//
// Completion looks at the directory part of the response as typed (relative to the working
// directory; a leading "~/" is the home directory) and lists, in byte order, the names there that
// start with the last part; hidden names only when that part starts with a dot. The first Tab
// puts the first match in place (a directory gets a "/" after it), each further Tab in a row the
// next one, round again after the last. When the only match is a directory, the next Tab goes on
// inside it. Without a match the response stays as it was.
#include "ui/file_prompt.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/os_files.h"
#include "ui/message_line.h"
#include "velquill/util.h"

namespace vq::ui {
namespace {

struct Completion {
  std::string directoryAsTyped;  // the response up to its last '/'
  std::vector<std::string> matches;
  int firstTab = 0;  // the Tab of the row that listed the matches
};

Completion& C() {
  static Completion completion;
  return completion;
}

std::string Expand(const std::string& directory) {
  if (directory.empty()) return ".";
  if (directory[0] == '~' && (directory.size() == 1 || directory[1] == '/')) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home + directory.substr(1);
  }
  return directory;
}

}  // namespace

std::vector<std::string> FileNameMatches(const std::string& response, std::string* directory) {
  const size_t slash = response.rfind('/');
  const std::string typed = slash == std::string::npos ? "" : response.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? response : response.substr(slash + 1);
  const std::string where = Expand(typed);
  std::vector<std::string> names = os::ListDirectory(where.c_str());
  std::vector<std::string> matches;
  for (std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name[0] == '.' && (prefix.empty() || prefix[0] != '.')) continue;
    struct stat st {};
    const std::string full = (where.back() == '/' ? where : where + "/") + name;
    if (os::Stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) name += '/';
    matches.push_back(std::move(name));
  }
  std::sort(matches.begin(), matches.end());
  if (directory) *directory = typed;
  return matches;
}

std::string CompleteFileName(const std::string& response, int repeat) {
  Completion& c = C();
  const bool intoDirectory = repeat > 0 && c.matches.size() == 1 && c.matches[0].back() == '/' &&
                             response == c.directoryAsTyped + c.matches[0];
  if (repeat == 0 || intoDirectory) {
    c.matches = FileNameMatches(response, &c.directoryAsTyped);
    c.firstTab = repeat;
  }
  if (c.matches.empty()) return response;
  const size_t index = static_cast<size_t>(repeat - c.firstTab) % c.matches.size();
  return c.directoryAsTyped + c.matches[index];
}

char* FilePrompt(const char* prompt, const char* history) {
  const PromptResult r =
      LinePrompt(prompt ? prompt : "", "", history ? history : "", CompleteFileName);
  return r.accepted ? StrNew(r.text.c_str()) : nullptr;
}

}  // namespace vq::ui
