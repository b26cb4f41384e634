// The ribbon: one row of text buttons for the everyday commands, shown while SYSFLAG_SHOW_RIBBON
// is set. Each button carries a help text for the message line while the mouse is over it.
#include <cstring>
#include <string>

#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

struct RibbonButton {
  const char* caption;
  const char* command;
  const char* help;
};

constexpr RibbonButton kButtons[] = {
    {"New", "VqNew", "Create a new file."},
    {"Open", "BufEditFile", "Open a file for editing."},
    {"Save", "WriteBuffer", "Save the current buffer."},
    {"Undo", "BufUndo", "Undo the last change."},
    {"Redo", "BufRedo", "Redo the last undone change."},
    {"Cut", "ClipboardCut", "Cut the selection to clipboard."},
    {"Copy", "ClipboardCopy", "Copy the selection to clipboard."},
    {"Paste", "VqPaste", "Paste, replacing the selection."},
    {"Find", "VqFind", "Find a text."},
    {"Replace", "VqReplace", "Replace, asking at each match."},
    {"Help", "VQHelp", "Show the help and the keys."},
};

// The library's buttons keep these identifiers, so that loading it again replaces them instead
// of adding a second row; the user's own buttons take RibbonQUnusedID's answers beyond them.
constexpr int kFirstId = 100;
// One text cell of the bar, in the pixels the ribbon functions take.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

}  // namespace

void RibbonSetUp() {
  int x = 0;
  int id = kFirstId;
  for (const RibbonButton& b : kButtons) {
    // The caption between a blank on each side, and one cell between buttons.
    const int width = static_cast<int>(std::strlen(b.caption) + 2) * kCellWidth;
    RibbonAddItem(id++, nullptr, x, 0, width, kCellHeight, 3, b.caption, b.help, b.command);
    x += width + kCellWidth;
  }
  RibbonRedraw();
}

}  // namespace vqstart

// Shows or hides the ribbon (the Options menu's "Show Button Bar"); 1 when it is shown now.
VQSTART_EXPORT int VqToggleRibbon(void) {
  SysSetFlags(SysQFlags() ^ SYSFLAG_SHOW_RIBBON);
  RibbonRedraw();
  return (SysQFlags() & SYSFLAG_SHOW_RIBBON) ? 1 : 0;
}

// A new file: asks for its name and opens it (empty when there is no such file yet).
VQSTART_EXPORT int VqNew(void) {
  char* name = MsgPrompt("New file: ", "", "FILELIST");
  if (name == nullptr) return 0;
  const std::string text = name;
  StrFree(name);
  if (text.find_first_not_of(" \t") == std::string::npos) return 0;
  return BufEditFile(text.c_str()) != nullptr ? 1 : -1;
}
