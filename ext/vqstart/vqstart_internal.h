// Pieces of the start-up library shared between its files. Everything here reaches the editor
// through the exported functions only.
#ifndef VQSTART_VQSTART_INTERNAL_H
#define VQSTART_VQSTART_INTERNAL_H

#include <string>

#define VQSTART_EXPORT extern "C" __attribute__((visibility("default")))

VQSTART_EXPORT int WriteBuffer(void);

namespace vqstart {

inline constexpr const char* kFirstScreenHint = "F1 help   Ctrl+Q quit   Alt+X command prompt";

// The newcomer's keymap: a copy of the default keymap with the keys people expect, made current.
void KeysSetUp();
// The menu items bound to the newcomer commands, their key labels from the keymap.
void MenusSetUp();
// The ribbon's text buttons for the everyday commands, shown as SYSFLAG_SHOW_RIBBON says.
void RibbonSetUp();
// Extended colours: the functions (every load) and their event handlers (the first load only:
// handlers outlive an unload of the library).
void ColoursSetUp();
void ColoursRegister();
// Name of the newcomer keymap.
inline constexpr const char* kKeymapName = "Newcomer";
// The commands of the newcomer keys in the order the help lists them, each with what it does.
struct KeyCommand {
  const char* command;
  const char* what;
};
const KeyCommand* KeyCommands(int* count);

// Runs the user's start-up script; returns the number of lines that failed.
int RunUserScript();
// The script's path: $XDG_CONFIG_HOME/velquill/init.vq, else ~/.config/velquill/init.vq; empty
// when neither variable is set.
std::string UserScriptPath();

// The text of the help buffer.
std::string HelpText();

// Reads an environment variable through the editor; empty when unset.
std::string Env(const char* name);

}  // namespace vqstart

#endif  // VQSTART_VQSTART_INTERNAL_H
