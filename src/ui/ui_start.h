// Start and stop of the message line and the history lists, and the functions the start-up
// installs in the lower floors' seams so that their questions, prompts and reports reach the user
// through the message line.
#pragma once

#include <cstdint>

#include "ground/errors.h"
#include "storage/seams.h"

namespace vq::ui {

// Resets the message-line state and the history table (nothing is shown until MsgLineCreate).
void UiInit();
// Destroys the strip and forgets the message-line state and the histories (save them first).
void UiShutdown();

// Reads the history file into the table; a damaged or unreadable file is ignored with a warning.
void UiLoadHistory();
// Writes the table to the history file; a failure is reported as a warning.
void UiSaveHistory();

// The reporter of the running editor: messages and warnings on the message line, failures without
// an error code as errors, fatal errors in a message box; the reporter it replaced (standard
// error by default) while there is no strip.
void UiReporter(ReportKind kind, uint16_t code, const char* text);
// The storage floor's questions: message boxes (Yes/No with a question icon, OK with an
// exclamation icon, OK with an error icon) while the window system runs.
int UiAsk(files::Ask kind, const char* caption, const char* text);
// The storage floor's file-name prompt: the line prompt with completion.
char* UiPrompt(const char* prompt, const char* history);
// Brings the status fields up to date; chained after the display update of the windows.
void UiUpdateDisplay();

// Registers the event handlers that tell the user, on the message line, when a name opened for
// editing is a new file (it names nothing yet, in a directory that exists; a missing directory is
// told by the opening itself). Only the running editor does: a message in batch mode would reach
// the standard error of scripts.
void UiTellNewFiles();

// Installs the functions above in the seams and as the reporter (the pause-on-error switch of the
// traps too); UiRemoveSeams puts back what was there.
void UiInstallSeams();
void UiRemoveSeams();

}  // namespace vq::ui
