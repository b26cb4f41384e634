// The search floor's seams: what finding and replacing ask of the screen and the user while the
// message line, its prompts and the windows are not wired in. Every slot has a harmless default;
// the start-up (src/app/startup.cpp) installs the real function when the service starts, tests
// install recording ones, and StartupReset puts the defaults back.
#pragma once

#include "storage/seams.h"

namespace vq {

namespace search {
// The replace question while nothing else is installed: on screen (search::AskReplaceOnScreen)
// while the window system runs, otherwise the storage floor's yes/no question (No without a way
// to ask, Yes in batch mode with -y).
int AskReplaceDefault(const char* pattern);
}  // namespace search

struct SearchSeams {
  // Asks whether to replace the selected match of `pattern`; answers the key of the choice:
  // 'y' yes, 'n' no, 'o' once (replace and stop), 'g' every later match without asking, 'r' stop
  // quietly, 27 (Escape) cancel; anything else asks again.
  int (*askReplace)(const char* pattern) = search::AskReplaceDefault;
  // Shows a message (kind 0) or a warning (kind 1) on the message line ("Search complete.",
  // "Replacing...", the single-key replace question).
  void (*message)(int kind, const char* text) = [](int, const char*) {};
  // Prompts for a line of text on the message line or in the prompt dialog, offering `preset`
  // and the history list of that name; a new string (StrFree), or null when cancelled (default:
  // cancelled).
  char* (*prompt)(const char* text, const char* preset, const char* history) =
      [](const char*, const char*, const char*) -> char* { return nullptr; };
  // A replacement run that goes on without asking reports its progress: `replaced` so far and
  // `permille` of the text passed. Answers true when the user asked to stop (the abort key).
  bool (*progress)(int replaced, int permille) = [](int, int) { return false; };
  // Called about every 8 KiB of text a scan reads; answers true when the abort key was pressed.
  bool (*abortPressed)() = [] { return false; };
  // Scrolls the current window so that the cursor (a match) is in view and repaints it;
  // `forDialog`: the match goes on the window's second line, clear of the replace dialog.
  void (*showMatch)(bool forDialog) = [](bool) {};
  // Leaves a found match selected on screen for a moment: returns when a key or mouse button is
  // waiting, or after about three seconds (default: at once).
  void (*flashMatch)() = [] {};
  // After a replacement run: marks every window showing the current buffer for repainting.
  void (*repaintViews)() = [] {};
};

inline SearchSeams g_searchSeams;

}  // namespace vq
