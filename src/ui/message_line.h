// The message line, the editor's side. The exported Msg functions are declared in velquill/ui.h;
// this header holds what the rest of the editor needs around them: the strip window (created by
// the running editor at the bottom of its main window), the status fields brought up to date with
// the screen, the colours, and the C++ entry points of the prompts that search and replace and the
// file commands call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace vq::ui {

// ---- The strip
// ------------------------------------------------------------------------------------

// The strip's window class.
inline constexpr const char* kMsgLineClass = "OrvaneVQuillDialog";

// Creates the strip along the bottom of `parent`'s client area (of the screen when 0) and shows
// the last message in it. Raises error 515 when the strip's font has no text metrics. Returns the
// strip, or 0 when the window system is not running.
platform::Window MsgLineCreate(platform::Window parent);
// Measures the strip and its fields again and moves it to the bottom of its parent (after a
// resize); the last message is shown again with its kind.
void MsgLineLayout();
// Destroys the strip (the state stays).
void MsgLineDestroy();
// The strip, or 0.
platform::Window MsgLineWindow();
// The strip's height in pixels: the font's height and external leading plus 7.
int MsgLineHeight();

// Returns the whole message-line state to a fresh process's (level 0, no message, default
// colours and frame, no prompt) and destroys the strip.
void MsgLineReset();

// ---- Status fields ----------------------------------------------------------------------------

// What the status fields show; `valid` false draws every field empty.
struct StatusValues {
  bool valid = false;
  bool modified = false;
  bool overtype = false;
  bool readOnly = false;
  bool recording = false;
  int line = 0;
  int column = 0;
  bool operator==(const StatusValues&) const = default;
};

// Where the fields' values come from (default: the current buffer through the exported queries,
// valid while the keyboard floor reports a current window). Returns the previous source.
using StatusSource = StatusValues (*)();
StatusSource MsgLineSetStatusSource(StatusSource source);
// The values as the source gives them now.
StatusValues MsgLineStatusNow();
// Redraws the fields whose value changed since they were last drawn (with the screen update).
void MsgLineUpdateStatus();

// ---- Colours ----------------------------------------------------------------------------------

// The four colour attributes of the strip (high four bits the background palette index, low four
// bits the foreground). kCommandLine is the status area and the prompts.
enum class MsgColour { kCommandLine, kMessage, kWarning, kError };
int MsgLineColour(MsgColour which);
// Stores the low byte; returns the previous attribute. The strip repaints.
int MsgLineSetColour(MsgColour which, int attribute);
// The palette the attributes index (default: the editor's initial 16 colours).
using PaletteSource = uint32_t (*)(int index);
void MsgLineSetPalette(PaletteSource source);

// ---- Messages ---------------------------------------------------------------------------------

// The kinds a message is shown as (also the kind of the last one: prompt -1).
enum MsgKind : int { kKindMessage = 0, kKindWarning = 1, kKindError = 2, kKindPrompt = -1 };
// Shows a text as a kind, after the level (as MsgMessage, MsgWarning, MsgError).
void MsgShow(int kind, const char* text);
// The kind of the last message shown.
int MsgQLastKind();

// The formatting of MsgPrintf by name: each value is a text converted by its conversion. Exposed
// for tests; at most 257 bytes result.
std::string FormatWithTexts(const char* format, const std::vector<const char*>& values);

// ---- Questions and prompts (callable from C++ as well as by name)
// --------------------------------

// What a line prompt returns: the response, or cancelled.
struct PromptResult {
  bool accepted = false;
  std::string text;
};

// A line prompt on the message line. `history` (may be empty) gives Up and Down their entries
// and receives an accepted response that differs from its newest entry. `complete`, when set, is
// called for Tab with the response and the number of Tabs pressed in a row before this one (0 the
// first); it answers the new response, or the response unchanged when it has nothing to offer.
using Completer = std::string (*)(const std::string& response, int repeat);
PromptResult LinePrompt(const std::string& prompt, const std::string& defaultResponse,
                        const std::string& history = {}, Completer complete = nullptr);

// A single-key question on the message line: the character typed (one of `allowed`, or any when
// `allowed` is empty), or 0 when cancelled.
int AskKey(const std::string& prompt, const std::string& allowed);

// True while a line prompt or a single-key question runs.
bool PromptRunning();

}  // namespace vq::ui
