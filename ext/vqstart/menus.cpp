// The menu bar's everyday items bound to the library's commands. Each item shows the key the
// current keymap binds to its command, so the labels follow the newcomer keymap (and the user's
// own bindings), and a help text for the message line while it is highlighted.
#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

struct MenuBinding {
  int id;
  const char* command;
  // Shown on the message line while the item is highlighted: short enough for the message area
  // of an 80-column terminal.
  const char* help;
};

constexpr MenuBinding kMenuBindings[] = {
    {0x1005, "VqNew", "Create a new file."},                        // File New...
    {0x1006, "BufEditFile", "Open a file for editing."},            // File Open...
    {0x1009, "WriteBuffer", "Save the current buffer."},            // File Save
    {0x1004, "SysQuit 0", "Quit; asks about modified files."},      // File Exit
    {0x110D, "BufUndo", "Undo the last change."},                   // Edit Undo
    {0x1104, "BufRedo", "Redo the last undone change."},            // Edit Redo
    {0x1109, "ClipboardCut", "Cut the selection to clipboard."},    // Edit Cut
    {0x1108, "ClipboardCopy", "Copy the selection to clipboard."},  // Edit Copy
    {0x110C, "VqPaste", "Paste, replacing the selection."},         // Edit Paste
    {0x1205, "VqFind", "Find a text."},                             // Search...
    {0x1206, "VqFindNext", "Find the next match."},                 // Search Again
    {0x1203, "VqReplace", "Replace, asking at each match."},        // Replace...
    {0x1302, "VqGotoLine", "Go to a line by its number."},          // Goto Line...
    {0x1501, "VqNextWindow", "Make the next window current."},      // Window Next
    {0x1808, "VqToggleRibbon", "Show or hide the button bar."},     // Show Button Bar
    {0x1904, "VQHelp", "Show the help and the keys."},              // Help Index
    {0x1902, "VQHelp", "List the keys and commands."},              // Help Commands
};

}  // namespace

void MenusSetUp() {
  for (const MenuBinding& m : kMenuBindings) {
    MenuAssign(m.id, m.command);
    MenuAddHelpString(m.id, m.help);
    MenuAddKeyString(m.id, nullptr);
  }
}

}  // namespace vqstart
