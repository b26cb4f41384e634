/* Text storage: the position iterator over the current buffer's text, and the block store's
 * exported switches. Character codes: 0-255 a byte, 256 the end of the text, 257 an LF line end,
 * 258 the CR of a CR-LF pair. Strings returned as new strings are freed with StrFree. */
#ifndef VELQUILL_STORAGE_H
#define VELQUILL_STORAGE_H

#include "velquill/api.h"

/* Position iterator (one for the whole program; any call may move it). */
VQ_API int _PosInit(int offset);
VQ_API int _PosNextLine(int count);
VQ_API int _PosPrevLine(int count);
VQ_API int _PosNextChar(void);
VQ_API int _PosNextCharNL(void);
VQ_API int _PosPrevChar(void);
VQ_API int _PosPrevCharNL(void);
VQ_API int _PosCurrentChar(void);
VQ_API int _PosCurrentCharNL(void);
VQ_API int _PosQColor(void);
VQ_API int _PosQOffset(void);
VQ_API int _PosQLine(void);

/* Reading the current buffer at its current position. */
VQ_API int BufReadChar(void);
VQ_API char* BufReadStr(int count);
VQ_API int BufQLineLength(void);
VQ_API int BufQOffset(void);

/* ---- Buffers ----------------------------------------------------------------------------------
 * Every buffer is on one ring; one buffer (or none) is current and nearly every function acts on
 * it. Flag values are those of the constant table. */
/* Buffer flags BUFFER_... and auto-indent modes AUTO_INDENT_...: see velquill/constants.h. */

/* Creation, deletion and the current buffer. */
VQ_API HBUFFER BufCreate(const char* name, const char* fileName, int system);
VQ_API int BufDelBuffer(HBUFFER buffer);
VQ_API int BufSetCurrentBuffer(HBUFFER buffer);
VQ_API HBUFFER BufSwitchBuffer(HBUFFER buffer);
VQ_API HBUFFER BufQCurrentBuffer(void);
VQ_API HBUFFER BufQModelBuffer(void);
VQ_API HBUFFER BufQList(void);
VQ_API int BufSetModelBuffer(void);
VQ_API int BufSetAttributes(HBUFFER buffer);

/* The ring. */
VQ_API HBUFFER BufQNext(int all);
VQ_API HBUFFER BufQPrev(int all);
VQ_API int BufQIsValidHandle(HBUFFER buffer);
VQ_API int BufQIsSystem(HBUFFER buffer);
VQ_API int BufQBufferCount(void);
VQ_API int BufQModifiedCount(int all);
VQ_API HBUFFER BufFindBuffer(const char* name, int byBufferName, int includeSystem);
/* Called once per buffer with the command; enumeration stops when it returns 0. */
typedef int (*BufEnumProc)(const char* command);
VQ_API int BufEnumerate(const char* command, BufEnumProc callback, int flags);

/* Properties of the current buffer. Returned strings belong to the buffer. */
VQ_API const char* BufQName(void);
VQ_API int BufSetName(const char* name);
VQ_API const char* BufQFilename(void);
VQ_API const char* BufQOutputName(void);
VQ_API int BufSetOutputName(const char* name);
VQ_API const char* BufQBackupSpec(void);
VQ_API int BufSetBackupSpec(const char* spec);
VQ_API const char* BufQGlobalBackupSpec(void);
VQ_API int BufSetGlobalBackupSpec(const char* spec);
VQ_API uint32_t BufQSysFlags(void);
VQ_API uint32_t BufSetSysFlags(uint32_t flags);
VQ_API uint32_t BufToggleSysFlags(uint32_t mask);
VQ_API uint32_t BufQUserFlags(void);
VQ_API uint32_t BufSetUserFlags(uint32_t flags);
VQ_API uint32_t BufToggleUserFlags(uint32_t mask);
VQ_API int BufQInsertMode(void);
VQ_API int BufSetInsertMode(int on);
VQ_API int BufQTabUsage(void);
VQ_API int BufSetTabUsage(int on);
VQ_API int BufQIsReadOnly(void);
VQ_API int BufSetReadOnly(int on);
VQ_API int BufQUnixEOL(void);
VQ_API int BufSetUnixEOL(int on);
VQ_API int BufQCtrlzEOF(void);
VQ_API int BufSetCtrlzEOF(int on);
VQ_API int BufQCtrlzAppend(void);
VQ_API int BufSetCtrlzAppend(int on);
VQ_API int BufQAutoIndent(void);
VQ_API int BufSetAutoIndent(int on);
VQ_API int BufQModified(void);
VQ_API int BufSetModified(int on);
VQ_API int BufQSaved(void);
VQ_API int BufSetSaved(int saved);
VQ_API int BufQAutoIndentMode(void);
VQ_API int BufSetAutoIndentMode(int mode);
VQ_API int BufQMaxTabCol(void);
VQ_API int BufSetMaxTabCol(int column);
VQ_API int BufQMaxVirtualLines(void);
VQ_API int BufSetMaxVirtualLines(int lines);
VQ_API const char* BufQTabStr(void);
VQ_API int BufSetTabStr(const char* tabs);
VQ_API const char* BufQTabExpStr(void);
VQ_API int BufSetTabExpStr(const char* tabs);
VQ_API int BufQNextTab(int column);
VQ_API int BufQPrevTab(int column);
VQ_API int BufQCurrentLine(void);
VQ_API int BufQCurrentCol(void);
VQ_API int BufQPastEOF(void);
VQ_API int BufQPastEOL(void);
VQ_API int BufQVirtualSpace(void);

/* Editing at the cursor of the current buffer. */
VQ_API int BufInsertChar(int character);
VQ_API int BufInsertStr(const char* text);
VQ_API int BufInsertStrN(const char* bytes, int count);
VQ_API int BufInsertEOL(void);
VQ_API int BufDelChar(int count);
VQ_API int BufDelLine(int count);
VQ_API int BufDelToEOL(void);
VQ_API int BufBackspace(int count);
VQ_API int BufReplace(int count, int raw, const char* bytes, int length);
VQ_API void BufClear(void);
VQ_API int BufTransfer(HBUFFER buffer, int firstLine, int firstColumn, int lastLine,
                       int lastColumn);
VQ_API int BufTransferBytes(HBUFFER buffer, int offset, int count);
VQ_API int BufInsertFile(const char* fileName);

/* Files of the current buffer. */
/* Opens a file (or every match of a wildcard name) into buffers; the first buffer, or null. */
VQ_API HBUFFER BufEditFile(const char* fileName);
/* Saves the current buffer to its output name or file name: 0, or -1 on failure. */
VQ_API int BufWrite(void);
/* Writes the whole current buffer to another file; its name and state stay. 0 or -1. */
VQ_API int BufWriteFile(const char* fileName, int veto);
/* Replaces the current buffer's text with its file's present contents. 0 or -1. */
VQ_API int BufReread(void);

/* Undo and redo in the current buffer: one step is everything one command did. */
VQ_API int BufUndo(void);
VQ_API int BufRedo(void);
VQ_API int BufClearUndo(void);
VQ_API int BufQIsUndoAvailable(void);
VQ_API int BufQIsRedoAvailable(void);
VQ_API int BufQUndoIndex(void);
VQ_API int BufQIsUndoInProgress(void);
/* The present number of a line that had this number when the buffer was last saved. */
VQ_API int BufQNewLine(int line);

/* Block store switches. */
VQ_API void SysSwapBlocks(int count);
VQ_API int SysSetFileLocking(int count);

#endif
