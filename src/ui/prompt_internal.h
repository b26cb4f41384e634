// What the message line and the prompts share inside the folder: the prompts draw their line
// through the message line. A message shown while a prompt runs takes the line until the prompt's
// next key, after which the prompt draws itself again.
#pragma once

#include <string>

namespace vq::ui {

// Shows a prompt line in the message area in the command-line colours with the caret at
// `caretCell` (cells from the area's left edge).
void ShowPromptLine(const std::string& text, int caretCell);
// Ends the prompt display: the area is cleared, or shows `message` (null: nothing).
void ClearPromptLine(const char* message);
// The width of the message area in cells.
int PromptAreaCells();

// Forgets every prompt state (no prompt runs, no response).
void PromptReset();

}  // namespace vq::ui
