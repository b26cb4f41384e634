// Files and buffers: opening files into buffers, saving, reloading, and checking a buffer's file
// for changes made by other programs. Questions and file-name prompts go through replaceable
// seams until message boxes and the prompt exist; tests answer them.
#pragma once

#include "velquill/storage.h"

namespace vq::files {

enum class Ask { kYesNo, kOk };
// Shows a question or a message box (caption, text) and returns 1 for Yes/OK, 0 for No.
using AskProc = int (*)(Ask kind, const char* caption, const char* text);
extern AskProc g_ask;
// Prompts for a file name with a history list; a new string (StrFree), or null when cancelled.
using PromptProc = char* (*)(const char* prompt, const char* history);
extern PromptProc g_prompt;

// Data of EVENT_INVALID_FILENAME: a handler may replace `name` (a string from StrNew; it frees
// the old one with StrFree) and set `result`.
struct InvalidNameArgs {
  intptr_t result;
  char* name;
  int saving;  // 1 when saving, 0 when opening
};

// Installs the file loader and the file check into the buffer registry (at start-up).
void InstallSeams();
// Checks a buffer's backing file: interactive (it is becoming current, or the editor was
// activated) asks and reloads or deletes; quiet only reports. Returns 0 or the error code (513,
// 1036).
int CheckBufferFile(HBUFFER buffer, bool interactive);

// Checks the files of every non-system buffer (the editor was activated: interactive; its frame
// was clicked while inactive: quiet). Returns the number of buffers whose check failed.
int CheckAllBufferFiles(bool interactive);

}  // namespace vq::files
