// The start-up probe: one batch of queries written to the terminal (kitty keyboard flags,
// synchronized output, a truecolor round trip, the terminal's name) fenced by the primary
// device-attributes request, which every terminal answers. The replies, decoded by the input
// decoder, are collected until the fence's answer arrives or the time limit passes; then the
// capabilities are settled, with environment variables forcing any of them on or off.
//
// Replies that come after the probe has finished are harmless: the decoder reports them as
// replies, never as keys, and the finished probe ignores them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/terminal/input_decoder.h"
#include "platform/terminal/renderer.h"

namespace vq::platform::terminal {

// How long to wait for the fence's answer before going on with what came.
inline constexpr int64_t kProbeTimeoutMs = 200;

// What the terminal answered.
struct ProbeReplies {
  bool answered = false;       // the device attributes came back
  bool kittyKeyboard = false;  // it reported kitty keyboard flags
  int kittyFlags = 0;
  bool synchronizedOutput = false;  // DECRQM 2026: set or reset, i.e. known
  bool trueColor = false;           // the 24-bit colour came back unchanged
  std::string name;                 // XTVERSION, for logs and quirks
};

// What the editor will use.
struct TerminalCapabilities {
  bool kittyKeyboard = false;
  bool synchronizedOutput = false;
  ColorProfile colors = ColorProfile::k16;
  bool asciiLineDrawing = false;
  bool pointerShapes = false;  // the mouse pointer's shape can be set by name (OSC 22)
  bool windowTitle = false;    // the terminal window's title can be set (OSC 2)
  std::string name;
};

// The query batch, written once right after the terminal is put in raw mode.
std::string ProbeQuery();

class Probe {
 public:
  // Takes one decoded event; answers true when it was a reply the probe used or ignored (so the
  // caller does not treat it as input). The probe finishes at the fence's answer.
  bool take(const InputEvent& event);
  // Ends the probe without the fence (the time limit passed).
  void finish() { done_ = true; }
  bool done() const { return done_; }
  const ProbeReplies& replies() const { return replies_; }

 private:
  bool done_ = false;
  ProbeReplies replies_;
};

// Looks up an environment variable (nullptr when unset); injectable for tests.
using EnvLookup = std::function<const char*(const char*)>;

// Settles the capabilities from the replies and the environment:
//   VELQUILL_KITTY_KEYBOARD=0|1   use the kitty keyboard protocol, or not
//   VELQUILL_SYNC_OUTPUT=0|1      bracket frames with synchronized output, or not
//   VELQUILL_COLORS=truecolor|256|16
//   VELQUILL_ASCII_LINES=0|1      draw boxes with - | +
//   VELQUILL_POINTER_SHAPES=0|1   set the mouse pointer's shape with OSC 22, or not
//   VELQUILL_TITLE=0|1            show the frame's title as the terminal window's title, or not
// Pointer shapes are used only with terminals known to take OSC 22 (kitty, foot, WezTerm,
// ghostty, by their XTVERSION name or TERM): another terminal would show the sequence's text
// or ignore it, and the editor must not believe a shape is shown that is not.
// The window title (OSC 2, saved and restored on xterm's title stack) is set on every terminal
// but the consoles and dumb terminals, which have no title to show.
// Without an override, colours are 24-bit when the terminal echoed the test colour or
// COLORTERM says truecolor/24bit (tmux answers no colour query), else 256 when TERM names a
// 256-colour terminal, else 16.
TerminalCapabilities ResolveCapabilities(const ProbeReplies& replies, const EnvLookup& env);

}  // namespace vq::platform::terminal
