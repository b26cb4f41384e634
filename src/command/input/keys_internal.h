// Internal side of the keyboard floor: key names, the key reader that the command loop and
// playback share, text input (pastes and characters beyond one byte), the keymap lookup and the
// start and stop of the floor.
#pragma once

#include <cstdint>
#include <string>

#include "command/interpreter.h"

namespace vq::input {

inline constexpr uint32_t kNoKey = 0xFFFF;

// ---- Key names ----------------------------------------------------------------------------------

// Parses one key name at `text`; kNoKey when it is none. `*end` receives the position after it.
uint32_t ParseKeyName(const char* text, const char** end);
// The canonical name of a code; empty when it has none.
std::string KeyName(uint32_t code);
// The character a key types, or -1.
int KeyAscii(uint32_t code);

// ---- The key reader -----------------------------------------------------------------------------

// What the reader handed over: a key, or a text to insert as it is (a paste, or a typed character
// whose UTF-8 form is longer than one byte).
struct Input {
  uint32_t code = kNoKey;  // kNoKey: no key (the wait ended: the loop level dropped)
  bool isText = false;
  std::string text;
};

// Reads the next key: from playback when a macro plays, else from the type-ahead queue, waiting
// for window messages (and running the idle handlers) while it is empty. `acceptText`: a queued
// text comes back whole; otherwise it is handed out one byte at a time as KEY_ASCII_CODE keys.
// Returns kNoKey when the process level drops below `level` during the wait (0: never).
Input ReadInput(bool acceptText, int level);

// True when a key or text is waiting (queue, playback, or pending window messages).
bool InputAvailable();
// For its lifetime, the reader serves a function that waits for a key itself (a prompt of the
// message line), as KeyGetVKey does: system keys come to it instead of opening menus, and keys
// of every window count.
class KeyWait {
 public:
  KeyWait();
  ~KeyWait();
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;
};

// True while the editor's own repeat of a held key is running; the repeat interval (KeyRepeat).
bool KeyRepeating();
int RepeatInterval();

// Starts and stops the keyboard state (queue, repeat, macros, idle slots).
void KeyboardInit();
void KeyboardShutdown();

// The ASCII value of the current key (BufInsertChar without an argument).
int CurrentKeyAscii();

// ---- Keymaps and the loop -----------------------------------------------------------------------

// Reads keys live (or from playback) and looks the sequence up; null when unbound (raising
// EVENT_KEY_UNASSIGNED when asked) or when the read ended. A text that arrives is inserted as
// one undo step and the result is null.
CmdRecord* ReadAndLookup(bool raiseUnassigned, int level, bool* ended);
// Runs a bound command as the loop does: busy flag, one undo step, the command text remembered.
void RunBound(CmdRecord* record);
// Inserts a text at the cursor as one undo step, without the keymaps.
void InsertText(const std::string& text);

// Creates the keymap table with keymap 1 current, and makes the default bindings.
void KeymapsInit();
void KeymapsShutdown();

}  // namespace vq::input
