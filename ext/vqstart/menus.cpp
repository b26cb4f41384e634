// The menu bar's everyday items bound to the library's commands. Each item shows the key the
// current keymap binds to its command, so the labels follow the newcomer keymap (and the user's
// own bindings).
#include "velquill/velquill.h"
#include "vqstart_internal.h"

namespace vqstart {
namespace {

struct MenuBinding {
  int id;
  const char* command;
};

constexpr MenuBinding kMenuBindings[] = {
    {0x1006, "BufEditFile"},    // File Open...
    {0x1009, "WriteBuffer"},    // File Save
    {0x1004, "SysQuit 0"},      // File Exit
    {0x110D, "BufUndo"},        // Edit Undo
    {0x1104, "BufRedo"},        // Edit Redo
    {0x1109, "ClipboardCut"},   // Edit Cut
    {0x1108, "ClipboardCopy"},  // Edit Copy
    {0x110C, "VqPaste"},        // Edit Paste
    {0x1205, "VqFind"},         // Search Search...
    {0x1206, "VqFindNext"},     // Search Search Again
    {0x1203, "VqReplace"},      // Search Replace...
    {0x1302, "VqGotoLine"},     // Buffer Mark Goto Line...
    {0x1501, "VqNextWindow"},   // Window Next
    {0x1904, "VQHelp"},         // Help Index
    {0x1902, "VQHelp"},         // Help Commands
};

}  // namespace

void MenusSetUp() {
  for (const MenuBinding& m : kMenuBindings) {
    MenuAssign(m.id, m.command);
    MenuAddKeyString(m.id, nullptr);
  }
}

}  // namespace vqstart
