/* The message line, prompts and history lists.
 *
 * The message line is the strip along the bottom of the screen: its left part shows the last
 * message, warning or error (filtered by the message level) and doubles as a one-line prompt or a
 * single-key question; its right part shows the status fields of the current window and buffer.
 * Message boxes and prompt dialogs are the alternatives. History lists are named lists of strings
 * that remember what was typed into prompts; they are kept across runs.
 *
 * Strings returned as new strings belong to the caller, who frees them with StrFree.
 * All functions use C linkage and may be called from C or C++ extension code. */
#ifndef VELQUILL_UI_H
#define VELQUILL_UI_H

#include <stdint.h>

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Messages ---------------------------------------------------------------------------------
 * Levels: 0 shows everything, 1 hides messages, 2 hides messages and warnings, 3 hides all. */

/* Show a text (at most 257 bytes of it) as a message, a warning or an error. An empty or null
 * text shows nothing. With pause-on-error on, an error shorter than 254 bytes is shown with "..."
 * and the editor waits for a key. */
VQ_API void MsgMessage(const char* text);
VQ_API void MsgWarning(const char* text);
VQ_API void MsgError(const char* text);
/* Formats with the printf conversions (flags, width, precision; d i u x X o c s p % and the
 * length letters) into at most 257 bytes and shows the result: kind 0 a message, 1 a warning, 2
 * or 3 an error; other kinds show nothing. Called by name, every value arrives as text and is
 * converted by its conversion (a number is never taken for an address). */
VQ_API void MsgPrintf(int kind, const char* format, ...);
/* Sets the level when it is 0 to 3; returns the previous level. */
VQ_API int MsgLevel(int level);
/* Sets the pause-on-error flag; returns the previous one. */
VQ_API int MsgPauseOnError(int flag);
/* The last message text shown (owned by the editor). */
VQ_API const char* MsgQLastStr(void);
/* Sets the frame style of the strip when it is 1 to 3 and redraws it; returns the previous one. */
VQ_API int MsgWinType(int style);

/* ---- Questions and prompts --------------------------------------------------------------------
 */

/* Asks a single-key question on the message line: returns the character typed (one of `allowed`,
 * or any character when `allowed` is empty or null), or 0 when cancelled with Esc or Ctrl-C. */
VQ_API int MsgConfirm(const char* prompt, const char* allowed);
/* A line prompt on the message line with the default response; the response as a new string, or
 * null when cancelled. */
VQ_API char* MsgCommandPrompt(const char* prompt, const char* defaultResponse);
/* A prompt dialog; with a history name whose list has entries, a drop-down lists them. The
 * response as a new string (also added to that history), or null when cancelled. */
VQ_API char* MsgPopupPrompt(const char* prompt, const char* defaultResponse, const char* history);
/* MsgCommandPrompt when SYSFLAG_CMND_LINE_PROMPT is set (with the history for Up and Down),
 * otherwise MsgPopupPrompt. */
VQ_API char* MsgPrompt(const char* prompt, const char* defaultResponse, const char* history);
/* A copy of the response of the running line prompt, or null when no prompt runs. */
VQ_API char* MsgQPromptResponse(void);
/* Replaces the running prompt's response with the first 256 bytes of `text`; 0, or -1 when no
 * prompt runs. */
VQ_API int MsgSetPromptResponse(const char* text);
/* The command line: prompts "Command: " with the history "COMMAND", runs the typed command
 * string and returns its result (32 bits); 0 when cancelled or empty. */
VQ_API int MsgCommandLine(const char* defaultResponse);

/* Message boxes; true when OK was chosen. MsgNotify: caption "Message", OK. MsgNotifyConfirm:
 * caption "Message", OK and Cancel, question icon, Cancel the default. MsgNotifyError: the error
 * icon and the default caption. */
VQ_API int MsgNotify(const char* text);
VQ_API int MsgNotifyConfirm(const char* text);
VQ_API int MsgNotifyError(const char* text);

/* ---- History lists ----------------------------------------------------------------------------
 * Lists are numbered from 0 in order of creation; names compare exactly. Index 0 of a list is its
 * oldest entry. */

VQ_API int HistAddName(const char* name);
VQ_API int HistFindName(const char* name);
VQ_API int HistGetName(const char* name);
VQ_API int HistNumEntries(int list);
/* The entry's string (owned by the list), or null. */
VQ_API const char* HistEntryName(int list, int index);
/* Appends a copy as the newest entry, dropping the oldest at the limit; the count before, or -1. */
VQ_API int HistAddEntry(const char* name, const char* text);
/* Creates the list if needed; with `noRepeat`, a text equal to the newest entry is not added
 * (-1); otherwise as HistAddEntry. */
VQ_API int HistNewEntry(const char* name, const char* text, int noRepeat);
/* Creates the list if needed; the index of the oldest entry equal to the text, or -1. */
VQ_API int HistFindEntry(const char* name, const char* text);
/* When the text is in the list, appends another copy as the newest entry (as HistAddEntry);
 * otherwise -1. */
VQ_API int HistGetEntry(const char* name, const char* text);
VQ_API int HistDelEntry(const char* name, int index);
VQ_API int HistMoveEntry(const char* name, int to, int from);
VQ_API int HistClear(const char* name);
VQ_API int HistQLimit(const char* name);
VQ_API int HistSetLimit(const char* name, int limit);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_UI_H */
