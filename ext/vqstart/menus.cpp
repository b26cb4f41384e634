// The menu bar's items bound to the library's commands. Each item shows the key the current
// keymap binds to its command, so the labels follow the newcomer keymap (and the user's own
// bindings), and a help text for the message line while it is highlighted. Items a terminal
// editor cannot offer say so on the message line instead of leaving the item dead.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

struct MenuBinding {
  int id;
  // Null for an item the editor handles itself: only its help text is set.
  const char* command;
  // Shown on the message line while the item is highlighted: at most 32 characters, short
  // enough for the message area of an 80-column terminal.
  const char* help;
};

// Commands that only explain why an item does nothing here.
#define VQ_NOT_HERE(text) "MsgMessage '" text "'"

constexpr MenuBinding kMenuBindings[] = {
    // File
    {0x1005, "VqNew", "Create a new file."},
    {0x1006, "BufEditFile", "Open a file for editing."},
    {0x1003, nullptr, "Close the file and its buffer."},
    {0x1009, "WriteBuffer", "Save the current buffer."},
    {0x100A, "VqSaveAs", "Save under a new name."},
    {0x100F, "VqSaveAll", "Save every modified buffer."},
    {0x100D, "VqReload", "Read the file again."},
    {0x100C, VQ_NOT_HERE("File filters are not available."), "Not available here."},
    {0x100B, "VqChangeDir", "Change the current directory."},
    {0x100E, "VqDifference", "Compare the buffer with a file."},
    {0x1010, "VqMerge", "Merge two changed files."},
    {0x1007, VQ_NOT_HERE("Printing is not available in a terminal."),
     "Not available in a terminal."},
    {0x1008, VQ_NOT_HERE("Printing is not available in a terminal."),
     "Not available in a terminal."},
    {0x1004, "SysQuit 0", "Quit; asks about modified files."},
    // Edit
    {0x110D, "BufUndo", "Undo the last change."},
    {0x1104, "BufRedo", "Redo the last undone change."},
    {0x110E, VQ_NOT_HERE("Word wrap is not available."), "Not available here."},
    {0x110F, VQ_NOT_HERE("Spell checking is not available."), "Not available here."},
    {0x1102, "VqInsertFile", "Insert a file at the cursor."},
    {0x1103, "VqInsertLiteral", "Insert the next key's character."},
    {0x1101, nullptr, "Delete the whole text."},
    {0x1107, nullptr, "Cut and paste via the clipboard."},
    {0x1106, nullptr, "Cut and paste via the scrap."},
    {0x1109, "ClipboardCut", "Cut the selection to clipboard."},
    {0x1108, "ClipboardCopy", "Copy the selection to clipboard."},
    {0x1105, nullptr, "Append the selection."},
    {0x110C, "VqPaste", "Paste, replacing the selection."},
    {0x110A, nullptr, "Delete the selection."},
    {0x110B, VQ_NOT_HERE("There are no scrap options to set."), "Not available here."},
    // Search
    {0x1205, "VqFind", "Find a text."},
    {0x1206, "VqFindNext", "Find the next match."},
    {0x1203, "VqReplace", "Replace, asking at each match."},
    {0x1204, "VqReplaceAgain", "Repeat the last replace."},
    {0x1208, VQ_NOT_HERE("Searching several buffers is not available."), "Not available here."},
    {0x120B, VQ_NOT_HERE("Searching several files is not available."), "Not available here."},
    {0x1202, "VqSearchOptions", "Regex, case and wrap for finds."},
    {0x1201, VQ_NOT_HERE("There is no error file."), "Not available here."},
    {0x1207, VQ_NOT_HERE("There is no error file."), "Not available here."},
    {0x1209, VQ_NOT_HERE("Finding files is not available."), "Not available here."},
    {0x120A, VQ_NOT_HERE("Searching files is not available."), "Not available here."},
    {0x1302, "VqGotoLine", "Go to a line by its number."},
    // Window
    {0x1501, "VqNextWindow", "Make the next window current."},
    {0x1502, nullptr, "Go to the previous window."},
    {0x150A, nullptr, "Arrange the windows in a row."},
    {0x150D, nullptr, "Arrange the windows in a column."},
    {0x1505, VQ_NOT_HERE("There are no window settings to set."), "Not available here."},
    {0x1506, VQ_NOT_HERE("There are no window settings to set."), "Not available here."},
    {0x1507, VQ_NOT_HERE("The terminal sets the colours."), "Not available in a terminal."},
    {0x1510, VQ_NOT_HERE("The terminal sets the colours."), "Not available in a terminal."},
    {0x1508, VQ_NOT_HERE("The terminal sets the font."), "Not available in a terminal."},
    {0x150F, VQ_NOT_HERE("The terminal sets the font."), "Not available in a terminal."},
    {0x150E, VQ_NOT_HERE("Window Next goes through the windows."), "Not available here."},
    // Project
    {0x1A01, "VqProjectEdit 1", "Start a new project file."},
    {0x1A02, "VqProjectEdit 0", "Edit the current project file."},
    {0x1A03, "VqProjectOpen", "Open a project and its files."},
    {0x1A04, "VqProjectClose", "Close the current project."},
    {0x1A05, "VqProjectLoad", "Open the project's files again."},
    {0x1A09, VQ_NOT_HERE("A project lists its own paths."), "Not available here."},
    {0x1A0A, VQ_NOT_HERE("A project lists its own paths."), "Not available here."},
    {0x1A07, VQ_NOT_HERE("Workspaces are not available."), "Not available here."},
    {0x1A08, VQ_NOT_HERE("Workspaces are not available."), "Not available here."},
    {0x1A06, VQ_NOT_HERE("There are no project options to set."), "Not available here."},
    // Buffer
    {0x1401, nullptr, "Make the next buffer current."},
    {0x1402, nullptr, "Go to the previous buffer."},
    {0x1403, nullptr, "Create a new buffer."},
    {0x1404, nullptr, "Delete the current buffer."},
    {0x1407, nullptr, "Delete the whole text."},
    {0x140A, VQ_NOT_HERE("The BufSet functions at Alt+X set these."), "Not available here."},
    {0x1405, VQ_NOT_HERE("The BufSet functions at Alt+X set these."), "Not available here."},
    {0x1406, VQ_NOT_HERE("The BufSet functions at Alt+X set these."), "Not available here."},
    {0x1408, VQ_NOT_HERE("The Buffer menu lists the buffers."), "Not available here."},
    {0x1409, VQ_NOT_HERE("Window Close All closes every file."), "Not available here."},
    {0x1305, "VqMark 0", "Set a numbered mark here."},
    {0x1301, "VqMark 1", "Go to a numbered mark."},
    {0x1304, "MarkSavePos", "Remember the cursor's place."},
    {0x1303, "MarkRestorePos", "Go back to the remembered place."},
    // Key
    {0x1606, VQ_NOT_HERE("KmapSetCurrent at the command prompt (Alt+X) picks a keymap."),
     "Not available here."},
    {0x1601, "VQHelp", "List the keys in force."},
    {0x1603, "KeyRecord", "Start or stop recording keys."},
    {0x1602, "KeyPlayback", "Play back the recorded keys."},
    {0x1604, "VqPlaybackString", "Play back typed key names."},
    // Utility
    {0x1701, "MsgCommandLine", "Run a command string."},
    {0x1707, "VqShell 0", "Open a shell; exit returns."},
    {0x170C, "VqShell 1", "Run a shell command."},
    {0x1705, "VqShell 2", "Run make in this directory."},
    {0x170B, VQ_NOT_HERE("Shell Command runs any build command."), "Not available here."},
    {0x1702, VQ_NOT_HERE("Shell Command runs any build command."), "Not available here."},
    {0x1706, VQ_NOT_HERE("Shell Command runs any build command."), "Not available here."},
    {0x1703, VQ_NOT_HERE("Shell Command runs a debugger."), "Not available here."},
    {0x170A, VQ_NOT_HERE("Shell Command runs any program."), "Not available here."},
    {0x1711, VQ_NOT_HERE("Shell Command runs any program."), "Not available here."},
    {0x1712, VQ_NOT_HERE("Shell Command runs any program."), "Not available here."},
    {0x170F, VQ_NOT_HERE("Browsing is not available."), "Not available here."},
    {0x1710, VQ_NOT_HERE("Shell Command runs ctags."), "Not available here."},
    {0x1708, VQ_NOT_HERE("Shell Command runs version control."), "Not available here."},
    {0x1709, VQ_NOT_HERE("Shell Command runs version control."), "Not available here."},
    {0x1704, VQ_NOT_HERE("Filters are not available."), "Not available here."},
    {0x170D, VQ_NOT_HERE("MenuInsert and MenuAssign edit the menus."), "Not available here."},
    {0x170E, VQ_NOT_HERE("RibbonAddItem edits the button bar."), "Not available here."},
    // Options
    {0x1801, VQ_NOT_HERE("SysSetFlags in init.vq sets the options."), "Not available here."},
    {0x1804, VQ_NOT_HERE("The terminal sets the colours."), "Not available in a terminal."},
    {0x1805, VQ_NOT_HERE("The terminal sets the font."), "Not available in a terminal."},
    {0x1807, VQ_NOT_HERE("SysSetDefault in init.vq sets these."), "Not available here."},
    {0x180A, VQ_NOT_HERE("SysSetDefault in init.vq sets these."), "Not available here."},
    {0x1806, VQ_NOT_HERE("Settings live in init.vq (see F1)."), "Not available here."},
    {0x180F, VQ_NOT_HERE("File lists are sorted by name."), "Not available here."},
    {0x1809, VQ_NOT_HERE("The toolbox is not available."), "Not available here."},
    {0x180B, VQ_NOT_HERE("The side bar is not available."), "Not available here."},
    {0x180C, VQ_NOT_HERE("The side bar is not available."), "Not available here."},
    {0x180D, VQ_NOT_HERE("The side bar is not available."), "Not available here."},
    {0x1808, "VqToggleRibbon", "Show or hide the button bar."},
    // Help
    {0x1904, "VQHelp", "Show the help and the keys."},
    {0x1902, "VQHelp", "List the keys and commands."},
    {0x1903, "VQHelp 'Built-in functions'", "List the built-in functions."},
    {0x1905, "VQHelp", "Show the help and the keys."},
    {0x1909, VQ_NOT_HERE("The help is built in: nothing to configure."), "Not available here."},
    {0x1906, "VQHelp 'Built-in functions'", "List the built-in functions."},
    {0x1907, "VQHelp", "Show the help and the keys."},
    {0x1908, VQ_NOT_HERE("The help is built in: there are no help files."), "Not available here."},
    {0x1002, "VqAbout", "Show the version of Velquill."},
};

#undef VQ_NOT_HERE

// A prompt's answer with the blanks around it removed; false when cancelled or empty.
bool AskName(const char* prompt, const char* defaultResponse, std::string* answer) {
  char* text = MsgPrompt(prompt, defaultResponse, "FILELIST");
  if (text == nullptr) return false;
  std::string name = text;
  StrFree(text);
  const size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  *answer = name;
  return true;
}

// A name made absolute against the current directory, so that it stays right after the
// directory changes.
std::string Absolute(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  char* cwd = SysQCwd(0);
  std::string dir = cwd != nullptr ? cwd : "";
  if (cwd != nullptr) StrFree(cwd);
  if (dir.empty()) return name;
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A yes-or-no question on the message line; true only for yes.
bool Confirm(const std::string& question) {
  const int answer = MsgConfirm((question + " (y/n) ").c_str(), "yYnN");
  return answer == 'y' || answer == 'Y';
}

// The ordinary buffers, the current one first.
std::vector<HBUFFER> Buffers() {
  std::vector<HBUFFER> ring;
  const HBUFFER start = BufQCurrentBuffer();
  if (start == nullptr) return ring;
  std::set<HBUFFER> seen;
  if (!BufQIsSystem(start)) ring.push_back(start);
  seen.insert(start);
  for (HBUFFER b = BufQNext(0); b != nullptr && seen.insert(b).second; b = BufQNext(0)) {
    ring.push_back(b);
    BufSwitchBuffer(b);
  }
  BufSwitchBuffer(start);
  return ring;
}

}  // namespace

void MenusSetUp() {
  LibExport("int VqSaveAs(void)");
  LibExport("int VqSaveAll(void)");
  LibExport("int VqReload(void)");
  LibExport("int VqChangeDir(void)");
  LibExport("int VqDifference(void)");
  LibExport("int VqMerge(void)");
  LibExport("int VqInsertFile(void)");
  LibExport("int VqInsertLiteral(void)");
  LibExport("int VqAbout(void)");
  LibExport("int VqProjectOpen(void)");
  LibExport("int VqProjectLoad(void)");
  LibExport("int VqProjectEdit(int)");
  LibExport("int VqProjectClose(void)");
  LibExport("int VqPlaybackString(void)");
  LibExport("int VqShell(int)");
  LibExport("int VqMark(int)");
  for (const MenuBinding& m : kMenuBindings) {
    if (m.command != nullptr) MenuAssign(m.id, m.command);
    MenuAddHelpString(m.id, m.help);
    if (m.command != nullptr) MenuAddKeyString(m.id, nullptr);
  }
}

}  // namespace vqstart

using namespace vqstart;

// Save As: asks for a name, writes the whole buffer there and makes saving go to that file from
// now on, the buffer named after it. An existing other file is replaced only when confirmed.
// 1 when written, 0 when cancelled, -1 when the write failed (the buffer unchanged).
VQSTART_EXPORT int VqSaveAs(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  const char* own =
      BufQOutputName() != nullptr && *BufQOutputName() ? BufQOutputName() : BufQFilename();
  const std::string current = own != nullptr ? own : "";
  std::string name;
  if (!AskName("Save as: ", current.c_str(), &name)) return 0;
  name = Absolute(name);
  if (name != current && Exists(name) && !Confirm(name + " exists. Replace it?")) return 0;
  if (BufWriteFile(name.c_str(), 1) != 0) {
    MsgPrintf(2, "Could not write %s", name.c_str());
    return -1;
  }
  BufSetOutputName(name.c_str());
  BufSetName(name.c_str());
  BufSetModified(0);
  MsgPrintf(0, "Saved as %s", name.c_str());
  return 1;
}

// Save All: writes every modified buffer; the number written, or -1 (with the first buffer that
// failed named) when one could not be written.
VQSTART_EXPORT int VqSaveAll(void) {
  const HBUFFER original = BufQCurrentBuffer();
  int saved = 0;
  std::string failed;
  for (HBUFFER b : Buffers()) {
    BufSwitchBuffer(b);
    if (!BufQModified() || BufQIsReadOnly()) continue;
    if (BufWrite() == 0 && !BufQModified()) {
      ++saved;
    } else if (failed.empty()) {
      failed = BufQName() != nullptr ? BufQName() : "";
    }
  }
  if (original != nullptr && BufQIsValidHandle(original)) BufSwitchBuffer(original);
  if (!failed.empty()) {
    MsgPrintf(2, "Could not save %s", failed.c_str());
    return -1;
  }
  MsgPrintf(0, "%d buffer(s) saved.", saved);
  return saved;
}

// Reload: reads the file again, asking first when the buffer's changes would be lost.
VQSTART_EXPORT int VqReload(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  if (BufQFilename() == nullptr || *BufQFilename() == '\0') {
    MsgMessage("The buffer has no file to read again.");
    return 0;
  }
  if (BufQModified() && !Confirm("Buffer has been modified. Abandon changes?")) return 0;
  return BufReread() == 0 ? 1 : -1;
}

// Change Directory: asks for the directory, offering the current one.
VQSTART_EXPORT int VqChangeDir(void) {
  char* cwd = SysQCwd(0);
  const std::string current = cwd != nullptr ? cwd : "";
  if (cwd != nullptr) StrFree(cwd);
  std::string dir;
  if (!AskName("Directory: ", current.c_str(), &dir)) return 0;
  if (!SysSetCwd(dir.c_str())) {
    MsgPrintf(2, "Cannot change to %s", dir.c_str());
    return -1;
  }
  MsgPrintf(0, "Directory: %s", dir.c_str());
  return 1;
}

// Difference: a listing of a file (its own file by default) against the current buffer.
VQSTART_EXPORT int VqDifference(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  const std::string buffer = BufQName() != nullptr ? BufQName() : "";
  const std::string file = BufQFilename() != nullptr ? BufQFilename() : "";
  std::string other;
  if (!AskName("Compare with file: ", file.c_str(), &other)) return 0;
  if (BufDiff(other.c_str(), 0, buffer.c_str(), 1) != 0) {
    MsgPrintf(2, "Cannot compare with %s", other.c_str());
    return -1;
  }
  return 1;
}

// Merge: the changes of two files against their common base, written to an output file that is
// then opened. The number of conflicts, 0 when cancelled, -1 on failure. The lines that open and
// close each conflict and name its sides begin with ">>>>>>>", easy to find.
VQSTART_EXPORT int VqMerge(void) {
  std::string base, first, second, output;
  if (!AskName("Merge, base file: ", "", &base) || !AskName("First changed file: ", "", &first) ||
      !AskName("Second changed file: ", "", &second) ||
      !AskName("Merged output file: ", "", &output))
    return 0;
  if (Exists(output) && !Confirm(output + " exists. Replace it?")) return 0;
  const int conflicts = Merge(base.c_str(), 0, base.c_str(), first.c_str(), 0, first.c_str(),
                              second.c_str(), 0, second.c_str(), output.c_str(), ">>>>>>>");
  if (conflicts < 0) {
    MsgMessage("The merge failed: a file could not be read or written.");
    return -1;
  }
  BufEditFile(output.c_str());
  MsgPrintf(0, "Merged with %d conflict(s).", conflicts);
  return conflicts;
}

// Insert File: the text of a file at the cursor.
VQSTART_EXPORT int VqInsertFile(void) {
  if (BufQCurrentBuffer() == nullptr) return -1;
  std::string name;
  if (!AskName("Insert file: ", "", &name)) return 0;
  if (BufInsertFile(name.c_str()) != 0) {
    MsgPrintf(2, "Cannot insert %s", name.c_str());
    return -1;
  }
  return 1;
}

// Insert Literal: the character of the next key, whatever the key is bound to (Tab, Esc, a
// control character). 0 when the key types no character.
VQSTART_EXPORT int VqInsertLiteral(void) {
  if (BufQCurrentBuffer() == nullptr || BufQIsReadOnly()) return -1;
  MsgMessage("Insert literal: press a key.");
  const int key = KeyGetch();
  MsgMessage("");
  if (key == 0xFFFF || key < 0x100) return 0;  // no key, or one that types nothing
  const int character = key & 0xFF;
  if (character == 0) return 0;
  return BufInsertChar(character) == 0 ? 1 : -1;
}

// About: the editor's name and version.
VQSTART_EXPORT int VqAbout(void) {
  const char* version = SysEditVersion();
  const std::string text = std::string("Velquill ") + (version != nullptr ? version : "") +
                           ", a programmer's text editor.";
  MsgMessage(text.c_str());
  MsgNotify(text.c_str());
  return 0;
}

// Key Playback Strings: plays back key names typed at a prompt ("<Home>abc<Enter>").
VQSTART_EXPORT int VqPlaybackString(void) {
  char* text = MsgPrompt("Keys to play back: ", "", "PLAYBACK");
  if (text == nullptr) return 0;
  const int result = *text != '\0' ? KeyPlayback(text) : 0;
  StrFree(text);
  return result;
}

// The shell in the terminal: 0 an interactive shell, 1 a command asked for, 2 make. A command's
// output stays on the screen until Enter, so it can be read before the editor returns.
VQSTART_EXPORT int VqShell(int what) {
  std::string command;
  if (what == 0) {
    const char* shell = std::getenv("SHELL");
    command = shell != nullptr && *shell == '/' ? shell : "/bin/sh";
  } else {
    if (what == 2) {
      command = "make";
    } else {
      char* text = MsgPrompt("Shell command: ", "", "SHELL");
      if (text == nullptr) return 0;
      command = text;
      StrFree(text);
      if (command.find_first_not_of(" \t") == std::string::npos) return 0;
    }
    command =
        "{ " + command + "\n}; printf '\\n[%s] Press Enter to return to Velquill.' \"$?\"; read _";
  }
  return SysExec(command.c_str(), "", 0);
}

// Buffer Mark and Goto Mark: a global mark numbered 1 to 99 set at the cursor (0) or gone to (1).
VQSTART_EXPORT int VqMark(int go) {
  char* text = MsgPrompt(go ? "Go to mark (1-99): " : "Set mark (1-99): ", "", "MARKS");
  if (text == nullptr) return 0;
  const int number = std::atoi(text);
  StrFree(text);
  if (number < 1 || number > 99) {
    MsgMessage("A mark number is 1 to 99.");
    return -1;
  }
  if (!go) return MarkCreateGlobal(number) == MARK_INVALID ? -1 : 1;
  if (MarkGoto(MARK_GLOBAL | number) != 0) {
    MsgPrintf(1, "Mark %d is not set.", number);
    return -1;
  }
  return 1;
}
