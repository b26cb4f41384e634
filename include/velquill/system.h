/* System services that extension libraries use: the command line the editor was started with, the
 * three flag words, the current directory and the environment, the wait cursor, external programs,
 * ending the editor, and message hooks.
 *
 * All functions use C linkage and may be called from C or C++ extension code. */
#ifndef VELQUILL_SYSTEM_H
#define VELQUILL_SYSTEM_H

#include <stdint.h>

#include "velquill/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of saved command-line arguments, the program itself included. */
VQ_API int SysQArgc(void);
/* Saved argument `index`: entry 0 is the program's full path, the others are the file names and
 * options the editor was given. Null for an index out of range. The text belongs to the editor. */
VQ_API const char* SysQArgv(int index);

/* The system flags word (SYSFLAG_ values). Set replaces it and toggle flips the bits of `mask`;
 * both return the new word, and without an argument (by name) they only return it. Setting the
 * window-state bits minimises, maximises or restores the frame. */
VQ_API uint32_t SysQFlags(void);
VQ_API uint32_t SysSetFlags(uint32_t flags);
VQ_API uint32_t SysToggleFlags(uint32_t mask);
/* A word for extension libraries; the editor gives it no meaning. Set returns the previous word,
 * toggle the new one. */
VQ_API uint32_t SysQUserFlags(void);
VQ_API uint32_t SysSetUserFlags(uint32_t flags);
VQ_API uint32_t SysToggleUserFlags(uint32_t mask);
/* The internal flags word (INTERNAL_FLAG_ values). Set ors `bits` in and returns the bits it newly
 * set; clear removes them and returns those of them that were set. */
VQ_API uint32_t SysQSystemFlags(void);
VQ_API uint32_t SysSetSystemFlags(uint32_t bits);
VQ_API uint32_t SysClrSystemFlags(uint32_t bits);

/* The current directory as a new string (StrFree); `drive` must be 0 (there are no drives), else
 * null. */
VQ_API char* SysQCwd(int drive);
/* Changes the current directory (a trailing slash is ignored; "/" stays the root). True when it
 * changed; EVENT_DIRECTORY_CHANGE follows. On failure nothing changes. */
VQ_API int SysSetCwd(const char* path);
/* A copy of environment variable `name` (StrFree), or null when it is not set. */
VQ_API char* SysGetEnv(const char* name);

/* The wait cursor, nested: each start deepens the nesting and returns the new depth; the end that
 * brings it back to 0 restores the cursor; an end at depth 0 does nothing. */
VQ_API int SysWaitStart(void);
VQ_API int SysWaitEnd(void);

/* Runs `command` through the user's shell ($SHELL -c, /bin/sh when unset). When its first word is
 * no program on PATH and `prefix` is given, "prefix command" runs instead. EXEC_WINDOW_BACKGROUND
 * starts it with input from /dev/null and returns at once (its end is reported on an idle tick:
 * EVENT_EXEC_COMPLETE, or a message); otherwise the program gets the terminal and the editor waits
 * for it. Returns 0 (foreground) or the process id (background) on success; a program that could
 * not be started is reported and its errno is returned negated. */
VQ_API int SysExec(const char* command, const char* prefix, int flags);
/* The exit status of the last program that finished (128 + the signal when one ended it). */
VQ_API int SysQLastExitCode(void);
/* True when the user pressed the break key (Ctrl+C or Ctrl+Break) and it is next in the input;
 * the key is taken from the input. */
VQ_API int SysQBreakPressed(void);

/* The caret shape table: height and width of caret kind 1-4 (CARET_ values) in percent of the
 * cell, clamped to -100 ... 100. Each returns the previous value; a kind out of range gives 0 and
 * changes nothing. SysCaretWidth sets the width of all four kinds and returns kind 1's. */
VQ_API int SysCaretHeight(int percent, int kind);
VQ_API int SysCaretWide(int percent, int kind);
VQ_API int SysCaretWidth(int percent);

/* Asks to end the editor: modified buffers are offered for saving (Cancel, a failed save or an
 * EVENT_EXIT_SHUTDOWN handler refuses, and 0 is returned); otherwise the editor ends with
 * `exitCode` and the call does not return to its caller. */
VQ_API int SysQuit(int exitCode);
/* Ends the editor with `exitCode` without asking about modified buffers, unless an
 * EVENT_EXIT_SHUTDOWN handler refuses (then it returns). */
VQ_API void SysExit(int exitCode);
VQ_API void SysBeep(void);
/* The version text, the variant (0) and the application's name "Velquill". */
VQ_API const char* SysEditVersion(void);
VQ_API int SysQVariant(void);
VQ_API const char* SysQAppName(void);

/* Calls function `function` by name with (window, message, a, b) whenever `window` of the editor
 * (the frame or its client) receives `message`; the message then counts as handled. Returns the
 * hook's number, or 0 when no such function exists. */
VQ_API int SysRegisterMessageHandler(uint32_t window, int message, const char* function);
/* Removes a hook: 0, or -1 when it is not registered. */
VQ_API int SysDeregisterMessageHandler(int hook);
/* Shows a picture behind the windows. The terminal shows none: the name is kept, and 0 returned
 * when the file exists (-1 otherwise). */
VQ_API int SysLoadDesktopBitmap(const char* fileName);

#ifdef __cplusplus
}
#endif

#endif /* VELQUILL_SYSTEM_H */
