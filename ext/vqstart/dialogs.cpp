// The questions the editor asks through the start-up library: which modified buffers to save when
// quitting, and the title of an editing window.
#include <string>
#include <vector>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

std::vector<HBUFFER> g_modified;

int CollectModified(const char*) {
  if (BufQModified()) g_modified.push_back(BufQCurrentBuffer());
  return 1;
}

// The modified ordinary buffers, in ring order.
std::vector<HBUFFER> ModifiedBuffers() {
  g_modified.clear();
  BufEnumerate("", CollectModified, 0);
  std::vector<HBUFFER> result;
  result.swap(g_modified);
  return result;
}

std::string NameOfCurrent() {
  const char* output = BufQOutputName();
  if (output != nullptr && *output) return output;
  const char* file = BufQFilename();
  if (file != nullptr && *file) return file;
  const char* name = BufQName();
  return name != nullptr && *name ? name : "<untitled>";
}

// Asks a single-key question on the message line whose answer is one letter of `allowed` (either
// case); Enter alone gives `enter`. 0 when cancelled with Esc or Ctrl+C.
int Choose(const std::string& question, const char* allowed, int enter) {
  std::string keys = allowed;
  for (const char* a = allowed; *a; ++a) keys += static_cast<char>(*a & ~0x20);
  keys += '\r';
  const int answer = MsgConfirm(question.c_str(), keys.c_str());
  if (answer == 0) return 0;
  return answer == '\r' ? enter : (answer | 0x20);
}

// Saves the current buffer with the editor's own messages; false when it could not be written.
bool SaveCurrent() {
  return WriteBuffer() == 0;
}

}  // namespace

std::string Env(const char* name) {
  char* value = SysGetEnv(name);
  std::string text = value != nullptr ? value : "";
  if (value != nullptr) StrFree(value);
  return text;
}

}  // namespace vqstart

using namespace vqstart;

// The quit question: save every modified buffer (Enter or a), ask about each one (e), discard
// the changes (n or d) or cancel (c or Esc). 0 refuses the quit (cancelled, or a save failed); 1
// lets it go on.
VQSTART_EXPORT int DlgBufferSave(int /*flags*/, const char* caption) {
  const std::vector<HBUFFER> buffers = ModifiedBuffers();
  if (buffers.empty()) return 1;
  const HBUFFER current = BufQCurrentBuffer();
  // A buffer asked about or saved (its save may ask for a name) is shown meanwhile: in a window
  // that shows it already, made current, else in the current window. Afterwards the current
  // window is the one it was, with its own buffer.
  const HWINDOW window = WinQCurrentWindow();
  const HBUFFER shown = window != nullptr ? WinQAttached(window) : nullptr;
  const auto take = [window](HBUFFER b) {
    if (window != nullptr && WinFindBufferWindow(b, 0, 1, 0) == nullptr &&
        WinQIsValidHandle(window)) {
      WinSetCurrentWindow(window);
      WinAttachBuf(window, b);
    }
    BufSetCurrentBuffer(b);
    if (window != nullptr) WinUpdate();
  };
  // The caption belongs to a dialog box; on the message line the question says it all.
  (void)caption;
  const size_t n = buffers.size();
  std::string prompt = std::to_string(n) + (n == 1 ? " buffer has" : " buffers have") +
                       " been modified. Save [a]ll/[e]ach/[n]o/[c]ancel?";
  // Yes and No answer as the editor's own question does: save all, or discard.
  int answer = Choose(prompt, "aedcyn", 'a');
  if (answer == 'y') answer = 'a';
  if (answer == 'n') answer = 'd';
  int result = 1;
  switch (answer) {
    case 'a':
      for (HBUFFER b : buffers) {
        if (BufQIsValidHandle(b) == 0) continue;
        take(b);
        if (!SaveCurrent()) {
          result = 0;
          break;
        }
      }
      break;
    case 'e':
      for (HBUFFER b : buffers) {
        if (BufQIsValidHandle(b) == 0) continue;
        take(b);
        const std::string name = NameOfCurrent();
        const std::string question =
            "Save " + name.substr(name.rfind('/') + 1) + "? [y]es/[n]o/[c]ancel";
        const int each = Choose(question, "ync", 'y');
        if (each == 'y') {
          if (!SaveCurrent()) {
            result = 0;
            break;
          }
        } else if (each != 'n') {
          result = 0;
          break;
        }
      }
      break;
    case 'd':
      break;
    default:  // 'c', Esc or Ctrl-C
      result = 0;
      break;
  }
  if (window != nullptr && WinQIsValidHandle(window)) {
    WinSetCurrentWindow(window);
    if (BufQIsValidHandle(shown) && WinQAttached(window) != shown) WinAttachBuf(window, shown);
  }
  if (BufQIsValidHandle(current)) BufSetCurrentBuffer(current);
  return result;
}

// The title of an editing window: the file's name, " *" when modified, and its directory
// relative to the current one ("~" for the home directory, the full path elsewhere).
VQSTART_EXPORT void SetWindowTitle(HWINDOW window) {
  if (window == nullptr) window = WinQCurrentWindow();
  if (window == nullptr || !WinQIsValidHandle(window)) return;
  const HBUFFER buffer = WinQAttached(window);
  if (buffer == nullptr) {
    WinSetTitle(window, "<no buffer attached>");
    return;
  }
  static bool busy = false;  // making the buffer current may refresh titles again
  if (busy) return;
  busy = true;
  const HBUFFER current = BufQCurrentBuffer();
  if (current != buffer) BufSwitchBuffer(buffer);
  // A buffer saved under another name (Save As) is titled after the file it now saves to.
  const char* output = BufQOutputName();
  std::string file = output != nullptr && *output ? output
                     : BufQFilename() != nullptr  ? BufQFilename()
                                                  : "";
  const std::string name = BufQName() != nullptr ? BufQName() : "";
  const bool modified = BufQModified() != 0;
  if (current != buffer && current != nullptr) BufSwitchBuffer(current);
  busy = false;

  std::string title;
  if (file.empty()) {
    title = name.empty() ? "Untitled" : name;
  } else {
    const size_t slash = file.rfind('/');
    title = slash == std::string::npos ? file : file.substr(slash + 1);
    std::string dir = slash == std::string::npos ? "" : file.substr(0, slash);
    if (slash == 0) dir = "/";
    char* cwdText = SysQCwd(0);
    const std::string cwd = cwdText != nullptr ? cwdText : "";
    if (cwdText != nullptr) StrFree(cwdText);
    const std::string home = Env("HOME");
    if (dir == cwd || dir.empty()) {
      dir.clear();
    } else if (!cwd.empty() && dir.compare(0, cwd.size() + 1, cwd + "/") == 0 && cwd != "/") {
      dir = dir.substr(cwd.size() + 1);
    } else if (cwd == "/" && dir.size() > 1) {
      dir = dir.substr(1);
    } else if (!home.empty() && home != "/" &&
               (dir == home || dir.compare(0, home.size() + 1, home + "/") == 0)) {
      dir = "~" + dir.substr(home.size());
    }
    if (modified) title += " *";
    if (!dir.empty()) title += " (" + dir + ")";
    WinSetTitle(window, title.c_str());
    return;
  }
  if (modified) title += " *";
  WinSetTitle(window, title.c_str());
}
