// F1 help: a read-only buffer listing the keys in force, taken from the keymaps so that it stays
// true when the user rebinds them, how to reach the command prompt, and every built-in function
// with its parameters and what it does, from the editor's own help table.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

constexpr const char* kHelpBuffer = "*Help*";

// The buffer the help took the place of, for F1 pressed again in the help.
HBUFFER g_beforeHelp = nullptr;

// "<Ctrl-S>, <F2>" from the keymap's line-feed separated list; empty when unbound.
std::string KeysFor(const char* command) {
  char* keys = KmapQBinding(KmapQCurrent(), command);
  std::string text = keys != nullptr ? keys : "";
  if (keys != nullptr) StrFree(keys);
  for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, ", ");
  while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
  return text;
}

// The current keymap written as text through the editor's own dump.
std::string KeymapDumpText() {
  std::string dir = Env("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  dir += "/vqhelp-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return "";
  // A name that does not exist yet, so that the dump does not ask about overwriting.
  const std::string path = dir + "/keys";
  std::string text;
  if (KmapDump(path.c_str(), 0) >= 0) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::remove(path.c_str());
  rmdir(dir.c_str());
  return text;
}

// "  Name(type name, ...) -> result" and its sentence wrapped at 78 columns below it, for every
// built-in function in name order.
std::string BuiltinsText() {
  std::string text;
  std::vector<char> entry(1024);
  for (const char* name = BuiltinQNext(nullptr); name != nullptr; name = BuiltinQNext(name)) {
    const int length = BuiltinQHelp(name, entry.data(), static_cast<int>(entry.size()));
    if (length < 0) continue;
    if (static_cast<size_t>(length) >= entry.size()) {
      entry.resize(static_cast<size_t>(length) + 1);
      BuiltinQHelp(name, entry.data(), static_cast<int>(entry.size()));
    }
    std::istringstream lines(std::string(entry.data()));
    std::string signature, sentence;
    std::getline(lines, signature);
    std::getline(lines, sentence);
    text += "  " + signature + "\n";
    std::string line = "     ";
    std::istringstream words(sentence);
    for (std::string word; words >> word;) {
      if (line.size() > 5 && line.size() + 1 + word.size() > 78) {
        text += line + "\n";
        line = "     ";
      }
      line += " " + word;
    }
    if (line.size() > 5) text += line + "\n";
  }
  return text;
}

}  // namespace

std::string HelpText() {
  std::string text;
  text += "Velquill help\n";
  text += "=============\n\n";
  if (const std::string again = KeysFor("VQHelp"); !again.empty())
    text += again + " again goes back to the text the help was shown over.\n\n";
  text += "Keys in force (keymap \"";
  text += KmapQName(KmapQCurrent()) != nullptr ? KmapQName(KmapQCurrent()) : "";
  text += "\"):\n\n";
  int count = 0;
  const KeyCommand* commands = KeyCommands(&count);
  for (int i = 0; i < count; ++i) {
    std::string keys = KeysFor(commands[i].command);
    if (keys.empty()) keys = "(no key)";
    if (keys.size() < 24) keys.resize(24, ' ');
    text += "  " + keys + " " + commands[i].what + "\n";
  }
  const std::string prompt = KeysFor("VqCommandLine");
  text += "\nThe command prompt: press " + (prompt.empty() ? std::string("Alt+F, C") : prompt) +
          ",\ntype a command string such as \"MovToLine 10\" or \"BufWrite\" and press Enter.\n";
  text += "Every key runs such a command; the list below shows them all.\n";
  text += "Esc closes a prompt. Ctrl+Q quits and asks about modified buffers.\n";
  text +=
      "Colours for C and C++ files: the command \"ExtColors 1\"\n(\"ExtColors 0\" ends them).\n";
  text +=
      "Your own settings: command strings, one per line, in\n" +
      (UserScriptPath().empty() ? std::string("~/.config/velquill/init.vq") : UserScriptPath()) +
      ".\n";
  const std::string dump = KeymapDumpText();
  if (!dump.empty()) text += "\nAll keys of the current keymap:\n\n" + dump;
  text +=
      "\nBuilt-in functions (run them at the command prompt, bind them to keys, or call\n"
      "them from an extension library):\n\n";
  text += BuiltinsText();
  return text;
}

}  // namespace vqstart

using namespace vqstart;

// Opens the help buffer read-only in the current window; with a keyword the cursor goes to its
// first mention. 0, or -1 when the buffer could not be made.
VQSTART_EXPORT int VQHelp(const char* keyword, int /*context*/) {
  HBUFFER help = BufFindBuffer(kHelpBuffer, 1, 1);
  const HBUFFER current = BufQCurrentBuffer();
  // Asked again from the help itself: back to the buffer it was shown over.
  if (help != nullptr && current == help && (keyword == nullptr || *keyword == '\0') &&
      g_beforeHelp != nullptr && g_beforeHelp != help && BufQIsValidHandle(g_beforeHelp)) {
    if (HWINDOW window = WinQCurrentWindow();
        window == nullptr || !WinAttachBuf(window, g_beforeHelp))
      BufSetCurrentBuffer(g_beforeHelp);
    return 0;
  }
  if (help == nullptr) help = BufCreate(kHelpBuffer, nullptr, 0);
  if (help == nullptr) return -1;
  if (current != help) g_beforeHelp = current;
  BufSetCurrentBuffer(help);
  BufSetReadOnly(0);
  BufClear();
  const std::string text = HelpText();
  BufInsertStrN(text.data(), static_cast<int>(text.size()));
  BufSetModified(0);
  BufSetReadOnly(1);
  MovToOffset(0);
  if (HWINDOW window = WinQCurrentWindow()) WinAttachBuf(window, help);
  if (keyword != nullptr && *keyword) SrchFind(keyword, SEARCH_FORWARD | SEARCH_IGCASE, nullptr);
  return 0;
}
