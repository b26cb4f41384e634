// Start and stop of the keyboard floor, for the start-up: the queue, the macros, the idle slots,
// the keymap table with its default bindings, and the command loop's state.
#pragma once

namespace vq::input {

void InputInit();
void InputShutdown();

// The character of the key being processed (BufInsertChar without an argument).
int CurrentKeyAscii();

}  // namespace vq::input
